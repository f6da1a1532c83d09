/*
 * Drives a wizard that imports a text file into a database or exports a database to CSV. Its pages
 * check what the user picks and store it as one source name and one destination name; the finish
 * handlers then start the run. The work is done in a scratch project of the wizard's own, and the
 * user's project is touched only after the scratch data has been saved: the destination is added
 * to it if asked, and it is read again if it holds the destination. The source name must be set
 * before a destination is checked, because the destination is compared with it too. While a run
 * reports progress, the wizard is locked and refuses to close.
 */
#include "u_frmImportExport.h"

#include "FilenameEdit.h"
#include "MessageBox.h"
#include "u_Field.h"
#include "u_Files.h"
#include "u_Log.h"
#include "u_Progress.h"
#include "u_ProjectFileGuard.h"
#include "u_frmProgress.h"
#include "ui_frmImportExport.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <utility>

namespace {

const QString LogModule = QStringLiteral("frmImportExport");

// The wizard's texts, kept together like a string table.
const QString sSelectOperation = QStringLiteral("Vyberte prosím požadovanou operaci.");
const QString sImportSourceEmpty = QStringLiteral("Vyberte prosím zdrojový soubor pro import.");
const QString sImportSourceMissing =
    QStringLiteral("Zdrojový soubor pro import neexistuje. Vyberte prosím jiný.");
const QString sImportDestinationEmpty = QStringLiteral("Vyberte prosím cílový soubor pro import.");
const QString sImportDestinationMissing =
    QStringLiteral("Cílový soubor pro import neexistuje. Vyberte prosím jiný.");
const QString sExportSourceEmpty = QStringLiteral("Vyberte prosím zdrojový soubor pro export.");
const QString sExportSourceMissing =
    QStringLiteral("Zdrojový soubor pro export neexistuje. Vyberte prosím jiný.");
const QString sExportDestinationEmpty = QStringLiteral("Vyberte prosím cílový soubor pro export.");
// Shown when RunImport returns false; %1 takes the destination's name.
const QString sImportKeptTheirs =
    QStringLiteral("Importované údaje nebyly do souboru (%1) zapsány, soubor zůstal ve verzi "
                   "uložené jiným programem. Chcete-li je přesto zapsat, dokončete import znovu.");

const QString sFilterVersion20 =
    QStringLiteral("Quorvan Kolibrant 2.x (*.txt)|*.txt|Všechny soubory (*.*)|*.*");
const QString sFilterCSV = QStringLiteral("Soubory CSV (*.csv)|*.csv|Všechny soubory (*.*)|*.*");
const QString sFilterDatabase =
    QStringLiteral("Databáze Quorvan Kolibrant 3.x (*.kld)|*.kld|Všechny soubory (*.*)|*.*");

const QString sProgressImport = QStringLiteral("Import...");
const QString sProgressExport = QStringLiteral("Export...");
const QString sProgressLoad = QStringLiteral("Načítání dat...");
const QString sProgressSave = QStringLiteral("Ukládání dat...");
const QString sProgressReload = QStringLiteral("Přenačítání aktuálního projektu...");

// The entries of the operation list, in its order.
struct TOperationEntry {
  TQvImportExportOperationMajor Major;
  TQvImportExportOperationFormat Format;
};
constexpr TOperationEntry OperationEntries[] = {{qvieomImport, qvieofVersion20},
                                                {qvieomExport, qvieofCSV}};

// A typed name may be relative to wherever the program was started; the project stores and
// compares full names, so every name the wizard works with is made full first, reaching the file
// the system reaches.
QString FullName(const QString &name) {
  return Platform::ResolvedFileName(name);
}

// Gives the empty text when nothing is selected, which callers must treat as no choice. The
// entries are the project's own file names as SetFiles put them in, so callers use them without
// passing them through FullName.
QString SelectedEntry(const QListWidget *list) {
  const QList<QListWidgetItem *> selected = list->selectedItems();
  return selected.isEmpty() ? QString() : selected.first()->text();
}

} // namespace

TfrmImportExport::TfrmImportExport(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      FUi(std::make_unique<Ui::frmImportExport>()) {
  FUi->setupUi(this);
  // Fixes the window at the size it has after setupUi, so this has to come after that call.
  setFixedSize(size());
  QFont bold = FUi->lblHeaderTitle->font();
  bold.setBold(true);
  FUi->lblHeaderTitle->setFont(bold);
  FUi->pnlHeader->setBackgroundRole(QPalette::Base);
  SetUpFileBoxes();
  ConnectHandlers();
  // Comes last because it shows the first page, which needs the controls to exist.
  FormCreate();
}

TfrmImportExport::~TfrmImportExport() {
  // The scratch project reports into the progress window, so it goes first; the window goes
  // with the wizard's other children.
  FFilesConv.reset();
}

// Creates the progress window and puts the wizard into its starting state. Both operation fields
// start as none, so the first choice made on the first page always counts as a change of format.
void TfrmImportExport::FormCreate() {
  FfrmProgress = new TfrmProgress(this);
  // Lets the progress window switch the wizard off for the time of a run and on again after it.
  FfrmProgress->OnLockUI = [this](bool NeedLock) { HandleProgressLockUI(NeedLock); };
  FOperationMajor = qvieomNone;
  FOperationFormat = qvieofNone;
  FSourceFileName.clear();
  FDestinationFileName.clear();
  FDestinationMethod = qviedmNone;
  FAddToProject = true;
  FUi->txtImportDestinationFileNameNew->clear();
  FUi->txtImportDestinationFileNameExist->clear();
  FUi->txtExportSourceFileNameExist->clear();
  // Puts the list on its first entry, so Next has an operation to work with even if the user
  // clicks nothing.
  FUi->lstOperation->setCurrentRow(0);
  SetActivePage(FUi->wpOperation);
}

void TfrmImportExport::SetUpFileBoxes() {
  using Platform::TFileDialogKind;
  // Every dialog wants an existing folder; the open dialogs also an existing file, and the
  // save dialogs ask before an existing file is replaced.
  Platform::TFileDialogOptions open;
  open.PathMustExist = true;
  open.FileMustExist = true;
  Platform::TFileDialogOptions save;
  save.PathMustExist = true;
  save.OverwritePrompt = true;
  struct TBox {
    TFilenameEdit *Box;
    TFileDialogKind Kind;
    const char16_t *Title;
    bool Written;
  };
  // Written marks the files a run saves to. It is separate from Kind because an existing import
  // destination is picked with an open dialog and yet gets written.
  const TBox boxes[] = {
      {FUi->txtImportSourceFileName, TFileDialogKind::Open, u"Import - Zdrojový soubor", false},
      {FUi->txtImportDestinationFileNameExist, TFileDialogKind::Open,
       u"Import - Cílový soubor - Existující soubor", true},
      {FUi->txtImportDestinationFileNameNew, TFileDialogKind::Save,
       u"Import - Cílový soubor - Nový soubor", true},
      {FUi->txtExportSourceFileNameExist, TFileDialogKind::Open,
       u"Export - Zdrojový soubor - Existující soubor", false},
      {FUi->txtExportDestinationFileName, TFileDialogKind::Save, u"Export - Cílový soubor", true}};
  for (const TBox &b : boxes) {
    b.Box->SetDialogKind(b.Kind);
    b.Box->SetDialogTitle(QString::fromUtf16(b.Title));
    // Each box starts from a copy of the common options for its kind, so the flag set below does
    // not leak into the next box. The existing import destination, for example, must exist and be
    // writable, while the export source must only exist.
    Platform::TFileDialogOptions options = b.Kind == TFileDialogKind::Open ? open : save;
    // The boxes of files that are written (or appended to) take no file that cannot be written.
    options.NoReadOnlyReturn = b.Written;
    b.Box->SetDialogOptions(options);
  }
}

void TfrmImportExport::ConnectHandlers() {
  connect(FUi->cmdNext, &QPushButton::clicked, this, &TfrmImportExport::NextButtonClick);
  connect(FUi->cmdBack, &QPushButton::clicked, this, &TfrmImportExport::BackButtonClick);
  connect(FUi->cmdFinish, &QPushButton::clicked, this, &TfrmImportExport::FinishButtonClick);
  connect(FUi->cmdStart, &QPushButton::clicked, this, &TfrmImportExport::StartButtonClick);
  connect(FUi->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FUi->lstOperation, &QListWidget::itemDoubleClicked, this,
          &TfrmImportExport::NextButtonClick);
}

// Copies the project's file names into both lists. The lists are a picture of the project at this
// call and do not follow later changes by themselves. A null project is treated like one without
// files.
void TfrmImportExport::SetFiles(TQvFiles *AFiles) {
  FFiles = AFiles;
  QListWidget *lists[] = {FUi->lstImportDestinationFileNameFromProject,
                          FUi->lstExportSourceFileNameFromProject};
  for (QListWidget *list : lists) {
    list->clear();
    for (int i = 0; FFiles && i < FFiles->Count(); ++i)
      list->addItem(FFiles->Items(i)->FileName());
  }
  // Without project files, the choices that depend on them are switched off. A switched-off radio
  // button must not stay the chosen one, so the import falls back to a new file and the export to
  // an existing file outside the project.
  if (!FFiles || FFiles->Count() == 0) {
    FUi->cbImportDestinationFileNameAddToProject->setEnabled(false);
    FUi->cbImportDestinationFileNameAddToProject->setChecked(false);
    FUi->rbImportDestinationFileNameFromProject->setEnabled(false);
    FUi->rbExportSourceFileNameFromProject->setEnabled(false);
    if (FUi->rbImportDestinationFileNameFromProject->isChecked())
      FUi->rbImportDestinationFileNameNew->setChecked(true);
    if (FUi->rbExportSourceFileNameFromProject->isChecked())
      FUi->rbExportSourceFileNameExist->setChecked(true);
    for (QListWidget *list : lists)
      list->setEnabled(false);
  }
  for (QListWidget *list : lists)
    if (list->count() > 0)
      list->setCurrentRow(0);
}

void TfrmImportExport::HandleProgressLockUI(bool NeedLock) {
  setEnabled(!NeedLock);
  // Locking the wizard locks its children, and the progress window is one: it stays live.
  FfrmProgress->setEnabled(true);
}

// A run counts as going on while the progress window has at least one entry. RunImport and
// RunExport hold their outer progress scope until they return, so the steps between two inner
// scopes are covered too.
bool TfrmImportExport::OperationRunning() const {
  return FfrmProgress->Fields().Count() > 0;
}

// The window manager's close button and Esc end here too. An operation processes events while
// it runs; a wizard closed in the middle would leave it running unseen and let the main window
// act, even end the program, before it is done.
void TfrmImportExport::reject() {
  if (!OperationRunning())
    QDialog::reject();
}

// Creates the scratch project and its single database on first use and hands out the same database
// afterwards. Callers rely on it being item 0: AppendDestination may add a second one behind it,
// but has to remove it again.
TQvFile *TfrmImportExport::GetFileConv() {
  const QString location = QStringLiteral("GetFileConv");
  LogAdd(LogModule, location, QStringLiteral("Start"));
  if (!FFilesConv) {
    LogAdd(LogModule, location, QStringLiteral("Creating new TQvFiles"));
    FFilesConv = std::make_unique<TQvFiles>();
    // The scratch project gets the wizard's progress window, so its loading and saving report
    // there.
    FFilesConv->SetfrmProgress(FfrmProgress);
  }
  if (FFilesConv->Count() == 0) {
    LogAdd(LogModule, location, QStringLiteral("Adding new TQvFile"));
    FFilesConv->Add();
  }
  LogAdd(LogModule, location, QStringLiteral("End"));
  return FFilesConv->Items(0);
}

// ---------------------------------------------------------------------------------------------
// Navigation

QWidget *TfrmImportExport::ActivePage() const {
  return FUi->pnlWizardPages->currentWidget();
}

// Every change of page goes through here, so that the header and the buttons match the page. The
// header texts come from the dynamic properties headerTitle and headerSubtitle of the page; a page
// without them gets an empty header.
void TfrmImportExport::SetActivePage(QWidget *Page) {
  FUi->pnlWizardPages->setCurrentWidget(Page);
  FUi->lblHeaderTitle->setText(Page->property("headerTitle").toString());
  FUi->lblHeaderSubtitle->setText(Page->property("headerSubtitle").toString());
  UpdateButtons();
  // The first page is a choice from the list: the arrow keys pick at once, whether the wizard
  // has just opened or the user came back to it with the button that has the focus.
  if (Page == FUi->wpOperation)
    FUi->lstOperation->setFocus();
}

// A step past either end gives nullptr, which the callers test before they switch: from index 0
// with Step -1 the index is -1 and there is no such page.
QWidget *TfrmImportExport::NeighbourPage(int Step) const {
  const int index = FUi->pnlWizardPages->currentIndex() + Step;
  return FUi->pnlWizardPages->widget(index);
}

// Works out the buttons from the active page alone, so it must run after the page was switched. On
// the import destination page, for example, Back and Finish are shown and Finish is the default;
// on the finish page only Start is left.
void TfrmImportExport::UpdateButtons() {
  const QWidget *page = ActivePage();
  const bool finishPage = page == FUi->wpFinish;
  const bool lastInputPage =
      page == FUi->wpImportDestinationFile || page == FUi->wpExportDestinationFile;
  const std::pair<QPushButton *, bool> shown[] = {{FUi->cmdStart, finishPage},
                                                  {FUi->cmdBack, !finishPage},
                                                  {FUi->cmdNext, !finishPage && !lastInputPage},
                                                  {FUi->cmdFinish, lastInputPage}};
  QPushButton *defaultButton =
      finishPage ? FUi->cmdStart : (lastInputPage ? FUi->cmdFinish : FUi->cmdNext);
  // The button that takes another's place is there, and the default, before that one goes: a
  // focused button that goes hands the focus to the default button.
  for (const auto &[button, visible] : shown)
    if (visible)
      button->setVisible(true);
  defaultButton->setDefault(true);
  for (const auto &[button, visible] : shown)
    if (!visible)
      button->setVisible(false);
  FUi->cmdBack->setEnabled(page != FUi->wpOperation);
}

// Asks the page's own handler first. A handler sets Stop when it refused the input or has already
// switched the page itself; if Stop stays false, the next page in the stack is shown. The export
// source page relies on this, so the export destination page has to follow it directly.
void TfrmImportExport::NextButtonClick() {
  bool Stop = false;
  QWidget *page = ActivePage();
  if (page == FUi->wpOperation)
    wpOperationNextButtonClick(Stop);
  else if (page == FUi->wpImportSourceFile)
    wpImportSourceFileNextButtonClick(Stop);
  else if (page == FUi->wpExportSourceFile)
    wpExportSourceFileNextButtonClick(Stop);
  else if (!FUi->cmdNext->isVisible())
    return;
  if (!Stop && NeighbourPage(1))
    SetActivePage(NeighbourPage(1));
}

// Works like NextButtonClick with a step of -1. The export destination page has no handler of its
// own here, so it goes back to whatever page stands before it in the stack, which must be the
// export source page.
void TfrmImportExport::BackButtonClick() {
  bool Stop = false;
  QWidget *page = ActivePage();
  if (page == FUi->wpImportSourceFile)
    wpImportSourceFileBackButtonClick(Stop);
  else if (page == FUi->wpImportDestinationFile)
    wpImportDestinationFileBackButtonClick(Stop);
  else if (page == FUi->wpExportSourceFile)
    wpExportSourceFileBackButtonClick(Stop);
  else if (page == FUi->wpOperation || page == FUi->wpFinish)
    return;
  if (!Stop && NeighbourPage(-1))
    SetActivePage(NeighbourPage(-1));
}

// The handler carries out the whole import or export before it returns, so the finish page appears
// only after the run. An exception from the run passes through here and leaves the wizard on its
// input page, with the entries kept for another try.
void TfrmImportExport::FinishButtonClick() {
  bool Stop = false;
  QWidget *page = ActivePage();
  if (page == FUi->wpImportDestinationFile)
    wpImportDestinationFileFinishButtonClick(Stop);
  else if (page == FUi->wpExportDestinationFile)
    wpExportDestinationFileFinishButtonClick(Stop);
  else
    return;
  if (!Stop)
    pnlWizardFinishButtonClick();
}

// Returns to the first page for another run; the file names entered before are kept unless a
// different format is chosen there.
void TfrmImportExport::StartButtonClick() {
  SetActivePage(FUi->wpOperation);
}

void TfrmImportExport::pnlWizardFinishButtonClick() {
  SetActivePage(FUi->wpFinish);
}

// The result is false in every case, so that a check can show its message and fail in one
// statement, and a handler can write Stop = !Refuse(...) to set Stop to true.
bool TfrmImportExport::Refuse(const QString &Message, QWidget *Control) {
  Platform::ShowError(Message);
  Control->setFocus();
  return false;
}

// Compares FileName with the files the project holds and with the wizard's own source, so a
// destination equal to the file being read is looked at as well. Writes names the one project
// database this run may write; nullptr allows none. An empty refusal text means the name may be
// used, otherwise the text is shown and the control gets the focus.
bool TfrmImportExport::CheckNotProjectFile(const QString &FileName, const TQvFile *Writes,
                                           QWidget *Control) {
  std::vector<Platform::THeldFile> held =
      FFiles ? FFiles->HeldFiles() : std::vector<Platform::THeldFile>();
  held.push_back(HeldSource());
  const QString refusal = Platform::HeldFileRefusal(held, FileName, Writes);
  return refusal.isEmpty() || Refuse(refusal, Control);
}

// Built from FSourceFileName at the moment of the call, so it must not be used for a check before
// the source page has stored its name.
Platform::THeldFile TfrmImportExport::HeldSource() const {
  return {FSourceFileName, this, Platform::THeldFileKind::Source};
}

// An empty box and a name without a file get different messages, so emptiness is tested first. A
// folder is not a file and is answered with the missing message too.
bool TfrmImportExport::CheckExistingFile(TFilenameEdit *Box, const QString &EmptyMessage,
                                         const QString &MissingMessage) {
  if (Box->text().isEmpty())
    return Refuse(EmptyMessage, Box);
  if (!QFileInfo(Box->text()).isFile())
    return Refuse(MissingMessage, Box);
  return true;
}

void TfrmImportExport::wpOperationNextButtonClick(bool &Stop) {
  // Stop is set on every path, since this handler picks the page itself: the import and the export
  // continue on different pages, and they cannot both be the next one in the stack.
  Stop = true;
  const int row = FUi->lstOperation->selectedItems().isEmpty()
                      ? -1
                      : FUi->lstOperation->row(FUi->lstOperation->selectedItems().first());
  // The row is an index into OperationEntries, so it is checked against both ends: with the two
  // entries there, only rows 0 and 1 pass, and -1 stands for no selection.
  if (row < 0 || row >= static_cast<int>(std::size(OperationEntries))) {
    Refuse(sSelectOperation, FUi->lstOperation);
    return;
  }
  const TQvImportExportOperationFormat previousFormat = FOperationFormat;
  FOperationMajor = OperationEntries[row].Major;
  FOperationFormat = OperationEntries[row].Format;
  SetActivePage(FOperationMajor == qvieomImport ? FUi->wpImportSourceFile
                                                : FUi->wpExportSourceFile);
  // Has to follow the assignment of FOperationFormat, from which the filters are chosen.
  SetFileFilters();
  // The import source and the export destination depend on the format. Going from the import to
  // the export would leave a text file's name in a box that now expects CSV, so both are emptied;
  // choosing the same operation again keeps them.
  if (FOperationFormat != previousFormat) {
    FUi->txtImportSourceFileName->clear();
    FUi->txtExportDestinationFileName->clear();
  }
}

void TfrmImportExport::SetFileFilters() {
  const bool csv = FOperationFormat == qvieofCSV;
  for (TFilenameEdit *box : {FUi->txtImportSourceFileName, FUi->txtExportDestinationFileName}) {
    box->SetFilter(csv ? sFilterCSV : sFilterVersion20);
    box->SetDefaultExt(csv ? QStringLiteral("csv") : QStringLiteral("txt"));
  }
  // These boxes name databases in both operations, so their filter does not depend on the format.
  for (TFilenameEdit *box :
       {FUi->txtImportDestinationFileNameNew, FUi->txtImportDestinationFileNameExist,
        FUi->txtExportSourceFileNameExist}) {
    box->SetFilter(sFilterDatabase);
    box->SetDefaultExt(QStringLiteral("kld"));
  }
}

void TfrmImportExport::wpImportSourceFileNextButtonClick(bool &Stop) {
  Stop = true;
  if (!CheckExistingFile(FUi->txtImportSourceFileName, sImportSourceEmpty, sImportSourceMissing))
    return;
  // Stored before the next page opens, because the destination chosen there is checked against
  // this name.
  FSourceFileName = FullName(FUi->txtImportSourceFileName->text());
  SetActivePage(FUi->wpImportDestinationFile);
}

void TfrmImportExport::wpImportSourceFileBackButtonClick(bool &Stop) {
  Stop = true;
  SetActivePage(FUi->wpOperation);
}

void TfrmImportExport::wpImportDestinationFileBackButtonClick(bool &Stop) {
  Stop = true;
  SetActivePage(FUi->wpImportSourceFile);
}

// Leaves Stop false when a source was found, and NextButtonClick then moves on to the next page in
// the stack. An entry from the project list is taken as it stands, while a typed name is checked
// and made full.
void TfrmImportExport::wpExportSourceFileNextButtonClick(bool &Stop) {
  if (FUi->rbExportSourceFileNameFromProject->isChecked()) {
    // A list left without a selection names no file; reading "" would fail obscurely.
    const QString entry = SelectedEntry(FUi->lstExportSourceFileNameFromProject);
    if (entry.isEmpty()) {
      Stop = !Refuse(sExportSourceEmpty, FUi->lstExportSourceFileNameFromProject);
      return;
    }
    FSourceFileName = entry;
    return;
  }
  if (!CheckExistingFile(FUi->txtExportSourceFileNameExist, sExportSourceEmpty,
                         sExportSourceMissing)) {
    Stop = true;
    return;
  }
  FSourceFileName = FullName(FUi->txtExportSourceFileNameExist->text());
}

void TfrmImportExport::wpExportSourceFileBackButtonClick(bool &Stop) {
  // Names the first page outright instead of stepping back by one, so the place of the import
  // pages in the stack does not matter.
  Stop = true;
  SetActivePage(FUi->wpOperation);
}

// ---------------------------------------------------------------------------------------------
// The import

bool TfrmImportExport::ChooseImportDestination() {
  // A database picked from the project is appended to, so its present events are kept. Both
  // destination members are set only once a choice has passed its checks; a refusal leaves them as
  // they were.
  if (FUi->rbImportDestinationFileNameFromProject->isChecked()) {
    const QString entry = SelectedEntry(FUi->lstImportDestinationFileNameFromProject);
    if (entry.isEmpty())
      return Refuse(sImportDestinationEmpty, FUi->lstImportDestinationFileNameFromProject);
    FDestinationMethod = qviedmAppend;
    FDestinationFileName = entry;
    return true;
  }
  TFilenameEdit *box = FUi->txtImportDestinationFileNameNew;
  // With the project choice ruled out above, two are left: an existing file, which is appended to,
  // or a new one, which is overwritten. Only the existing file has to be there already; for the
  // new one a name is enough.
  const bool append = FUi->rbImportDestinationFileNameExist->isChecked();
  if (append) {
    box = FUi->txtImportDestinationFileNameExist;
    if (!CheckExistingFile(box, sImportDestinationEmpty, sImportDestinationMissing))
      return false;
  } else if (box->text().isEmpty()) {
    return Refuse(sImportDestinationEmpty, box);
  }
  const QString name = FullName(box->text());
  // Any one database of the project may be written: the project is read again afterwards.
  if (!CheckNotProjectFile(name, FFiles ? ProjectDatabaseOf(*FFiles, name) : nullptr, box))
    return false;
  FDestinationMethod = append ? qviedmAppend : qviedmOverwrite;
  FDestinationFileName = name;
  return true;
}

void TfrmImportExport::wpImportDestinationFileFinishButtonClick(bool &Stop) {
  if (!ChooseImportDestination()) {
    Stop = true;
    return;
  }
  FAddToProject = FUi->cbImportDestinationFileNameAddToProject->isChecked();
  // The project is read again after the import if the destination is added to it or already
  // belongs to it. The main program is asked before anything is written, and a false answer leaves
  // both the files and the project untouched.
  if ((FAddToProject || IsInProject(FDestinationFileName)) && FOnBeforeProjectReload &&
      !FOnBeforeProjectReload()) {
    Stop = true;
    return;
  }
  // The scratch database is kept from one run to the next, so it is cleared first; otherwise
  // events of an earlier run could end up in this destination.
  GetFileConv()->Clear();
  if (!RunImport()) {
    Stop = true;
    Platform::ShowInformation(sImportKeptTheirs.arg(FDestinationFileName));
  }
}

// Loads the source into the scratch database, adds the destination's present events when
// appending, saves the result as the destination and then brings the project up to date. Returns
// false only when the user kept another program's version of the destination. Errors leave as
// exceptions.
bool TfrmImportExport::RunImport() {
  TQvProgress *progress = FfrmProgress;
  const bool append = FDestinationMethod == qviedmAppend;
  // Loading and saving are the two fixed steps. Appending with the add box checked makes 4: the
  // positions are 0 for the load, 1 for the append, 2 for the save, 3 for the project, and 4 at
  // the end. The conditions here must match the blocks below, or the bar ends short or runs over.
  const int steps = 2 + (append ? 1 : 0) + (FAddToProject ? 1 : 0);
  TQvProgressScope import(progress, sProgressImport, 0, steps);
  int position = 0;
  TQvFile *conv = GetFileConv();
  // Must be a named local: it supplies the source as a held file until the function returns, and
  // so also during the save.
  const Platform::THeldFiles source([this] { return std::vector{HeldSource()}; });
  // Any one database of the project may be written: the project is read again afterwards.
  conv->SetWritesFor(FFiles ? ProjectDatabaseOf(*FFiles, FDestinationFileName) : nullptr);

  ProgressSet(progress, position++);
  {
    TQvProgressScope read(progress, sProgressLoad);
    conv->LoadFromFileVersion20(FSourceFileName);
  }
  // The save below writes the scratch database over the destination, so the events already in that
  // file have to be taken in first; without this step only the imported ones would remain.
  if (append) {
    ProgressSet(progress, position++);
    AppendDestination();
  }
  ProgressSet(progress, position++);
  {
    TQvProgressScope write(progress, sProgressSave);
    // Where another program saved the destination meanwhile and the user keeps that version,
    // the save loads it instead of writing: nothing was imported.
    const std::uint64_t loads = FFilesConv->LoadCount();
    conv->SaveToFile(FDestinationFileName, true);
    // A changed load counter, say from 5 to 6, shows that the save turned into a load. Returning
    // here keeps the project from being extended or read again for an import that did not happen.
    if (FFilesConv->LoadCount() != loads)
      return false;
  }
  bool inProject = IsInProject(FDestinationFileName);
  // The step is reported even when the destination is already in the project, because the number
  // of steps was fixed before that was known.
  if (FAddToProject) {
    ProgressSet(progress, position++);
    if (!inProject) {
      AddDestinationToProject();
      inProject = true;
    }
  }
  ProgressSet(progress, position);
  // The project exists whenever this is true: IsInProject gives false without one, and SetFiles
  // unchecks and disables the add box when there is none.
  if (inProject) {
    TQvProgressScope reload(progress, sProgressReload);
    FFiles->LoadFromFile(QString());
  }
  return true;
}

// Reads the destination as a second scratch database and moves its events over to the first one.
void TfrmImportExport::AppendDestination() {
  TQvProgressScope read(FfrmProgress, sProgressLoad);
  TQvFile *conv = GetFileConv();
  TQvFile *destination = FFilesConv->Add();
  const int destinationID = destination->ID();
  // The second database leaves the scratch project also when its file cannot be read, so the
  // next run starts from one database again.
  struct TRemove {
    TQvFiles *Files;
    int ID;
    ~TRemove() { Files->DeleteByID(ID); }
  } remove{FFilesConv.get(), destinationID};
  destination->LoadFromFile(FDestinationFileName);
  // The list covers both scratch databases, so imported events are merely given the ID they
  // already have. The loop must finish before the function returns, because the second database is
  // then deleted by its ID and its events have to belong to the first by that time.
  TQvFields *fields = FFilesConv->Fields();
  for (int i = 0; i < fields->Count(); ++i)
    fields->Items(i)->SetFileID(conv->ID());
}

bool TfrmImportExport::IsInProject(const QString &FileName) const {
  return FFiles && ProjectDatabaseOf(*FFiles, FileName);
}

// Adds the written destination to the user's project. When it cannot be read, the new entry is
// taken out again and the exception goes on to the caller; the destination itself has already been
// written by then.
void TfrmImportExport::AddDestinationToProject() {
  TQvFile *added = FFiles->Add();
  try {
    added->LoadFromFile(FDestinationFileName);
  } catch (...) {
    // An entry without a file would be written into the project file by the next save.
    FFiles->DeleteByID(added->ID());
    throw;
  }
  // Saved at once because RunImport reads the project again right after this, and an entry not yet
  // in the project file would be lost.
  FFiles->SaveToFile(QString(), true);
}

// ---------------------------------------------------------------------------------------------
// The export

void TfrmImportExport::wpExportDestinationFileFinishButtonClick(bool &Stop) {
  // Only an empty name is refused as such, since the CSV file need not exist yet.
  if (FUi->txtExportDestinationFileName->text().isEmpty()) {
    Stop = !Refuse(sExportDestinationEmpty, FUi->txtExportDestinationFileName);
    return;
  }
  const QString name = FullName(FUi->txtExportDestinationFileName->text());
  // The export writes no database: none of the project's may become its CSV.
  if (!CheckNotProjectFile(name, nullptr, FUi->txtExportDestinationFileName)) {
    Stop = true;
    return;
  }
  FDestinationMethod = qviedmOverwrite;
  FDestinationFileName = name;
  // Clears what an earlier run left in the scratch database. Unlike the import, the export does
  // not ask about a project reload, because it neither changes the project nor reads it again.
  GetFileConv()->Clear();
  RunExport();
}

// Reads the source database from its file into the scratch project and writes it out as CSV, so
// the events of the open project are not used directly. The range is 0 to 1: position 0 stands
// during the load and 1 during the save.
void TfrmImportExport::RunExport() {
  TQvProgress *progress = FfrmProgress;
  // The log entries carry the name of the finish handler that starts this run.
  const QString location = QStringLiteral("wpExportDestinationFileFinishButtonClick");
  TQvProgressScope exportScope(progress, sProgressExport, 0, 1);
  TQvFile *conv = GetFileConv();
  const Platform::THeldFiles source([this] { return std::vector{HeldSource()}; });
  ProgressSet(progress, 0);
  {
    TQvProgressScope read(progress, sProgressLoad);
    conv->LoadFromFile(FSourceFileName);
  }
  LogAdd(LogModule, location, QStringLiteral("Fields.Count"), FFilesConv->Fields()->Count());
  ProgressSet(progress, 1);
  {
    TQvProgressScope write(progress, sProgressSave);
    conv->SaveToFileCSV(FDestinationFileName);
  }
  // Logged a second time so that the log shows whether the number of events is the same before and
  // after the save.
  LogAdd(LogModule, location, QStringLiteral("Fields.Count"), FFilesConv->Fields()->Count());
}
