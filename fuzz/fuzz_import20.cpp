// The import of 2.x text databases: whatever it takes in, the records before a refused one
// included, is saved as a database that reads back, and writing what was read back gives the
// same bytes again.
#include "Errors.h"
#include "FuzzKit.h"
#include "u_Field.h"
#include "u_Import20.h"

namespace {

constexpr int FileID = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  FuzzKit::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QString input = FuzzKit::WriteInput(QStringLiteral("input.txt"), data, size);
  TQvFields imported;
  try {
    Import20::LoadFromFileVersion20(imported, input, FileID, {});
  } catch (const Exception &) {
    // The records before the refused one stay, and they are saved like any others.
  }
  if (imported.Count() == 0)
    return 0;
  FuzzKit::CheckSavedDatabaseReadsBack(imported, QStringLiteral("saved.kld"), FileID);
  return 0;
}
