#include "u_Import20.h"

#include "Errors.h"
#include "FileAccess.h"
#include "u_AnsiText.h"
#include "u_FieldXml.h"
#include "u_Progress.h"

#include <QFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace Import20 {

namespace {

const QString Header = QStringLiteral("Ostrix|2.00");

QString WithFileName(const QString &pattern, const QString &fileName) {
  return QString(pattern).replace(QStringLiteral("%FileName%"), fileName);
}

[[noreturn]] void RaiseNumericInput(const QString &line) {
  throw EInOutError(QStringLiteral("Invalid numeric input: \"%1\"").arg(line));
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The number's characters without the blanks before it; "+" is dropped because from_chars
// takes only "-".
std::string NumberText(const QString &line) {
  std::string text = line.toLatin1().toStdString();
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start]))
    ++start;
  if (start < text.size() && text[start] == '+' &&
      (start + 1 == text.size() || text[start + 1] != '-'))
    ++start;
  return text.substr(start);
}

// A number must end at the end of the line or at a blank: "40476,5" written under a locale
// with a decimal comma must fail rather than silently lose its time of day.
bool EndsNumber(const char *ptr, const std::string &text) {
  return ptr == text.data() + text.size() || IsBlank(*ptr);
}

struct TRecord20 {
  double TaskTime = 0;
  double RemindTime = 0;
  QString EndOfMonth;
  int BeforeNumber = 0;
  QString BeforeUnit;
  int EndCount = 0;
  int PeriodNumber = 0;
  QString PeriodWord;
  QString Description;
};

// A date line: a real number that is a date-time of years 1 to 9999. Any other number would
// either be refused by the event or end up as some date the old file never meant. Between -1 and
// 0 a number names the day 0 at the time of day of its fraction, which the same number without
// its sign names too: that one is taken, so the event is ordered and moved on by the moment it
// names, and a database saved from it reads back the same.
double ReadDate(const QString &line) {
  const double value = ReadReal(line);
  if (!DateTime::IsInRange(value))
    throw EInOutError(QStringLiteral("Date out of range: \"%1\"").arg(line));
  return value > -1 && value < 0 ? -value : value;
}

TRecord20 ReadRecord(TTextFile &file) {
  TRecord20 r;
  r.TaskTime = ReadDate(file.ReadLine());
  r.RemindTime = ReadDate(file.ReadLine());
  r.EndOfMonth = file.ReadLine();
  r.BeforeNumber = ReadInteger(file.ReadLine());
  r.BeforeUnit = file.ReadLine();
  r.EndCount = ReadInteger(file.ReadLine());
  r.PeriodNumber = ReadInteger(file.ReadLine());
  r.PeriodWord = file.ReadLine();
  r.Description = file.ReadLine();
  return r;
}

void SetRepetitionWord(TQvField &field, const QString &word) {
  struct TWord {
    const char *Text;
    TQvFieldPeriodType Type;
  };
  static constexpr TWord Words[] = {{"minutely", qvfptMinutes},
                                    {"hourly", qvfptHours},
                                    {"daily", qvfptDays},
                                    {"monthly", qvfptMonths},
                                    {"yearly", qvfptYears}};
  for (const TWord &w : Words) {
    if (word == QLatin1String(w.Text)) {
      field.SetRepetitionPeriodType(w.Type);
      return;
    }
  }
  // "once" and every word the old program never wrote make a one-time event.
  field.SetRepetitionActive(false);
}

// The old files wrote the unit in lower case ("minutes"); the stored words begin in upper case.
TQvFieldPeriodType UnitOf(QString text) {
  if (!text.isEmpty() && text.at(0) >= QLatin1Char('a') && text.at(0) <= QLatin1Char('z'))
    text[0] = text.at(0).toUpper();
  return FieldXml::LoadPeriodType(text, qvfptNone);
}

} // namespace

bool TTextFile::OnlyEmptyLinesLeft() const {
  return std::all_of(FBytes.cbegin() + FPos, FBytes.cend(),
                     [](char c) { return c == '\r' || c == '\n'; });
}

QString TTextFile::ReadLine() {
  const qsizetype start = FPos;
  qsizetype end = start;
  while (end < FBytes.size() && FBytes.at(end) != '\r' && FBytes.at(end) != '\n')
    ++end;
  FPos = end;
  if (FPos < FBytes.size() && FBytes.at(FPos) == '\r')
    ++FPos;
  if (FPos < FBytes.size() && FBytes.at(FPos) == '\n')
    ++FPos;
  return AnsiText::Decode(QByteArrayView(FBytes).sliced(start, end - start));
}

double ReadReal(const QString &line) {
  const std::string text = NumberText(line);
  double value = 0;
  const auto [ptr, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || !std::isfinite(value) || !EndsNumber(ptr, text))
    RaiseNumericInput(line);
  return value;
}

int ReadInteger(const QString &line) {
  const std::string text = NumberText(line);
  int value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || !EndsNumber(ptr, text))
    RaiseNumericInput(line);
  return value;
}

[[noreturn]] void RaiseNotVersion20(const QString &AFileName) {
  throw Exception(
      WithFileName(QStringLiteral("Soubor (%FileName%) není ve formátu verze 2.x."), AFileName));
}

// A 2.x database of a hundred thousand events holds some ten megabytes; a file far beyond that is
// no such database, and read whole it could take all the memory there is.
constexpr qint64 MaxVersion20Bytes = 64 << 20;

QByteArray ReadVersion20File(QFile &ASource) {
  std::optional<QByteArray> content = Platform::ReadBounded(ASource, MaxVersion20Bytes);
  if (!content)
    RaiseNotVersion20(ASource.fileName());
  return std::move(*content);
}

void LoadFromVersion20(TQvField &field, TTextFile &file, int AFileID,
                       const TQvFieldOnChange &AOnChange) {
  field.SetFileID(AFileID);
  field.SetOnChange(AOnChange);
  const TRecord20 r = ReadRecord(file);
  field.SetTaskTime(r.TaskTime);
  field.SetRepetitionActive(true);
  SetRepetitionWord(field, r.PeriodWord);
  field.SetRepetitionPeriodNumber(r.PeriodNumber);
  field.SetRepetitionEndType(r.PeriodNumber == 0 ? qvfretPermanent : qvfretCount);
  field.SetRepetitionPeriodEndOfMonth(r.EndOfMonth == QLatin1String("k"));
  field.SetRepetitionEndCount(r.EndCount);
  field.SetBeforeActive(r.BeforeNumber > 0);
  field.SetBeforeType(qvfbtRelative);
  field.SetBeforeRelativeNumber(r.BeforeNumber);
  field.SetBeforeRelativeType(UnitOf(r.BeforeUnit));
  // After the advance warning, whose setters move the remind time: the stored one wins.
  field.SetRemindTime(r.RemindTime);
  field.SetDescription(r.Description);
}

void LoadFromFileVersion20(TQvFields &fields, const QString &AFileName, int AFileID,
                           const TQvFieldOnChange &AOnChange) {
  fields.DeleteFileID(AFileID);
  QFile source(AFileName);
  if (AFileName.isEmpty() || !Platform::OpenRegularFile(source))
    throw EInOutError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, source.errorString()));
  TQvProgress *progress = fields.frmProgress();
  TQvProgressScope scope(
      progress, WithFileName(QStringLiteral("Načítání databáze (%FileName%)..."), AFileName), 0);
  TTextFile file(ReadVersion20File(source));
  source.close();
  if (file.ReadLine() != Header)
    RaiseNotVersion20(AFileName);
  while (!file.Eof() && !file.ReadLine().isEmpty()) {
  }
  // Empty lines after the last record, as editors leave them, hold no further record.
  for (int i = 0; !file.OnlyEmptyLinesLeft(); ++i) {
    if (progress)
      progress->ProgressSet(i);
    TQvField *field = fields.Add();
    try {
      LoadFromVersion20(*field, file, AFileID, AOnChange);
    } catch (...) {
      // Found by identity: a setter that failed after the task time was set has already moved
      // the event away from the end of the list.
      fields.Delete(fields.IndexOf(field));
      throw;
    }
  }
}

} // namespace Import20
