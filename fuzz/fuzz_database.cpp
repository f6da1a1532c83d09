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
  const QString input = FuzzKit::ScratchPath(QStringLiteral("input.kld"));
  FuzzKit::WriteFile(input, FuzzKit::Bytes(data, size));
  TQvFields fields;
  if (!Load(fields, input).isEmpty()) {
    FuzzKit::Check(fields.Count() == 0, "a refused database left events behind");
    return 0;
  }
  const QByteArray first = FieldXml::SaveToBytes(fields, input, FileID);
  const QString written = FuzzKit::ScratchPath(QStringLiteral("written.kld"));
  FuzzKit::WriteFile(written, first);
  TQvFields readBack;
  const QString refusal = Load(readBack, written);
  if (!refusal.isEmpty())
    FuzzKit::Fail(QStringLiteral("the reader refuses what the writer wrote: ") + refusal);
  FuzzKit::Check(readBack.Count() == fields.Count(), "the written database lost or gained events");
  FuzzKit::Check(FieldXml::SaveToBytes(readBack, written, FileID) == first,
                 "writing the database read back gives other bytes");
  return 0;
}
