// The database reader: a file it refuses leaves no events behind; a file it takes is written so
// that the writing reads back, and writing what was read back gives the same bytes again.
#include "Errors.h"
#include "FuzzKit.h"
#include "u_Field.h"
#include "u_FieldXml.h"

namespace {

constexpr int FileID = 0;

// Reads the file into the events; the refusal's message, or the empty text when it was taken.
QString Load(TQvFields &AFields, const QString &APath) {
  try {
    FieldXml::LoadFromFile(AFields, APath, FileID, {});
  } catch (const Exception &e) {
    return e.Message().isEmpty() ? QStringLiteral("(no message)") : e.Message();
  }
  return QString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  FuzzKit::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QString input = FuzzKit::WriteInput(QStringLiteral("input.kld"), data, size);
  TQvFields fields;
  if (!Load(fields, input).isEmpty()) {
    FuzzKit::Check(fields.Count() == 0, "a refused database left events behind");
    return 0;
  }
  FuzzKit::CheckSavedDatabaseReadsBack(fields, QStringLiteral("written.kld"), FileID);
  return 0;
}
