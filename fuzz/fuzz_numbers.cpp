// The number and version routines that read the update check's file: a number reads the same
// whatever the default when it is one, its own decimal and hexadecimal forms read back to it,
// and comparing versions is antisymmetric.
#include "Errors.h"
#include "FuzzKit.h"
#include "u_StringRoutines.h"

#include <QString>

namespace {

int Sign(int AValue) {
  return (AValue > 0) - (AValue < 0);
}

bool Refused(const QString &AText) {
  try {
    StrToInt64Ex(AText, false, 0);
  } catch (const Exception &) {
    return true;
  }
  return false;
}

void CheckNumber(const QString &AText) {
  const std::int64_t zero = StrToInt64Ex(AText, true, 0);
  const std::int64_t one = StrToInt64Ex(AText, true, 1);
  if (zero != one) {
    FuzzKit::Check(zero == 0 && one == 1, "a refused number gave something else than the default");
    FuzzKit::Check(Refused(AText), "a number read with a default only is not refused without it");
    return;
  }
  FuzzKit::Check(StrToInt64Ex(AText, false, 7) == zero,
                 "a number reads differently without a default");
  FuzzKit::Check(StrToInt64Ex(QString::number(zero), false, 0) == zero,
                 "a number's decimal form does not read back");
  const QString hex = QString::number(static_cast<quint64>(zero), 16);
  FuzzKit::Check(StrToInt64Ex(QLatin1Char('$') + hex, false, 0) == zero,
                 "a number's hexadecimal form does not read back");
}

void CheckVersions(const QString &A, const QString &B) {
  FuzzKit::Check(CompareVersions(A, A) == 0, "a version differs from itself");
  FuzzKit::Check(Sign(CompareVersions(A, B)) == -Sign(CompareVersions(B, A)),
                 "comparing two versions depends on their order");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  FuzzKit::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QList<QByteArray> pieces = FuzzKit::Pieces(data, size, 2);
  const QString a = QString::fromUtf8(pieces[0]);
  const QString b = QString::fromUtf8(pieces[1]);
  CheckNumber(a);
  CheckNumber(b);
  CheckVersions(a, b);
  return 0;
}
