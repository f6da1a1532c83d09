#pragma once
// The user's options as the main window holds them, and their reading from and writing to the
// options file. The main window owns one TMainOptions; the options dialog, the pop-ups and the
// editor read its opt fields through the window.
#include "u_DateTime.h"
#include "u_Field.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class TAppXMLFileStorage;

// The layout the options file keeps. The window puts its current layout in before a load (the
// values of keys missing from the file stay) and before a save, and applies it after a load.
struct TMainPlacement {
  int MenuPanelWidth = 185;
  bool DBVisible = false;
  bool CathegoryVisible = false;
  bool FilterPanelVisible = true;
  bool FieldDetailsVisible = false;
  int FieldDetailsHeight = 112;
  int Left = 0;
  int Top = 0;
  int Height = 0;
  int Width = 0;
  // A maximised window's bounds are not its normal ones, so they are not stored then.
  bool Maximized = false;
};

// Start-up window states as the options file names them.
enum : int { wsNotSet = 0, wsMinimized = 1, wsMaximized = 2, wsNormal = 3 };

// The values an option takes when the file does not hold it.
namespace OptionDefaults {
inline constexpr bool AutoCheckUpdate = true;
inline constexpr int AutoCheckUpdateInterval = 60;
inline constexpr int AutoCheckUpdateMinType = 600;
inline constexpr bool AutoCheckUpdateConfirmRun = false;
inline constexpr bool AutoCheckUpdateShowErrors = false;
inline constexpr int RemindTimeRelativeNumber = 30;
inline constexpr TQvFieldPeriodType RemindTimeRelativeType = qvfptMinutes;
inline constexpr int CheckFileChangeInterval = 60;
inline constexpr bool CheckFileChangeConfirmReload = true;
inline constexpr bool CheckFileChangeShowErrors = true;
inline constexpr bool CheckFileChange = true;
inline constexpr bool CheckFilterLeftOnStartUp = false;
inline constexpr bool CheckFilterTimeActiveOnStartUp = true;
inline constexpr bool OpenProjectOnStartUp = false;
inline constexpr int StartUpWindowState = wsNormal;
inline constexpr bool PlaySound = false;
inline constexpr bool CheckAddedFiles = true;
inline constexpr bool CheckAddedCathegories = true;
inline constexpr bool ShowCountInAppTitle = true;
inline constexpr bool RemoveFromTaskBarOnMinimize = false;
inline constexpr bool ShowSysTrayIcon = true;
inline constexpr bool ShowFieldDetailsOnTaskBar = true;
inline constexpr bool ShowFieldDetailsOnTheTop = false;
inline constexpr bool RegisterProjectFile = true;
inline constexpr bool CheckFileRegistrationOnStartUp = true;
inline constexpr bool ConfirmProgramExit = false;
inline constexpr bool ConfirmDBDelete = true;
inline constexpr bool ConfirmFieldDone = true;
inline constexpr bool ConfirmFieldDelete = true;
inline constexpr bool ConfirmFieldExpiredDate = true;
inline constexpr bool DebugActive = false;
inline constexpr bool LogActive = false;
} // namespace OptionDefaults

// Every field starts zero, false or empty, as the window is before its first load.
struct TMainOptions {
  bool optAutoCheckUpdate = false;
  int optAutoCheckUpdateInterval = 0; // days
  int optAutoCheckUpdateMinType = 0;  // lowest release level offered (200, 300, 500, 600)
  bool optAutoCheckUpdateConfirmRun = false;
  bool optAutoCheckUpdateShowErrors = false;
  TDateTime optAutoCheckUpdateLastRun = 0;
  int optRemindTimeRelativeNumber = 0;
  TQvFieldPeriodType optRemindTimeRelativeType = qvfptNone;
  int optCheckFileChangeInterval = 0; // seconds
  bool optCheckFileChangeConfirmReload = false;
  bool optCheckFileChangeShowErrors = false;
  bool optCheckFileChange = false;
  bool optCheckFilterLeftOnStartUp = false;
  bool optCheckFilterTimeActiveOnStartUp = false;
  QString optOpenProjectOnStartUpFileName;
  bool optOpenProjectOnStartUp = false;
  int optStartUpWindowState = wsNotSet;
  bool optPlaySound = false;
  QString optSoundFileName;
  bool optCheckAddedFiles = false;
  bool optCheckAddedCathegories = false;
  bool optShowCountInAppTitle = false;
  bool optRemoveFromTaskBarOnMinimize = false;
  bool optShowSysTrayIcon = false;
  bool optShowFieldDetailsOnTaskBar = false;
  bool optShowFieldDetailsOnTheTop = false;
  bool optRegisterProjectFile = false;
  bool optCheckFileRegistrationOnStartUp = false;
  bool optConfirmProgramExit = false;
  bool optConfirmDBDelete = false;
  bool optConfirmFieldDone = false;
  bool optConfirmFieldDelete = false;
  bool optConfirmFieldExpiredDate = false;
  // Read from the file but never written, so they keep what the user put there by hand.
  bool optDebugActive = false;
  bool optLogActive = false;
  // Not kept in the file.
  bool optAutoProgramStart = false;
  int optAutoProgramStartStartUpWindowState = wsNotSet;

  TMainPlacement Placement;

  bool FSavingOptions = false; // a save is running; a load meanwhile does nothing
  bool FOptionsLoaded = false; // the file passed the version gate, so it may be written
};

// "NotSet" 0, "Minimized" 1, "Maximized" 2, "Normal" 3, compared exactly; any other text gives
// ADefault.
int StrToWindowState(const QString &AText, int ADefault);
// The inverse; the empty text for a value outside 0 to 3.
QString WindowStateToStr(int AValue);

// Reloads the file and reads every option and the placement into AOptions. Returns false when
// nothing was read: a save is running, or the file needs a newer program (an error box says so
// and the fields keep their values). A null storage reads as an empty file. On true the window
// applies the options: the placement, MinVersionType, the tray and the file-check timer.
bool LoadOptions(TAppXMLFileStorage *AStorage, TMainOptions &AOptions);
// Writes every option and the placement to the file; nothing when no load passed the version
// gate. Raises EFOpenError when the file cannot be written over and EFCreateError when it cannot
// be made.
void SaveOptions(TAppXMLFileStorage *AStorage, TMainOptions &AOptions);

// The file-check timer's interval in milliseconds, or 0 when the timer must stay off: switched
// off in the options, or an interval under a second, which would fire on every pass of the
// event loop. Long intervals are cut to what a timer can hold.
int CheckFileChangeTimerInterval(const TMainOptions &AOptions);

// Gathers the saves that one continuous resize asks for into one. Every save writes the
// window's state at that moment, so the last one stores what all of them would have.
class TOptionsSaveScheduler : public QObject {
  Q_OBJECT
public:
  static constexpr int DefaultDelayMs = 400;

  explicit TOptionsSaveScheduler(std::function<void()> ASave, QObject *AParent = nullptr,
                                 int ADelayMs = DefaultDelayMs);
  // Saves once the requests have stopped for the delay.
  void RequestSave();
  bool SavePending() const { return FTimer.isActive(); }
  // Runs a waiting save at once, e.g. before the window goes away; nothing when none waits.
  void SaveNow();

private:
  std::function<void()> FSave;
  QTimer FTimer;
};
