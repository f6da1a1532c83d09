#include "FileDialogs.h"

#include "MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

namespace Platform {

namespace {

FileDialogHandler &InstalledHandler() {
  static FileDialogHandler handler;
  return handler;
}

QString ToQtPatterns(const QString &patterns) {
  QStringList parts = patterns.split(u';', Qt::SkipEmptyParts);
  for (QString &part : parts) {
    part = part.trimmed();
    if (part == u"*.*")
      part = QStringLiteral("*");
  }
  return parts.join(u' ');
}

// The description usually names its patterns already ("Projekt (*.klp)"); it is kept as it is
// when they are what Qt will match, and otherwise given the patterns Qt needs at its end.
QString ToQtFilterEntry(const QString &description, const QString &patterns) {
  const QString qtPatterns = ToQtPatterns(patterns);
  QString text = description.trimmed();
  const QString named = QStringLiteral("(%1)").arg(patterns.trimmed());
  if (text.endsWith(named)) {
    if (named == QStringLiteral("(%1)").arg(qtPatterns))
      return text;
    text.chop(named.size());
    text = text.trimmed();
  }
  return text.isEmpty() ? qtPatterns : QStringLiteral("%1 (%2)").arg(text, qtPatterns);
}

bool ConfirmCreate(const QString &fileName) {
  return Confirm(QStringLiteral("%1\nSoubor neexistuje.\nChcete jej vytvořit?")
                     .arg(QFileInfo(fileName).fileName()));
}

// A file that is to be written must not be one the user may not write: the dialog says so and
// stays open, rather than the write failing after the choice. A file whose owner may not write
// it counts as read-only also for a user (such as root) whom the permissions would not stop, as
// it does for every write of the program.
bool RefuseReadOnly(const QString &fileName) {
  const QFileInfo info(fileName);
  if (!info.exists() || (info.isWritable() && (info.permissions() & QFileDevice::WriteOwner)))
    return false;
  ShowError(QStringLiteral("%1\nSoubor je určen jen pro čtení.\nZvolte prosím jiný název souboru.")
                .arg(info.fileName()));
  return true;
}

std::optional<TFileDialogResult> ShowQtDialog(const TFileDialogRequest &request) {
  QFileDialog dialog(QApplication::activeWindow(), request.Title, request.InitialDir,
                     ToQtFilter(request.Filter));
  const bool save = request.Kind == TFileDialogKind::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.Options.FileMustExist ? QFileDialog::ExistingFile
                                                   : QFileDialog::AnyFile);
  dialog.setDefaultSuffix(request.DefaultExt);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.Options.OverwritePrompt);
  if (!request.FileName.isEmpty())
    dialog.selectFile(request.FileName);
  QCheckBox *readOnly = nullptr;
  if (request.Options.ShowReadOnlyBox) {
    // Only Qt's own dialog can carry the extra box.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
      readOnly = new QCheckBox(QStringLiteral("Otevřít jen pro čtení"), &dialog);
      grid->addWidget(readOnly, grid->rowCount(), 0, 1, -1);
    }
  }
  while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    const QString chosen = dialog.selectedFiles().constFirst();
    if (request.Options.NoReadOnlyReturn && RefuseReadOnly(chosen))
      continue;
    if (save && request.Options.CreatePrompt && !QFileInfo::exists(chosen) &&
        !ConfirmCreate(chosen))
      continue;
    return TFileDialogResult{chosen, readOnly && readOnly->isChecked()};
  }
  return std::nullopt;
}

} // namespace

std::optional<TFileDialogResult> ExecuteFileDialog(const TFileDialogRequest &request) {
  if (InstalledHandler())
    return InstalledHandler()(request);
  return ShowQtDialog(request);
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
  return std::exchange(InstalledHandler(), std::move(handler));
}

QString ToQtFilter(const QString &filter) {
  const QStringList parts = filter.split(u'|');
  QStringList entries;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    entries << ToQtFilterEntry(parts.at(i), parts.at(i + 1));
  return entries.join(QStringLiteral(";;"));
}

} // namespace Platform
