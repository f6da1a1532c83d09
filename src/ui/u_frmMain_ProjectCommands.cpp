// The main window's project commands: a new project, opening one (also at start-up) with the
// file error dialog for a file that fails, saving after every change, saving under another name,
// the import and export wizard, the options dialog and the project file type's registration.
#include "u_frmMain.h"
#include "u_frmMain_p.h"

#include "Errors.h"
#include "FileDialogs.h"
#include "HeldFiles.h"
#include "MessageBox.h"
#include "TrayIcon.h"
#include "u_FileRoutines.h"
#include "u_Files.h"
#include "u_Log.h"
#include "u_frmFileError.h"
#include "u_frmImportExport.h"
#include "u_frmOptions.h"
#include "ui_frmMain.h"

#include <QScopedValueRollback>
#include <utility>

using FrmMainParts::FolderOf;
using FrmMainParts::TLockGuard;

namespace {

const QString ProjectFilter =
    QStringLiteral("Quorvan Kolibrant - Projekt (*.klp)|*.klp|Všechny soubory (*.*)|*.*");
const QString ProjectExt = QStringLiteral("klp");

} // namespace

void TfrmMain::ConnectProjectCommands() {
  ConnectCommands({{FUi->actFileNew, &TfrmMain::actFileNewExecute},
                   {FUi->actFileOpen, &TfrmMain::actFileOpenExecute},
                   {FUi->actFileSave, &TfrmMain::actFileSaveExecute},
                   {FUi->actFileSaveAs, &TfrmMain::actFileSaveAsExecute},
                   {FUi->actFileExit, &TfrmMain::actFileExitExecute},
                   {FUi->actFileImportExport, &TfrmMain::actFileImportExportExecute},
                   {FUi->actToolsOptions, &TfrmMain::actToolsOptionsExecute}});
}

// Offers the file error dialog until a file loads or the user gives up; a failed load leaves no
// project open. The file dialogs start in the folder of the file last tried, and after a start-up
// in the folder of the project it opened.
void TfrmMain::LoadProject(QString FileName, bool StartUp) {
  while (!FileName.isEmpty()) {
    if (!StartUp)
      SetDialogsInitialDir(FolderOf(FileName));
    try {
      FFiles->LoadFromFile(FileName);
      FileName.clear();
    } catch (EStreamError &e) {
      HandleLoadError(e, FileName, StartUp);
    } catch (EParserError &e) {
      HandleLoadError(e, FileName, StartUp);
    } catch (EJclSimpleXMLError &e) {
      HandleLoadError(e, FileName, StartUp);
    }
  }
  if (StartUp && !FFiles->FileName().isEmpty())
    SetDialogsInitialDir(FolderOf(FFiles->FileName()));
}

void TfrmMain::HandleLoadError(Exception &E, QString &FileName, bool StartUp) {
  TLockGuard lock(this);
  if (StartUp)
    E.SetMessage(QStringLiteral("StartUp Project Load: ") + E.Message());
  TfrmFileError dialog(this);
  dialog.SetOperation(feoOpen);
  dialog.SetError(&E);
  dialog.SetFileName(FileName);
  dialog.SetFilter(ProjectFilter);
  dialog.SetDefaultExt(ProjectExt);
  FileName = dialog.exec() == QDialog::Accepted ? dialog.FileName() : QString();
  // The project the command replaces is given up whether or not another file is tried.
  FFiles->Clear();
  FFiles->SetFileName(QString());
}

void TfrmMain::Post(bool ChangedOnly) {
  // Asked for by an event handled while the running save waits for another copy's lock: it
  // follows that save instead of cutting into it, where its check would take our own write for
  // another program's.
  if (FPosting) {
    FPostFollowing = FPostFollowing.value_or(true) && ChangedOnly;
    return;
  }
  {
    const QScopedValueRollback posting(FPosting, true);
    TLockGuard lock(this);
    bool retry = true;
    while (retry) {
      try {
        FFiles->SaveToFile(QString(), ChangedOnly);
        retry = false;
      } catch (const EStreamError &e) {
        retry = HandlePostError(e, FFiles->FileName());
      } catch (const EParserError &e) {
        retry = HandlePostError(e, FFiles->FileName());
      } catch (const EJclSimpleXMLError &e) {
        retry = HandlePostError(e, FFiles->FileName());
      }
    }
  }
  RequestRefresh();
  if (const std::optional<bool> following = std::exchange(FPostFollowing, std::nullopt))
    Post(*following);
}

bool TfrmMain::HandlePostError(const Exception &E, const QString &FileName) {
  TLockGuard lock(this);
  TfrmFileError dialog(this);
  dialog.SetOperation(feoSave);
  dialog.SetError(&E);
  dialog.SetFileName(FileName);
  return dialog.exec() == QDialog::Accepted;
}

void TfrmMain::SetDialogsInitialDir(const QString &Dir) {
  FDialogsInitialDir = Dir;
}

namespace {
Platform::TFileDialogRequest ProjectDialog(Platform::TFileDialogKind kind, const QString &title,
                                           const QString &dir) {
  Platform::TFileDialogRequest request;
  request.Kind = kind;
  request.Title = title;
  request.Filter = ProjectFilter;
  request.DefaultExt = ProjectExt;
  request.InitialDir = dir;
  request.Options.PathMustExist = true;
  request.Options.FileMustExist = kind == Platform::TFileDialogKind::Open;
  request.Options.OverwritePrompt = kind == Platform::TFileDialogKind::Save;
  request.Options.CreatePrompt = kind == Platform::TFileDialogKind::Save;
  // Every change is written to the project file at once, so it must be one we may write.
  request.Options.NoReadOnlyReturn = true;
  return request;
}

const QString DropChangesText = QStringLiteral(
    "Změny v projektu se nepodařilo uložit. Budete-li pokračovat, neuložené změny budou "
    "ztraceny.\n\r\n\rPřejete si přesto pokračovat?");
} // namespace

bool TfrmMain::SaveOrDropChanges() {
  if (!FFiles || FFiles->FileName().isEmpty() || !FFiles->AnyChanged())
    return true;
  Post(true);
  // Enter keeps the changes: the open project stays.
  return !FFiles->AnyChanged() || Platform::ConfirmDefaultNo(DropChangesText);
}

void TfrmMain::actFileNewExecute() {
  TLockGuard lock(this);
  const auto choice = Platform::ExecuteFileDialog(ProjectDialog(
      Platform::TFileDialogKind::Save, QStringLiteral("Nový projekt"), FDialogsInitialDir));
  if (!choice)
    return;
  // Asked while the project still holds its databases: once it is cleared, none of them would
  // be held, and the new project file would be written over the one chosen.
  const QString refusal = Platform::HeldFileRefusal(choice->FileName, FFiles.get());
  if (!refusal.isEmpty()) {
    Platform::ShowError(refusal);
    return;
  }
  if (!SaveOrDropChanges())
    return;
  FFiles->Clear();
  FFiles->SetFileName(choice->FileName);
  SetDialogsInitialDir(FolderOf(choice->FileName));
  // A write given up at its file error dialog leaves the project in memory only, and the dialog
  // told the user why: nothing may then say that the file was created.
  Post(true);
  if (FFiles->Changed())
    return;
  if (Platform::MessageBox(
          QStringLiteral("Soubor s projektem byl úspěšně vytvořen. Projekt obsahuje několik "
                         "databázových souborů, v nichž jsou uloženy jednotlivé události. "
                         "Přejete si do projektu přidat nový prázdný databázový soubor?\n\r\n\r"
                         "Tip: Více možností naleznete v menu Databáze."),
          Platform::TMsgIcon::Information,
          Platform::TMsgButtons::YesNo) == Platform::TMsgResult::Yes)
    actDBCreateExecute();
}

void TfrmMain::actFileOpenExecute() {
  {
    TLockGuard lock(this);
    const bool wasVisible = trayMain->ApplicationVisible();
    const auto choice = Platform::ExecuteFileDialog(ProjectDialog(
        Platform::TFileDialogKind::Open, QStringLiteral("Otevřít projekt"), FDialogsInitialDir));
    if (choice && SaveOrDropChanges()) {
      LoadProject(choice->FileName, false);
      Refresh();
    }
    if (trayMain->ApplicationVisible() != wasVisible)
      trayMain->SetApplicationVisible(wasVisible);
  }
}

void TfrmMain::actFileSaveExecute() {
  // The save may ask about a file another program changed; the timers must not reload the
  // project under it while the question is open. Where it put our changes onto another
  // program's version, the list shows what the files now hold.
  const std::uint64_t loads = FFiles->LoadCount();
  {
    TLockGuard lock(this);
    FFiles->SaveToFile(QString(), false);
  }
  if (FFiles->LoadCount() != loads)
    RequestRefresh();
}

void TfrmMain::actFileSaveAsExecute() {
  {
    TLockGuard lock(this);
    const auto choice = Platform::ExecuteFileDialog(
        ProjectDialog(Platform::TFileDialogKind::Save, QStringLiteral("Uložit projekt jako"),
                      FDialogsInitialDir));
    if (!choice)
      return;
    try {
      FFiles->SaveToFile(choice->FileName, true);
    } catch (const EHeldFileError &e) {
      Platform::ShowError(e.Message());
      return;
    }
    // Only a name that took: a save that failed leaves the dialogs where they were.
    SetDialogsInitialDir(FolderOf(choice->FileName));
    Post(true);
  }
}

void TfrmMain::actFileExitExecute() {
  close();
}

// The check at start-up is a courtesy: a desktop whose folders cannot be written must not keep
// the program from starting, so a failure is only logged.
void TfrmMain::RenewFileRegistration() {
  try {
    RegisterFileType(ProjectExt, true);
  } catch (const Exception &e) {
    LogAdd(QStringLiteral("frmMain"), QStringLiteral("StartUp"),
           QStringLiteral("File type registration failed: ") + e.Message());
  }
}

void TfrmMain::actToolsOptionsExecute() {
  {
    TLockGuard lock(this);
    // Also after Cancel the file is read again: values the dialog stored before a failure must
    // not outlive it. Confirmed options that could not be written stay for the run, as after any
    // failed save: the file still holds the old ones, and its old layout would move the window
    // back and so ask for another save, which would fail and be reported once more.
    bool reread = true;
    {
      TfrmOptions dialog(FOptions, FTitle, this);
      if (dialog.exec() == QDialog::Accepted)
        reread = SaveOptions(true);
    }
    if (reread)
      LoadOptions();
    else
      ApplyOptions();
  }
  Refresh();
}

// The wizard writes files and may re-read the project itself, so nothing is saved here. A
// re-read project holds events no refresh has judged yet, and the refresh timer may have stopped
// with nothing ahead: after a re-read a refresh is asked for, so they are listed and remind now.
void TfrmMain::actFileImportExportExecute() {
  const std::uint64_t loads = FFiles->LoadCount();
  {
    TLockGuard lock(this);
    TfrmImportExport wizard(this);
    wizard.SetFiles(FFiles.get());
    wizard.SetOnBeforeProjectReload([this] { return SaveOrDropChanges(); });
    wizard.exec();
  }
  if (FFiles->LoadCount() != loads)
    RequestRefresh();
}
