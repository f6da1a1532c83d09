// The main window's database and category commands: databases join and leave the project, are
// created, saved and saved under another name; the check lists' ticks are set all at once.
#include "u_frmMain.h"
#include "u_frmMain_p.h"

#include "Errors.h"
#include "FileDialogs.h"
#include "HeldFiles.h"
#include "MessageBox.h"
#include "u_Files.h"
#include "u_ProjectFileGuard.h"
#include "ui_frmMain.h"

#include <QFileInfo>

using FrmMainParts::FolderOf;
using FrmMainParts::TLockGuard;

namespace {

const QString DatabaseFilter =
    QStringLiteral("Quorvan Kolibrant - Databáze (*.kld)|*.kld|Všechny soubory (*.*)|*.*");
const QString DatabaseExt = QStringLiteral("kld");
const QString ReadOnlyNotCreatedText = QStringLiteral(
    "Databázový soubor (%1) se nepodařilo vytvořit, proto nebyl do projektu přidán. Databáze "
    "určená jen pro čtení musí mít svůj soubor na disku.\n\r\n\r%2");

Platform::TFileDialogRequest DatabaseDialog(Platform::TFileDialogKind kind, const QString &title,
                                            const QString &dir, bool showReadOnly) {
  Platform::TFileDialogRequest request;
  request.Kind = kind;
  request.Title = title;
  request.Filter = DatabaseFilter;
  request.DefaultExt = DatabaseExt;
  request.InitialDir = dir;
  request.Options.PathMustExist = true;
  request.Options.FileMustExist = kind == Platform::TFileDialogKind::Open;
  request.Options.OverwritePrompt = kind == Platform::TFileDialogKind::Save;
  request.Options.CreatePrompt = kind == Platform::TFileDialogKind::Save;
  request.Options.ShowReadOnlyBox = showReadOnly;
  request.Options.NoReadOnlyReturn = kind == Platform::TFileDialogKind::Save;
  return request;
}

// Two entries for one file would each write their own copy of its events over the other's, so
// a file joins the project once; and the project file holds no database.
bool RefuseFileInProject(const TQvFiles &files, const QString &fileName, const TQvFile *except) {
  const QString refusal = ProjectFileRefusal(files, fileName, except);
  if (refusal.isEmpty())
    return false;
  Platform::ShowError(refusal);
  return true;
}

} // namespace

void TfrmMain::ConnectDBCommands() {
  ConnectCommands({{FUi->actDBCreate, &TfrmMain::actDBCreateExecute},
                   {FUi->actDBAdd, &TfrmMain::actDBAddExecute},
                   {FUi->actDBSave, &TfrmMain::actDBSaveExecute},
                   {FUi->actDBSaveAs, &TfrmMain::actDBSaveAsExecute},
                   {FUi->actDBDelete, &TfrmMain::actDBDeleteExecute},
                   {FUi->actDBDeleteAll, &TfrmMain::actDBDeleteAllExecute},
                   {FUi->actDBSelectAll, &TfrmMain::actDBSelectAllExecute},
                   {FUi->actDBUnselectAll, &TfrmMain::actDBUnselectAllExecute},
                   {FUi->actCathegoriesSelectAll, &TfrmMain::actCathegoriesSelectAllExecute},
                   {FUi->actCathegoriesUnselectAll, &TfrmMain::actCathegoriesUnselectAllExecute}});
}

// The database is kept where the system puts its file, so the project stores the path that leads
// there, whatever links and ".." the name was typed with.
bool TfrmMain::AddDatabase(const QString &TypedName, bool ReadOnly, bool Load) {
  const QString FileName = Platform::ResolvedFileName(TypedName);
  SetDialogsInitialDir(FolderOf(FileName));
  if (RefuseFileInProject(*FFiles, TypedName, nullptr))
    return false;
  TQvFile *file = FFiles->Add();
  file->SetFileName(FileName);
  if (!Load && !ReadOnly)
    return CreateDatabaseFile(file);
  // A read-only database is never written. One created without a file would make the project
  // fail to open next time, so its empty file is made once, before the flag is set; where that
  // fails, the entry goes again.
  if (!Load && ReadOnly && !QFileInfo::exists(FileName)) {
    try {
      file->SaveToFile(FileName, false);
    } catch (const Exception &e) {
      FFiles->Delete(FFiles->Count() - 1);
      Platform::ShowError(ReadOnlyNotCreatedText.arg(FileName, e.Message()));
      return false;
    }
  }
  file->SetReadOnly(ReadOnly);
  if (!Load)
    return true;
  try {
    file->LoadFromFile(FileName);
  } catch (const Exception &e) {
    // Kept without its events, the entry would write an empty database over the file.
    FFiles->Delete(FFiles->Count() - 1);
    Platform::ShowError(e.Message());
    return false;
  }
  return true;
}

// The new database's file is made before the project file names it: a file that cannot be made
// is offered again, and given up, its entry leaves the project, which would otherwise name a file
// that is not there and fail to open next time.
bool TfrmMain::CreateDatabaseFile(TQvFile *File) {
  while (true) {
    try {
      File->SaveToFile(QString(), false);
      return true;
    } catch (const EStreamError &e) {
      if (!HandlePostError(e, File->FileName())) {
        FFiles->DeleteByID(File->ID());
        return false;
      }
    }
  }
}

void TfrmMain::actDBCreateExecute() {
  {
    TLockGuard lock(this);
    FFilesSaveShowsReadOnly = true;
    const auto choice = Platform::ExecuteFileDialog(
        DatabaseDialog(Platform::TFileDialogKind::Save, QStringLiteral("Nový databázový soubor"),
                       FDialogsInitialDir, true));
    if (choice)
      AddDatabase(choice->FileName, choice->ReadOnly, false);
  }
  Post(true);
}

void TfrmMain::actDBAddExecute() {
  {
    TLockGuard lock(this);
    const auto choice = Platform::ExecuteFileDialog(
        DatabaseDialog(Platform::TFileDialogKind::Open, QStringLiteral("Otevřít databázový soubor"),
                       FDialogsInitialDir, true));
    if (choice)
      AddDatabase(choice->FileName, choice->ReadOnly, true);
  }
  Post(true);
}

void TfrmMain::actDBSaveExecute() {
  {
    TLockGuard lock(this);
    for (int i = std::min(FUi->lstFiles->count(), FFiles->Count()) - 1; i >= 0; --i)
      if (FUi->lstFiles->item(i)->isSelected())
        FFiles->GetItem(i)->SaveToFile(QString(), false);
  }
  Post(true);
}

void TfrmMain::actDBSaveAsExecute() {
  {
    TLockGuard lock(this);
    if (GetListBoxSelectedCount(FUi->lstFiles) != 1) {
      Platform::ShowError(QStringLiteral(
          "Pro uložení souboru pod jiným názvem je třeba mít vybrán právě jeden soubor."));
      return;
    }
    const int index = FUi->lstFiles->row(FUi->lstFiles->selectedItems().constFirst());
    if (index < 0 || index >= FFiles->Count())
      return;
    TQvFile *file = FFiles->GetItem(index);
    Platform::TFileDialogRequest request = DatabaseDialog(
        Platform::TFileDialogKind::Save, QStringLiteral("Uložit databázový soubor jako"),
        FDialogsInitialDir, FFilesSaveShowsReadOnly);
    request.FileName = file->FileName();
    const auto choice = Platform::ExecuteFileDialog(request);
    if (choice) {
      SetDialogsInitialDir(FolderOf(choice->FileName));
      if (RefuseFileInProject(*FFiles, choice->FileName, file))
        return;
      file->SaveToFile(choice->FileName, true);
    }
  }
  Post(true);
}

void TfrmMain::actDBDeleteExecute() {
  if (FOptions.optConfirmDBDelete &&
      !Platform::Confirm(QStringLiteral(
          "Vybraná databáze bude odebrána z projektu (na disku zůstane zachována).")))
    return;
  for (int i = std::min(FUi->lstFiles->count(), FFiles->Count()) - 1; i >= 0; --i)
    if (FUi->lstFiles->item(i)->isSelected())
      FFiles->Delete(i);
  Post(true);
}

void TfrmMain::actDBDeleteAllExecute() {
  if (FOptions.optConfirmDBDelete &&
      !Platform::Confirm(QStringLiteral(
          "Všechny databáze budou odebrány z projektu (na disku zůstanou zachovány).")))
    return;
  FFiles->Clear();
  Post(true);
}

namespace {
void CheckAll(QListWidget *list, bool checked) {
  for (int i = 0; i < list->count(); ++i)
    list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}
} // namespace

void TfrmMain::actDBSelectAllExecute() {
  CheckAll(FUi->lstFiles, true);
  Post(true);
}

void TfrmMain::actDBUnselectAllExecute() {
  CheckAll(FUi->lstFiles, false);
  Post(true);
}

void TfrmMain::actCathegoriesSelectAllExecute() {
  CheckAll(FUi->lstCathegories, true);
  RequestRefresh();
}

void TfrmMain::actCathegoriesUnselectAllExecute() {
  CheckAll(FUi->lstCathegories, false);
  RequestRefresh();
}
