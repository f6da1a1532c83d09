#include "FileDialogs.h"

#include "MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMimeDatabase>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>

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

// Qt's dialog takes a name in a folder that does not exist for a new file; the write would fail
// only after the choice, or, for a database, after the project named it. The dialog says so in
// the toolkit's own words and stays open.
bool RefuseMissingFolder(const QString &fileName) {
  const QFileInfo folder(QFileInfo(fileName).absolutePath());
  if (folder.isDir())
    return false;
  ShowError(QCoreApplication::translate(
                "QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory "
                               "name was given.")
                .arg(folder.filePath()));
  return true;
}

// The columns of Qt's file list, in its own order.
enum { NameColumn, SizeColumn, TypeColumn, DateColumn };

// Qt's file list writes sizes and dates in the system's locale; here they follow the dialog's,
// like the rest of its texts. The toolkit's translation lacks the type of a folder.
class TCzechFileColumns : public QIdentityProxyModel {
public:
  TCzechFileColumns(const QLocale &ALocale, QObject *AParent)
      : QIdentityProxyModel(AParent), FLocale(ALocale) {}

  QVariant data(const QModelIndex &AIndex, int ARole) const override {
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (ARole != Qt::DisplayRole || !files)
      return QIdentityProxyModel::data(AIndex, ARole);
    const QModelIndex source = mapToSource(AIndex);
    const bool folder = files->isDir(source);
    if (AIndex.column() == SizeColumn)
      return folder ? QString() : FLocale.formattedDataSize(files->size(source));
    if (AIndex.column() == TypeColumn && folder)
      return QStringLiteral("Složka");
    if (AIndex.column() == DateColumn)
      return FLocale.toString(files->lastModified(source), QLocale::ShortFormat);
    return QIdentityProxyModel::data(AIndex, ARole);
  }

private:
  QLocale FLocale;
};

// Qt tells a file's type and icon by its content where its name leaves a doubt, and reading a
// file such as /proc/kmsg never ends: the dialog would hang in a folder that holds one. Here a
// file's type follows from its name alone.
class TNameOnlyIcons : public QFileIconProvider {
public:
  QIcon icon(const QFileInfo &AInfo) const override {
    if (AInfo.isDir() || AInfo.isRoot())
      return QFileIconProvider::icon(AInfo);
    return QIcon::fromTheme(MimeType(AInfo).iconName(), QFileIconProvider::icon(File));
  }
  QString type(const QFileInfo &AInfo) const override {
    if (AInfo.isDir() || AInfo.isRoot())
      return QFileIconProvider::type(AInfo);
    return MimeType(AInfo).comment();
  }

private:
  static QMimeType MimeType(const QFileInfo &AInfo) {
    return QMimeDatabase().mimeTypeForFile(AInfo, QMimeDatabase::MatchExtension);
  }
};

void TellTypesByName(QFileDialog &ADialog) {
  static TNameOnlyIcons icons;
  ADialog.setIconProvider(&icons);
}

// The size the user last gave the dialog in this run; the first dialog is roomy enough for the
// columns of a usual folder.
QSize &DialogSize() {
  static QSize size;
  return size;
}

QSize FirstDialogSize(const QFileDialog &ADialog) {
  const QFontMetrics metrics(ADialog.font());
  return {metrics.horizontalAdvance(u'x') * 136, metrics.lineSpacing() * 34};
}

void SizeDialog(QFileDialog &ADialog) {
  const QSize wanted = DialogSize().isValid() ? DialogSize() : FirstDialogSize(ADialog);
  const QScreen *screen = ADialog.screen();
  ADialog.resize(screen ? wanted.boundedTo(screen->availableSize()) : wanted);
}

void FitColumns(QTreeView *AList) {
  for (int column : {SizeColumn, TypeColumn, DateColumn})
    AList->resizeColumnToContents(column);
}

void FitPlaces(QFileDialog &ADialog) {
  auto *splitter = ADialog.findChild<QSplitter *>();
  auto *places = splitter ? qobject_cast<QAbstractItemView *>(splitter->widget(0)) : nullptr;
  if (!places)
    return;
  const int wanted = places->sizeHintForColumn(0) + 2 * places->frameWidth() +
                     places->verticalScrollBar()->sizeHint().width();
  const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
  splitter->setSizes({wanted, total - wanted});
}

// Every column of the list as wide as its widest text once a folder is read, the name taking
// what is left; the places beside the list as wide as their names once the dialog is laid out.
void FitToContents(QFileDialog &ADialog) {
  auto *list = ADialog.findChild<QTreeView *>();
  auto *files = qobject_cast<QFileSystemModel *>(ADialog.proxyModel()->sourceModel());
  if (!list || !files)
    return;
  list->header()->setStretchLastSection(false);
  list->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
  QObject::connect(files, &QFileSystemModel::directoryLoaded, list, [list] { FitColumns(list); });
  QTimer::singleShot(0, &ADialog, [&ADialog] { FitPlaces(ADialog); });
}

// Qt's own dialog, in the program's language whatever the system's (the desktop's dialog would
// follow the system's, and could not carry the read-only box): its labels come from the
// toolkit's translation, its sizes and dates from the dialog's locale.
void MakeCzech(QFileDialog &ADialog) {
  ADialog.setOption(QFileDialog::DontUseNativeDialog, true);
  ADialog.setLocale(QLocale(QLocale::Czech, QLocale::Czechia));
  ADialog.setProxyModel(new TCzechFileColumns(ADialog.locale(), &ADialog));
}

std::optional<TFileDialogResult> Choose(QFileDialog &ADialog, const TFileDialogRequest &ARequest,
                                        const QCheckBox *AReadOnly) {
  while (ADialog.exec() == QDialog::Accepted && !ADialog.selectedFiles().isEmpty()) {
    const QString chosen = ADialog.selectedFiles().constFirst();
    if (ARequest.Options.PathMustExist && RefuseMissingFolder(chosen))
      continue;
    if (ARequest.Options.NoReadOnlyReturn && RefuseReadOnly(chosen))
      continue;
    if (ARequest.Kind == TFileDialogKind::Save && ARequest.Options.CreatePrompt &&
        !QFileInfo::exists(chosen) && !ConfirmCreate(chosen))
      continue;
    return TFileDialogResult{chosen, AReadOnly && AReadOnly->isChecked()};
  }
  return std::nullopt;
}

std::optional<TFileDialogResult> ShowQtDialog(const TFileDialogRequest &request) {
  QFileDialog dialog(QApplication::activeWindow(), request.Title, request.InitialDir,
                     ToQtFilter(request.Filter));
  MakeCzech(dialog);
  TellTypesByName(dialog);
  FitToContents(dialog);
  SizeDialog(dialog);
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
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
      readOnly = new QCheckBox(QStringLiteral("Otevřít jen pro čtení"), &dialog);
      grid->addWidget(readOnly, grid->rowCount(), 0, 1, -1);
    }
  }
  const std::optional<TFileDialogResult> chosen = Choose(dialog, request, readOnly);
  DialogSize() = dialog.size();
  return chosen;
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
