// The options file: a file the program may read is loaded, saved and loaded again, and the
// second load holds what the first did (the two saves write the same bytes). A file that asks
// for a newer program is never written.
#include "FuzzKit.h"
#include "u_AppStorage.h"
#include "u_Options.h"

namespace {

// Loads the file into fresh options and saves them back; false when the load was refused.
bool LoadAndSave(const QString &APath) {
  TAppXMLFileStorage storage;
  storage.SetFileName(APath);
  TMainOptions options;
  if (!LoadOptions(&storage, options))
    return false;
  SaveOptions(&storage, options);
  return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  FuzzKit::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QString path = FuzzKit::WriteInput(QStringLiteral("Options.xml"), data, size);
  if (!LoadAndSave(path)) {
    FuzzKit::Check(FuzzKit::ReadFile(path) == FuzzKit::Bytes(data, size),
                   "a refused options file was written");
    return 0;
  }
  const QByteArray first = FuzzKit::ReadFile(path);
  FuzzKit::Check(LoadAndSave(path), "the saved options file is refused");
  FuzzKit::Check(FuzzKit::ReadFile(path) == first, "the saved options read back as other options");
  return 0;
}
