// The main window's view commands and layout: which panels show, the window's place and the
// panels' sizes, stored in the options file as they change, and the options applied to the
// window.
#include "u_frmMain.h"
#include "u_frmMain_p.h"

#include "TrayIcon.h"
#include "u_AppStorage.h"
#include "u_DMShared.h"
#include "u_Log.h"
#include "u_WebRoutines.h"
#include "ui_frmMain.h"

#include <QTimer>

using FrmMainParts::InstallEventHook;

void TfrmMain::ConnectViewCommands() {
  ConnectCommands({{FUi->actViewDB, &TfrmMain::actViewDBExecute},
                   {FUi->actViewCathegory, &TfrmMain::actViewCathegoryExecute},
                   {FUi->actViewFilterPanel, &TfrmMain::actViewFilterPanelExecute},
                   {FUi->actViewFieldDetails, &TfrmMain::actViewFieldDetailsExecute},
                   {FUi->actViewShowMainWindow, &TfrmMain::actViewShowMainWindowExecute},
                   {FUi->actViewHideMainWindow, &TfrmMain::actViewHideMainWindowExecute}});
  InstallEventHook(FUi->pnlDetail, QEvent::Resize, [this](QEvent *) { pnlDetailResize(); });
  InstallEventHook(FUi->pnlMenu, QEvent::Resize, [this](QEvent *) { pnlMenuResize(); });
}

// The action has already turned its check mark over; the options file keeps it at once, and
// the controls follow it.
void TfrmMain::ViewPanelExecute() {
  SaveOptions(false);
  UpdateControls();
}

void TfrmMain::actViewDBExecute() {
  ViewPanelExecute();
}

void TfrmMain::actViewCathegoryExecute() {
  ViewPanelExecute();
}

void TfrmMain::actViewFilterPanelExecute() {
  ViewPanelExecute();
}

void TfrmMain::actViewFieldDetailsExecute() {
  ViewPanelExecute();
}

void TfrmMain::actViewShowMainWindowExecute() {
  trayMain->ShowApplication();
}

void TfrmMain::actViewHideMainWindowExecute() {
  trayMain->HideApplication();
}

// Layout changes are stored as they happen; resizes come in bursts while an edge or a splitter
// is dragged, and the scheduler writes the file once the burst is over.
void TfrmMain::FormResize() {
  if (FOptionsSaver && isVisible())
    FOptionsSaver->RequestSave();
}

// A panel's size is taken while it is shown: hidden, it has none, and the stored one stays.
void TfrmMain::pnlDetailResize() {
  if (FUi->pnlDetail->isVisible())
    FOptions.Placement.FieldDetailsHeight = FUi->pnlDetail->height();
  FormResize();
}

void TfrmMain::pnlMenuResize() {
  if (FUi->pnlMenu->isVisible())
    FOptions.Placement.MenuPanelWidth = FUi->pnlMenu->width();
  FormResize();
}

// ---------------------------------------------------------------------------------------------
// Options and layout

void TfrmMain::StorePlacement() {
  TMainPlacement &p = FOptions.Placement;
  // A hidden panel has no size of its own: it keeps the one it had when last shown.
  if (FUi->pnlMenu->isVisible())
    p.MenuPanelWidth = FUi->pnlMenu->width();
  p.DBVisible = FUi->actViewDB->isChecked();
  p.CathegoryVisible = FUi->actViewCathegory->isChecked();
  p.FilterPanelVisible = FUi->actViewFilterPanel->isChecked();
  p.FieldDetailsVisible = FUi->actViewFieldDetails->isChecked();
  if (FUi->pnlDetail->isVisible())
    p.FieldDetailsHeight = FUi->pnlDetail->height();
  const QRect bounds = normalGeometry().isValid() ? normalGeometry() : geometry();
  p.Left = bounds.left();
  p.Top = bounds.top();
  p.Height = bounds.height();
  p.Width = bounds.width();
  p.Maximized = isMaximized();
}

void TfrmMain::ApplyPlacement() {
  const TMainPlacement &p = FOptions.Placement;
  const QSignalBlocker b1(FUi->actViewDB), b2(FUi->actViewCathegory), b3(FUi->actViewFilterPanel),
      b4(FUi->actViewFieldDetails);
  FUi->actViewDB->setChecked(p.DBVisible);
  FUi->actViewCathegory->setChecked(p.CathegoryVisible);
  FUi->actViewFilterPanel->setChecked(p.FilterPanelVisible);
  FUi->actViewFieldDetails->setChecked(p.FieldDetailsVisible);
  QList<int> sizes = FUi->spMain->sizes();
  if (sizes.size() == 2 && p.MenuPanelWidth > 0) {
    const int total = sizes[0] + sizes[1];
    FUi->spMain->setSizes({p.MenuPanelWidth, std::max(1, total - p.MenuPanelWidth)});
  }
  sizes = FUi->spDetail->sizes();
  if (sizes.size() == 2 && p.FieldDetailsHeight > 0) {
    const int total = sizes[0] + sizes[1];
    FUi->spDetail->setSizes({std::max(1, total - p.FieldDetailsHeight), p.FieldDetailsHeight});
  }
  if (p.Width > 0 && p.Height > 0)
    setGeometry(p.Left, p.Top, p.Width, p.Height);
}

// The first read lays the window out as stored. A later one, after the options dialog, finds the
// window as the user has it, moved (which stores nothing) or resized a moment ago (stored a
// little later), and keeps it so.
bool TfrmMain::LoadOptions() {
  StorePlacement();
  const TMainPlacement current = FOptions.Placement;
  const bool laidOut = FOptions.FOptionsLoaded;
  TAppXMLFileStorage *storage = DMShared ? DMShared->AppOptions() : nullptr;
  if (!::LoadOptions(storage, FOptions))
    return false;
  if (laidOut)
    FOptions.Placement = current;
  else
    ApplyPlacement();
  ApplyOptions();
  return true;
}

void TfrmMain::ApplyOptions() {
  trayMain->SetActive(FOptions.optShowSysTrayIcon && !FStartingUp);
  trayMain->SetAutoHide(FOptions.optRemoveFromTaskBarOnMinimize);
  if (FOptions.optRemoveFromTaskBarOnMinimize && isMinimized() && trayMain->CanHide()) {
    trayMain->HideApplication();
    setWindowState(Qt::WindowNoState);
  } else if (!trayMain->ApplicationVisible()) {
    // A program hidden in the tray comes back, so switching the tray icon off never loses it.
    trayMain->ShowApplication();
  }
  MinVersionType = FOptions.optAutoCheckUpdateMinType;
  const int interval = CheckFileChangeTimerInterval(FOptions);
  if (interval > 0)
    tmrCheckFileChange->start(interval);
  else
    tmrCheckFileChange->stop();
  UpdateControls();
}

// A file that cannot be written must never stop what the save came with (the start-up after an
// update check, a panel command, the options dialog, closing): the failure is reported, and the
// run goes on with the options it holds in memory. The failure is known before its report
// opens, so the layout saves that come while the report is open go to the log.
bool TfrmMain::SaveOptions(bool FromDialog) {
  Q_UNUSED(FromDialog);
  return RunReported([this] {
    try {
      WriteOptions();
    } catch (...) {
      FOptionsSaveFailed = true;
      throw;
    }
    FOptionsSaveFailed = false;
  });
}

void TfrmMain::WriteOptions() {
  StorePlacement();
  ::SaveOptions(DMShared ? DMShared->AppOptions() : nullptr, FOptions);
}

// Layout saves follow what the user does, and also what a command did to the window right after
// its own save: once a save has failed they go to the log until one succeeds, as the user has
// been told already and a report for each of them would only say it again.
void TfrmMain::SaveLayout() {
  if (!FOptionsSaveFailed) {
    SaveOptions(false);
    return;
  }
  try {
    WriteOptions();
    FOptionsSaveFailed = false;
  } catch (const std::exception &e) {
    LogAdd(QStringLiteral("frmMain"), QStringLiteral("SaveLayout"), QString::fromUtf8(e.what()));
  }
}

void TfrmMain::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  RequestRefresh();
}

void TfrmMain::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange)
    return;
  // Minimising hides the program into the tray when the options ask for it.
  if (isMinimized() && trayMain->AutoHide() && trayMain->CanHide())
    QTimer::singleShot(0, this, [this] {
      setWindowState(windowState() & ~Qt::WindowMinimized);
      trayMain->HideApplication();
    });
  else if (FOptionsSaver)
    FOptionsSaver->RequestSave();
}

void TfrmMain::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}
