/*
 * Compares dotted version numbers, reads integers from text and works out date values, among them
 * the program's build time. CompareVersions walks both versions with NextToken and turns each part
 * into a number through StrToInt64Ex, which leaves the parsing to ParseInt64. GetAppLinkTimeStamp
 * passes through GetLinkTimeStamp to LinkTimeStampToDateTime, which applies the lower date limit.
 */
#include "u_StringRoutines.h"

#include "Errors.h"
#include "ostrix_config.h"
#include "u_QvFileLib.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <optional>

// Before 30.12.1899 the stored value counts its days backwards while its fraction still adds the
// time of day: the time is taken without its sign and goes the way the date's days count.
TDateTime CombineDateTime(TDateTime ADate, TDateTime ATime) {
  // For -2.25 and 0.5 this gives days -2 and time 0.5, so the result is -2.5: the same day, at
  // noon.
  const double days = std::trunc(ADate);
  const double time = std::abs(ATime - std::trunc(ATime));
  return days < 0 ? days - time : days + time;
}

bool NextToken(const QString &AText, const QString &ASeparator, int &APos, QString &AToken) {
  const qsizetype start = APos - 1;
  // APos must be at least 1 and is handed back unchanged for the next call. "1.2" gives "1" with
  // APos 3 and true, then "2" with APos 4 and false.
  const qsizetype i = start <= AText.size() ? AText.indexOf(ASeparator, start) : -1;
  if (i >= 0) {
    AToken = AText.mid(start, i - start);
    APos = static_cast<int>(i + ASeparator.size()) + 1;
    return true;
  }
  AToken = start < AText.size() ? AText.mid(start) : QString();
  APos = static_cast<int>(AText.size()) + 1;
  return false;
}

namespace {

std::optional<std::int64_t> ParseInt64(const QString &text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && text.at(i) == QLatin1Char(' '))
    ++i;
  bool negative = false;
  if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
    negative = text.at(i++) == QLatin1Char('-');
  int base = 10;
  if (i < n && text.at(i) == QLatin1Char('$')) {
    base = 16;
    ++i;
  } else if (i < n && text.at(i).toLower() == QLatin1Char('x')) {
    base = 16;
    ++i;
  } else if (i + 1 < n && text.at(i) == QLatin1Char('0') &&
             text.at(i + 1).toLower() == QLatin1Char('x')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix with nothing after it, such as "-" or "$", is not a number.
  if (i >= n)
    return std::nullopt;
  bool ok = false;
  const QString digits = text.mid(i);
  // Without this check the Qt conversion would accept a second sign, so "+-5" would pass as -5. It
  // also rejects trailing blanks.
  for (QChar c : digits)
    if (!(c.isDigit() || (base == 16 && QStringLiteral("abcdefABCDEF").contains(c))) ||
        c.unicode() > 127)
      return std::nullopt;
  if (base == 16) {
    const quint64 u = digits.toULongLong(&ok, 16);
    if (!ok)
      return std::nullopt;
    // Hexadecimal may fill all 64 bits, and its sign is applied in the same modular arithmetic,
    // so "-$8000000000000000" is the lowest number rather than an overflow.
    return static_cast<std::int64_t>(negative ? 0 - u : u);
  }
  // The sign is joined on before the conversion because the digits of the lowest number,
  // 9223372036854775808, would overflow on their own.
  const qint64 v = (negative ? QStringLiteral("-") + digits : digits).toLongLong(&ok, 10);
  if (!ok)
    return std::nullopt;
  return v;
}

// Ordinal comparison with only the ASCII letters folded to lower case.
int CompareTextAscii(const QString &a, const QString &b) {
  auto fold = [](QChar c) {
    const char16_t u = c.unicode();
    return u >= 'A' && u <= 'Z' ? static_cast<char16_t>(u + 32) : u;
  };
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t x = fold(a.at(i)), y = fold(b.at(i));
    if (x != y)
      return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

std::int64_t StrToInt64Ex(const QString &AText, bool AUseDefault, std::int64_t ADefault) {
  if (const auto v = ParseInt64(AText))
    return *v;
  if (AUseDefault)
    return ADefault;
  QString message =
      QStringLiteral("Given string (%OrigStr%) is not a valid integer or hex number.");
  message.replace(QStringLiteral("%OrigStr%"), AText);
  throw Exception(message);
}

int CompareVersions(const QString &A, const QString &B) {
  int posA = 1, posB = 1;
  QString tokenA, tokenB;
  for (;;) {
    const bool moreA = NextToken(A, QStringLiteral("."), posA, tokenA);
    const bool moreB = NextToken(B, QStringLiteral("."), posB, tokenB);
    // An empty or non-numeric part counts as 0 here instead of raising an exception.
    const std::int64_t a = StrToInt64Ex(tokenA, true, 0);
    const std::int64_t b = StrToInt64Ex(tokenB, true, 0);
    if (a != b)
      return a < b ? -1 : 1;
    // The comparison goes only as deep as the shorter version: "1.2" and "1.2.5" stop after the
    // second part.
    if (!(moreA && moreB))
      break;
  }
  // With equal numbers the text of the last parts read decides: "1.0a" and "1.0b" both count as 0
  // there, and "0a" sorts before "0b".
  return CompareTextAscii(tokenA, tokenB);
}

int CompareWithAppVersion(const QString &V) {
  return CompareVersions(GetFileVersionString(AppExeName()), V);
}

TDateTime GetLinkTimeStamp(const QString &AFileName) {
  const QFileInfo info(AFileName);
  if (!info.exists())
    throw EOSError(QStringLiteral("The system cannot find the file specified: %1").arg(AFileName));
  // Only the running program knows when it was built; other files carry no link time.
  if (info.canonicalFilePath() != AppExeName())
    return 0;
  return LinkTimeStampToDateTime(static_cast<std::uint32_t>(OSTRIX_BUILD_TIME_UTC));
}

TDateTime LinkTimeStampToDateTime(std::uint32_t ASeconds) {
  const TDateTime stamp = DateTime::FromUnixUtcSeconds(ASeconds);
  return DateTime::Decode(stamp).Year < 1994 ? 0 : stamp;
}

TDateTime GetAppLinkTimeStamp() {
  return GetLinkTimeStamp(AppExeName());
}
