#include "u_Options.h"

#include "MessageBox.h"
#include "u_AppStorage.h"
#include "u_FieldXml.h"
#include "u_QvFileLib.h"
#include "u_StringRoutines.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace {

const QStringList &WindowStateWords() {
  static const QStringList words{QStringLiteral("NotSet"), QStringLiteral("Minimized"),
                                 QStringLiteral("Maximized"), QStringLiteral("Normal")};
  return words;
}

const char *const MinVersion = "3.0";
const char *const DefaultGeneratorVersion = "3.0.0.51";
// Files written by this version or older kept a layout that is dropped at the next save.
const char *const LastOldLayoutVersion = "3.0.0.50";

const QStringList &LegacyKeys() {
  static const QStringList keys{
      QStringLiteral("CheckUpdate\\RunWithoutConfirmation"),
      QStringLiteral("CheckUpdate\\DoNotShowErrors"), QStringLiteral("CheckFileChange\\AutoReload"),
      QStringLiteral("CheckFileChange\\IgnoreErrors"), QStringLiteral("StartUp\\Minimalize")};
  return keys;
}

// An option whose older program versions kept the opposite under another key: the successor
// wins, the inverted legacy value stands in for it, and the default applies without either.
bool ReadWithLegacy(const TAppXMLFileStorage &AStorage, const QString &ALegacy, const QString &AKey,
                    bool ADefault) {
  const bool value = !AStorage.ReadBoolean(ALegacy, !ADefault);
  return AStorage.ReadBoolean(AKey, value);
}

struct TFlagScope {
  explicit TFlagScope(bool &AFlag) : FFlag(AFlag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope &) = delete;
  TFlagScope &operator=(const TFlagScope &) = delete;
  bool &FFlag;
};

bool VersionGatePasses(const TAppXMLFileStorage &AStorage) {
  const QString required =
      AStorage.ReadString(QStringLiteral("MinVersion"), QString::fromLatin1(MinVersion));
  if (CompareWithAppVersion(required) >= 0)
    return true;
  QString text = QStringLiteral("Soubor s nastavením vyžaduje novější verzi programu (%MinVersion% "
                                "a výše). Nastavení nebylo ze souboru načteno.");
  Platform::ShowError(text.replace(QStringLiteral("%MinVersion%"), required));
  return false;
}

void ReadCheckUpdate(const TAppXMLFileStorage &S, TMainOptions &O) {
  namespace D = OptionDefaults;
  O.optAutoCheckUpdate =
      S.ReadBoolean(QStringLiteral("CheckUpdate\\AutoCheckEnabled"), D::AutoCheckUpdate);
  O.optAutoCheckUpdateInterval =
      S.ReadInteger(QStringLiteral("CheckUpdate\\AutoCheckInterval"), D::AutoCheckUpdateInterval);
  O.optAutoCheckUpdateMinType =
      S.ReadInteger(QStringLiteral("CheckUpdate\\MinType"), D::AutoCheckUpdateMinType);
  O.optAutoCheckUpdateConfirmRun =
      ReadWithLegacy(S, QStringLiteral("CheckUpdate\\RunWithoutConfirmation"),
                     QStringLiteral("CheckUpdate\\ConfirmRun"), D::AutoCheckUpdateConfirmRun);
  O.optAutoCheckUpdateShowErrors =
      ReadWithLegacy(S, QStringLiteral("CheckUpdate\\DoNotShowErrors"),
                     QStringLiteral("CheckUpdate\\ShowErrors"), D::AutoCheckUpdateShowErrors);
  const TDateTime now = DateTime::Now();
  O.optAutoCheckUpdateLastRun = S.ReadDateTime(QStringLiteral("CheckUpdate\\LastRun"), now);
}

void ReadBehaviour(const TAppXMLFileStorage &S, TMainOptions &O) {
  namespace D = OptionDefaults;
  O.optRemindTimeRelativeNumber = S.ReadInteger(
      QStringLiteral("DefaultValues\\RemindTimeRelativeNumber"), D::RemindTimeRelativeNumber);
  O.optRemindTimeRelativeType =
      FieldXml::LoadPeriodType(S.ReadString(QStringLiteral("DefaultValues\\RemindTimeRelativeType"),
                                            FieldXml::SavePeriodType(D::RemindTimeRelativeType)),
                               qvfptNone);
  O.optCheckFileChangeInterval =
      S.ReadInteger(QStringLiteral("CheckFileChange\\Interval"), D::CheckFileChangeInterval);
  O.optCheckFileChangeConfirmReload = ReadWithLegacy(
      S, QStringLiteral("CheckFileChange\\AutoReload"),
      QStringLiteral("CheckFileChange\\ConfirmReload"), D::CheckFileChangeConfirmReload);
  O.optCheckFileChangeShowErrors =
      ReadWithLegacy(S, QStringLiteral("CheckFileChange\\IgnoreErrors"),
                     QStringLiteral("CheckFileChange\\ShowErrors"), D::CheckFileChangeShowErrors);
  O.optCheckFileChange =
      S.ReadBoolean(QStringLiteral("CheckFileChange\\Enabled"), D::CheckFileChange);
  O.optCheckFilterLeftOnStartUp =
      S.ReadBoolean(QStringLiteral("StartUp\\CheckFilterLeft"), D::CheckFilterLeftOnStartUp);
  O.optCheckFilterTimeActiveOnStartUp =
      S.ReadBoolean(QStringLiteral("StartUp\\CheckFilterTime"), D::CheckFilterTimeActiveOnStartUp);
  O.optOpenProjectOnStartUpFileName =
      S.ReadString(QStringLiteral("StartUp\\OpenProjectFileName"), QString());
  O.optOpenProjectOnStartUp =
      S.ReadBoolean(QStringLiteral("StartUp\\OpenProjectEnabled"), D::OpenProjectOnStartUp);
  O.optStartUpWindowState = StrToWindowState(
      S.ReadString(QStringLiteral("StartUp\\WindowState"), QString()), D::StartUpWindowState);
  O.optPlaySound = S.ReadBoolean(QStringLiteral("Sounds\\Enabled"), D::PlaySound);
  O.optSoundFileName = S.ReadString(QStringLiteral("Sounds\\FileName"), QString());
  O.optCheckAddedFiles =
      S.ReadBoolean(QStringLiteral("Behaviour\\CheckAddedFiles"), D::CheckAddedFiles);
  O.optCheckAddedCathegories =
      S.ReadBoolean(QStringLiteral("Behaviour\\CheckAddedCathegories"), D::CheckAddedCathegories);
  O.optShowCountInAppTitle =
      S.ReadBoolean(QStringLiteral("Behaviour\\ShowCountInAppTitle"), D::ShowCountInAppTitle);
  O.optRemoveFromTaskBarOnMinimize = S.ReadBoolean(
      QStringLiteral("Behaviour\\RemoveFromTaskBarOnMinimize"), D::RemoveFromTaskBarOnMinimize);
  O.optShowSysTrayIcon =
      S.ReadBoolean(QStringLiteral("Behaviour\\ShowSysTrayIcon"), D::ShowSysTrayIcon);
  O.optShowFieldDetailsOnTaskBar = S.ReadBoolean(
      QStringLiteral("Behaviour\\ShowFieldDetailsOnTaskBar"), D::ShowFieldDetailsOnTaskBar);
  O.optShowFieldDetailsOnTheTop = S.ReadBoolean(
      QStringLiteral("Behaviour\\ShowFieldDetailsOnTheTop"), D::ShowFieldDetailsOnTheTop);
  O.optRegisterProjectFile = S.ReadBoolean(QStringLiteral("SystemIntegration\\RegisterProjectFile"),
                                           D::RegisterProjectFile);
  O.optCheckFileRegistrationOnStartUp =
      S.ReadBoolean(QStringLiteral("SystemIntegration\\CheckFileRegistrationOnStartUp"),
                    D::CheckFileRegistrationOnStartUp);
}

void ReadPlacement(const TAppXMLFileStorage &S, TMainPlacement &P) {
  P.MenuPanelWidth =
      S.ReadInteger(QStringLiteral("Placement\\MainForm\\MenuPanel\\Width"), P.MenuPanelWidth);
  P.DBVisible = S.ReadBoolean(QStringLiteral("Placement\\MainForm\\DB\\Visible"), P.DBVisible);
  P.CathegoryVisible =
      S.ReadBoolean(QStringLiteral("Placement\\MainForm\\Cathegory\\Visible"), P.CathegoryVisible);
  P.FilterPanelVisible = S.ReadBoolean(QStringLiteral("Placement\\MainForm\\FilterPanel\\Visible"),
                                       P.FilterPanelVisible);
  P.FieldDetailsVisible = S.ReadBoolean(
      QStringLiteral("Placement\\MainForm\\FieldDetails\\Visible"), P.FieldDetailsVisible);
  P.FieldDetailsHeight = S.ReadInteger(QStringLiteral("Placement\\MainForm\\FieldDetails\\Height"),
                                       P.FieldDetailsHeight);
  P.Left = S.ReadInteger(QStringLiteral("Placement\\MainForm\\Left"), P.Left);
  P.Top = S.ReadInteger(QStringLiteral("Placement\\MainForm\\Top"), P.Top);
  P.Height = S.ReadInteger(QStringLiteral("Placement\\MainForm\\Height"), P.Height);
  P.Width = S.ReadInteger(QStringLiteral("Placement\\MainForm\\Width"), P.Width);
}

void ReadConfirmations(const TAppXMLFileStorage &S, TMainOptions &O) {
  namespace D = OptionDefaults;
  O.optConfirmProgramExit =
      S.ReadBoolean(QStringLiteral("Confirmation\\Program\\Exit"), D::ConfirmProgramExit);
  O.optConfirmDBDelete =
      S.ReadBoolean(QStringLiteral("Confirmation\\DB\\Delete"), D::ConfirmDBDelete);
  O.optConfirmFieldDone =
      S.ReadBoolean(QStringLiteral("Confirmation\\Field\\Done"), D::ConfirmFieldDone);
  O.optConfirmFieldDelete =
      S.ReadBoolean(QStringLiteral("Confirmation\\Field\\Delete"), D::ConfirmFieldDelete);
  O.optConfirmFieldExpiredDate =
      S.ReadBoolean(QStringLiteral("Confirmation\\Field\\ExpiredDate"), D::ConfirmFieldExpiredDate);
  O.optDebugActive = S.ReadBoolean(QStringLiteral("Debug\\DebugActive"), D::DebugActive);
  O.optLogActive = S.ReadBoolean(QStringLiteral("Debug\\LogActive"), D::LogActive);
}

void WriteBehaviour(TAppXMLFileStorage &S, const TMainOptions &O) {
  S.WriteBoolean(QStringLiteral("CheckUpdate\\AutoCheckEnabled"), O.optAutoCheckUpdate);
  S.WriteInteger(QStringLiteral("CheckUpdate\\AutoCheckInterval"), O.optAutoCheckUpdateInterval);
  S.WriteInteger(QStringLiteral("CheckUpdate\\MinType"), O.optAutoCheckUpdateMinType);
  S.WriteBoolean(QStringLiteral("CheckUpdate\\ConfirmRun"), O.optAutoCheckUpdateConfirmRun);
  S.WriteBoolean(QStringLiteral("CheckUpdate\\ShowErrors"), O.optAutoCheckUpdateShowErrors);
  S.WriteDateTime(QStringLiteral("CheckUpdate\\LastRun"), O.optAutoCheckUpdateLastRun);
  S.WriteInteger(QStringLiteral("DefaultValues\\RemindTimeRelativeNumber"),
                 O.optRemindTimeRelativeNumber);
  S.WriteString(QStringLiteral("DefaultValues\\RemindTimeRelativeType"),
                FieldXml::SavePeriodType(O.optRemindTimeRelativeType));
  S.WriteInteger(QStringLiteral("CheckFileChange\\Interval"), O.optCheckFileChangeInterval);
  S.WriteBoolean(QStringLiteral("CheckFileChange\\ConfirmReload"),
                 O.optCheckFileChangeConfirmReload);
  S.WriteBoolean(QStringLiteral("CheckFileChange\\ShowErrors"), O.optCheckFileChangeShowErrors);
  S.WriteBoolean(QStringLiteral("CheckFileChange\\Enabled"), O.optCheckFileChange);
  S.WriteBoolean(QStringLiteral("StartUp\\CheckFilterLeft"), O.optCheckFilterLeftOnStartUp);
  S.WriteBoolean(QStringLiteral("StartUp\\CheckFilterTime"), O.optCheckFilterTimeActiveOnStartUp);
  S.WriteString(QStringLiteral("StartUp\\OpenProjectFileName"), O.optOpenProjectOnStartUpFileName);
  S.WriteBoolean(QStringLiteral("StartUp\\OpenProjectEnabled"), O.optOpenProjectOnStartUp);
  S.WriteString(QStringLiteral("StartUp\\WindowState"), WindowStateToStr(O.optStartUpWindowState));
  S.WriteBoolean(QStringLiteral("Sounds\\Enabled"), O.optPlaySound);
  S.WriteString(QStringLiteral("Sounds\\FileName"), O.optSoundFileName);
  S.WriteBoolean(QStringLiteral("Behaviour\\CheckAddedFiles"), O.optCheckAddedFiles);
  S.WriteBoolean(QStringLiteral("Behaviour\\CheckAddedCathegories"), O.optCheckAddedCathegories);
  S.WriteBoolean(QStringLiteral("Behaviour\\ShowCountInAppTitle"), O.optShowCountInAppTitle);
  S.WriteBoolean(QStringLiteral("Behaviour\\RemoveFromTaskBarOnMinimize"),
                 O.optRemoveFromTaskBarOnMinimize);
  S.WriteBoolean(QStringLiteral("Behaviour\\ShowSysTrayIcon"), O.optShowSysTrayIcon);
  S.WriteBoolean(QStringLiteral("Behaviour\\ShowFieldDetailsOnTaskBar"),
                 O.optShowFieldDetailsOnTaskBar);
  S.WriteBoolean(QStringLiteral("Behaviour\\ShowFieldDetailsOnTheTop"),
                 O.optShowFieldDetailsOnTheTop);
  S.WriteBoolean(QStringLiteral("SystemIntegration\\RegisterProjectFile"),
                 O.optRegisterProjectFile);
  S.WriteBoolean(QStringLiteral("SystemIntegration\\CheckFileRegistrationOnStartUp"),
                 O.optCheckFileRegistrationOnStartUp);
}

void WritePlacement(TAppXMLFileStorage &S, const TMainPlacement &P) {
  S.WriteInteger(QStringLiteral("Placement\\MainForm\\MenuPanel\\Width"), P.MenuPanelWidth);
  S.WriteBoolean(QStringLiteral("Placement\\MainForm\\DB\\Visible"), P.DBVisible);
  S.WriteBoolean(QStringLiteral("Placement\\MainForm\\Cathegory\\Visible"), P.CathegoryVisible);
  S.WriteBoolean(QStringLiteral("Placement\\MainForm\\FilterPanel\\Visible"), P.FilterPanelVisible);
  S.WriteBoolean(QStringLiteral("Placement\\MainForm\\FieldDetails\\Visible"),
                 P.FieldDetailsVisible);
  S.WriteInteger(QStringLiteral("Placement\\MainForm\\FieldDetails\\Height"), P.FieldDetailsHeight);
  if (P.Maximized)
    return;
  S.WriteInteger(QStringLiteral("Placement\\MainForm\\Left"), P.Left);
  S.WriteInteger(QStringLiteral("Placement\\MainForm\\Top"), P.Top);
  S.WriteInteger(QStringLiteral("Placement\\MainForm\\Height"), P.Height);
  S.WriteInteger(QStringLiteral("Placement\\MainForm\\Width"), P.Width);
}

void WriteConfirmations(TAppXMLFileStorage &S, const TMainOptions &O) {
  S.WriteBoolean(QStringLiteral("Confirmation\\Program\\Exit"), O.optConfirmProgramExit);
  S.WriteBoolean(QStringLiteral("Confirmation\\DB\\Delete"), O.optConfirmDBDelete);
  S.WriteBoolean(QStringLiteral("Confirmation\\Field\\Done"), O.optConfirmFieldDone);
  S.WriteBoolean(QStringLiteral("Confirmation\\Field\\Delete"), O.optConfirmFieldDelete);
  S.WriteBoolean(QStringLiteral("Confirmation\\Field\\ExpiredDate"), O.optConfirmFieldExpiredDate);
}

// A file of the old layout is emptied, and written so at once, before everything is written
// afresh.
void DropOldLayout(TAppXMLFileStorage &S) {
  const QString generator = S.ReadString(QStringLiteral("Configuration\\GeneratorVersion"),
                                         QString::fromLatin1(DefaultGeneratorVersion));
  if (CompareVersions(generator, QString::fromLatin1(LastOldLayoutVersion)) > 0)
    return;
  S.DeleteSubTree(QStringLiteral("Configuration"));
  S.Flush();
}

} // namespace

int StrToWindowState(const QString &AText, int ADefault) {
  const qsizetype i = WindowStateWords().indexOf(AText);
  return i < 0 ? ADefault : static_cast<int>(i);
}

QString WindowStateToStr(int AValue) {
  return AValue >= 0 && AValue < WindowStateWords().size() ? WindowStateWords().at(AValue)
                                                           : QString();
}

bool LoadOptions(TAppXMLFileStorage *AStorage, TMainOptions &AOptions) {
  if (AOptions.FSavingOptions)
    return false;
  TAppXMLFileStorage empty;
  TAppXMLFileStorage &storage = AStorage ? *AStorage : empty;
  storage.Reload();
  if (!VersionGatePasses(storage))
    return false;
  ReadCheckUpdate(storage, AOptions);
  ReadBehaviour(storage, AOptions);
  ReadPlacement(storage, AOptions.Placement);
  ReadConfirmations(storage, AOptions);
  AOptions.FOptionsLoaded = true;
  return true;
}

void SaveOptions(TAppXMLFileStorage *AStorage, TMainOptions &AOptions) {
  if (!AOptions.FOptionsLoaded || !AStorage)
    return;
  const TFlagScope saving(AOptions.FSavingOptions);
  DropOldLayout(*AStorage);
  for (const QString &key : LegacyKeys())
    AStorage->DeleteSubTree(key);
  AStorage->WriteString(QStringLiteral("MinVersion"), QString::fromLatin1(MinVersion));
  AStorage->WriteString(QStringLiteral("GeneratorVersion"), GetFileVersionString(AppExeName()));
  WriteBehaviour(*AStorage, AOptions);
  WritePlacement(*AStorage, AOptions.Placement);
  WriteConfirmations(*AStorage, AOptions);
  AStorage->Flush();
}

int CheckFileChangeTimerInterval(const TMainOptions &AOptions) {
  constexpr qint64 MSecsPerSecond = 1000;
  if (!AOptions.optCheckFileChange || AOptions.optCheckFileChangeInterval < 1)
    return 0;
  return static_cast<int>(std::min<qint64>(AOptions.optCheckFileChangeInterval * MSecsPerSecond,
                                           std::numeric_limits<int>::max()));
}

TOptionsSaveScheduler::TOptionsSaveScheduler(std::function<void()> ASave, QObject *AParent,
                                             int ADelayMs)
    : QObject(AParent), FSave(std::move(ASave)) {
  FTimer.setSingleShot(true);
  FTimer.setInterval(ADelayMs);
  connect(&FTimer, &QTimer::timeout, this, [this] { FSave(); });
}

void TOptionsSaveScheduler::RequestSave() {
  FTimer.start();
}

void TOptionsSaveScheduler::SaveNow() {
  if (!FTimer.isActive())
    return;
  FTimer.stop();
  FSave();
}
