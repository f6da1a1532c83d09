// The project reader. The input is a project file and two database files (a.kld and b.kld
// beside it), cut apart by separator lines, and it is opened while another project is open.
// When the open fails, the project that was open must be exactly as it was.
#include "Errors.h"
#include "FuzzKit.h"
#include "u_Field.h"
#include "u_FieldXml.h"
#include "u_Files.h"

#include <QDir>

namespace {

const QByteArray OpenProject =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
    "<Files>\r\n  <File>\r\n    <FileName>open.kld</FileName>\r\n"
    "    <ReadOnly>0</ReadOnly>\r\n  </File>\r\n</Files>\r\n";

const QByteArray OpenDatabase =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n<Fields>\r\n"
    "  <Field>\r\n    <TaskTime Year=\"2024\" Month=\"3\" Day=\"9\" Hour=\"14\" Minute=\"30\" "
    "Second=\"0\"/>\r\n    <Description>Open</Description>\r\n  </Field>\r\n</Fields>\r\n";

// What a failed open must not change.
struct TProjectState {
  QString FileName;
  QStringList Databases; // name, read-only and load-failed flags, and content of each
  int EventCount = 0;
  bool operator==(const TProjectState &) const = default;
};

TProjectState StateOf(const TQvFiles &AFiles) {
  TProjectState state{AFiles.FileName(), {}, AFiles.Fields()->Count()};
  for (int i = 0; i < AFiles.Count(); ++i) {
    const TQvFile *file = AFiles.GetItem(i);
    state.Databases << file->FileName() + QString::number(file->ReadOnly()) +
                           QString::number(file->LoadFailed()) +
                           QString::fromLatin1(
                               FieldXml::SaveToBytes(*AFiles.Fields(), QString(), file->ID()));
  }
  return state;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  FuzzKit::Init();
  QDir().mkpath(FuzzKit::ScratchPath(QStringLiteral("open")));
  QDir().mkpath(FuzzKit::ScratchPath(QStringLiteral("input")));
  FuzzKit::WriteFile(FuzzKit::ScratchPath(QStringLiteral("open/open.klp")), OpenProject);
  FuzzKit::WriteFile(FuzzKit::ScratchPath(QStringLiteral("open/open.kld")), OpenDatabase);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QList<QByteArray> pieces = FuzzKit::Pieces(data, size, 3);
  const QString project = FuzzKit::ScratchPath(QStringLiteral("input/input.klp"));
  FuzzKit::WriteFile(project, pieces[0]);
  FuzzKit::WriteFile(FuzzKit::ScratchPath(QStringLiteral("input/a.kld")), pieces[1]);
  FuzzKit::WriteFile(FuzzKit::ScratchPath(QStringLiteral("input/b.kld")), pieces[2]);

  TQvFiles files;
  files.LoadFromFile(FuzzKit::ScratchPath(QStringLiteral("open/open.klp")));
  const TProjectState before = StateOf(files);
  FuzzKit::Check(before.EventCount == 1, "the open project did not open");
  try {
    files.LoadFromFile(project);
  } catch (const Exception &) {
    FuzzKit::Check(StateOf(files) == before, "a failed open changed the open project");
  }
  return 0;
}
