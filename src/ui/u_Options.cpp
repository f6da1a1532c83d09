/*
 * Keeps the user's options in step with an XML settings file, driven by one constant table whose
 * rows pair a key path with a member pointer, a default and a write rule. A load reloads the
 * storage, checks the version the file asks for and then reads the rows in table order. A save
 * clears out older layouts and keys, stamps the versions, writes the rows and flushes. The two are
 * tied by flags in TMainOptions: a save does nothing until a load has passed the version check,
 * and a load does nothing while a save runs. The timer class at the end merges bursts of save
 * requests into one call.
 */
#include "u_Options.h"

#include "MessageBox.h"
#include "u_AppStorage.h"
#include "u_FieldXml.h"
#include "u_QvFileLib.h"
#include "u_StringRoutines.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

namespace {

// The position of a word is its numeric state, so the order must match the ws constants:
// "Maximized" stands at index 2, which is wsMaximized. Both conversions below index this list.
const QStringList &WindowStateWords() {
  static const QStringList words{QStringLiteral("NotSet"), QStringLiteral("Minimized"),
                                 QStringLiteral("Maximized"), QStringLiteral("Normal")};
  return words;
}

// Used twice: as the requirement assumed for a file that states none, and as the one each save
// writes.
const char *const MinVersion = "3.0";
// Stands in for a missing generator version. It has to stay above LastOldLayoutVersion, or a file
// without that key would be taken for an old layout and emptied.
const char *const DefaultGeneratorVersion = "3.0.0.51";
// Files written by this version or older kept a layout that is dropped at the next save.
const char *const LastOldLayoutVersion = "3.0.0.50";

// Holds a flag true for the length of a block and lowers it on every way out, an exception
// included. It lowers to false rather than to the earlier value, so two scopes on one flag must
// not nest. Copying is barred because the copy's end would lower the flag too early.
struct TFlagScope {
  explicit TFlagScope(bool &AFlag) : FFlag(AFlag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope &) = delete;
  TFlagScope &operator=(const TFlagScope &) = delete;
  bool &FFlag;
};

// Runs before any option is read, so a refusal leaves the fields as they were. On refusal the user
// sees the required version in place of the %MinVersion% mark.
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

namespace D = OptionDefaults;
using O = TMainOptions;
using P = TMainPlacement;

// How a key's text stands for its value.
enum class TKeyType { Boolean, Integer, Text, DateTime, PeriodType, WindowState };

// When a key is written: the debug switches are only ever set by hand, and the window's bounds
// are kept from before it was maximised.
enum class TKeyWrite { Always, Never, UnlessMaximized };

// Where a key's value lives: an option field, or the layout the window puts in and takes out.
using TKeyField = std::variant<bool O::*, int O::*, QString O::*, TDateTime O::*,
                               TQvFieldPeriodType O::*, bool P::*, int P::*>;

// The value of a key the file lacks. Keys without one of their own: a text is empty, the
// date-time is the moment of reading, and a layout key keeps what its field holds.
using TKeyDefault = std::variant<std::monostate, bool, int, TQvFieldPeriodType>;

// Type is needed beside Field because an int field may be stored as a number or, for WindowState,
// as a word. The members with initialisers come last so that a row can stop early; a row that only
// needs Write still has to spell out {} and nullptr before it.
struct TOptionKey {
  const char *Name;
  TKeyType Type;
  TKeyField Field;
  TKeyDefault Default = {};
  // An older key that kept the opposite value: read only to stand in for a missing key, and
  // deleted at every save.
  const char *Legacy = nullptr;
  TKeyWrite Write = TKeyWrite::Always;
};

using enum TKeyType;

// Every option key, in the order the keys are read and written (the file's element order
// follows from it).
constexpr TOptionKey OptionKeys[] = {
    {"CheckUpdate\\AutoCheckEnabled", Boolean, &O::optAutoCheckUpdate, D::AutoCheckUpdate},
    {"CheckUpdate\\AutoCheckInterval", Integer, &O::optAutoCheckUpdateInterval,
     D::AutoCheckUpdateInterval},
    {"CheckUpdate\\MinType", Integer, &O::optAutoCheckUpdateMinType, D::AutoCheckUpdateMinType},
    {"CheckUpdate\\ConfirmRun", Boolean, &O::optAutoCheckUpdateConfirmRun,
     D::AutoCheckUpdateConfirmRun, "CheckUpdate\\RunWithoutConfirmation"},
    {"CheckUpdate\\ShowErrors", Boolean, &O::optAutoCheckUpdateShowErrors,
     D::AutoCheckUpdateShowErrors, "CheckUpdate\\DoNotShowErrors"},
    {"CheckUpdate\\LastRun", DateTime, &O::optAutoCheckUpdateLastRun},
    {"DefaultValues\\RemindTimeRelativeNumber", Integer, &O::optRemindTimeRelativeNumber,
     D::RemindTimeRelativeNumber},
    {"DefaultValues\\RemindTimeRelativeType", PeriodType, &O::optRemindTimeRelativeType,
     D::RemindTimeRelativeType},
    {"CheckFileChange\\Interval", Integer, &O::optCheckFileChangeInterval,
     D::CheckFileChangeInterval},
    {"CheckFileChange\\ConfirmReload", Boolean, &O::optCheckFileChangeConfirmReload,
     D::CheckFileChangeConfirmReload, "CheckFileChange\\AutoReload"},
    {"CheckFileChange\\ShowErrors", Boolean, &O::optCheckFileChangeShowErrors,
     D::CheckFileChangeShowErrors, "CheckFileChange\\IgnoreErrors"},
    {"CheckFileChange\\Enabled", Boolean, &O::optCheckFileChange, D::CheckFileChange},
    {"StartUp\\CheckFilterLeft", Boolean, &O::optCheckFilterLeftOnStartUp,
     D::CheckFilterLeftOnStartUp},
    {"StartUp\\CheckFilterTime", Boolean, &O::optCheckFilterTimeActiveOnStartUp,
     D::CheckFilterTimeActiveOnStartUp},
    {"StartUp\\OpenProjectFileName", Text, &O::optOpenProjectOnStartUpFileName},
    {"StartUp\\OpenProjectEnabled", Boolean, &O::optOpenProjectOnStartUp, D::OpenProjectOnStartUp},
    {"StartUp\\WindowState", WindowState, &O::optStartUpWindowState, D::StartUpWindowState},
    {"Sounds\\Enabled", Boolean, &O::optPlaySound, D::PlaySound},
    {"Sounds\\FileName", Text, &O::optSoundFileName},
    {"Behaviour\\CheckAddedFiles", Boolean, &O::optCheckAddedFiles, D::CheckAddedFiles},
    {"Behaviour\\CheckAddedCathegories", Boolean, &O::optCheckAddedCathegories,
     D::CheckAddedCathegories},
    {"Behaviour\\ShowCountInAppTitle", Boolean, &O::optShowCountInAppTitle, D::ShowCountInAppTitle},
    {"Behaviour\\RemoveFromTaskBarOnMinimize", Boolean, &O::optRemoveFromTaskBarOnMinimize,
     D::RemoveFromTaskBarOnMinimize},
    {"Behaviour\\ShowSysTrayIcon", Boolean, &O::optShowSysTrayIcon, D::ShowSysTrayIcon},
    {"Behaviour\\ShowFieldDetailsOnTaskBar", Boolean, &O::optShowFieldDetailsOnTaskBar,
     D::ShowFieldDetailsOnTaskBar},
    {"Behaviour\\ShowFieldDetailsOnTheTop", Boolean, &O::optShowFieldDetailsOnTheTop,
     D::ShowFieldDetailsOnTheTop},
    {"SystemIntegration\\RegisterProjectFile", Boolean, &O::optRegisterProjectFile,
     D::RegisterProjectFile},
    {"SystemIntegration\\CheckFileRegistrationOnStartUp", Boolean,
     &O::optCheckFileRegistrationOnStartUp, D::CheckFileRegistrationOnStartUp},
    {"Placement\\MainForm\\MenuPanel\\Width", Integer, &P::MenuPanelWidth},
    {"Placement\\MainForm\\DB\\Visible", Boolean, &P::DBVisible},
    {"Placement\\MainForm\\Cathegory\\Visible", Boolean, &P::CathegoryVisible},
    {"Placement\\MainForm\\FilterPanel\\Visible", Boolean, &P::FilterPanelVisible},
    {"Placement\\MainForm\\FieldDetails\\Visible", Boolean, &P::FieldDetailsVisible},
    {"Placement\\MainForm\\FieldDetails\\Height", Integer, &P::FieldDetailsHeight},
    {"Placement\\MainForm\\Left", Integer, &P::Left, {}, nullptr, TKeyWrite::UnlessMaximized},
    {"Placement\\MainForm\\Top", Integer, &P::Top, {}, nullptr, TKeyWrite::UnlessMaximized},
    {"Placement\\MainForm\\Height", Integer, &P::Height, {}, nullptr, TKeyWrite::UnlessMaximized},
    {"Placement\\MainForm\\Width", Integer, &P::Width, {}, nullptr, TKeyWrite::UnlessMaximized},
    {"Confirmation\\Program\\Exit", Boolean, &O::optConfirmProgramExit, D::ConfirmProgramExit},
    {"Confirmation\\DB\\Delete", Boolean, &O::optConfirmDBDelete, D::ConfirmDBDelete},
    {"Confirmation\\Field\\Done", Boolean, &O::optConfirmFieldDone, D::ConfirmFieldDone},
    {"Confirmation\\Field\\Delete", Boolean, &O::optConfirmFieldDelete, D::ConfirmFieldDelete},
    {"Confirmation\\Field\\ExpiredDate", Boolean, &O::optConfirmFieldExpiredDate,
     D::ConfirmFieldExpiredDate},
    {"Debug\\DebugActive", Boolean, &O::optDebugActive, D::DebugActive, nullptr, TKeyWrite::Never},
    {"Debug\\LogActive", Boolean, &O::optLogActive, D::LogActive, nullptr, TKeyWrite::Never},
};

// Older keys that nothing stands in for any more; a save deletes them with the legacy keys.
constexpr const char *RetiredKeys[] = {"StartUp\\Minimalize"};

// The field a key names, as a pointer of the value's own type.
using TFieldRef = std::variant<bool *, int *, QString *, TDateTime *, TQvFieldPeriodType *>;

// Joins several lambdas into one callable, so that std::visit picks the lambda by the type of the
// pointer. A field type without a matching lambda does not build.
template <class... F> struct TOverloaded : F... { using F::operator()...; };
template <class... F> TOverloaded(F...) -> TOverloaded<F...>;

// Binds a row's member pointer to one options object. The result points into AOptions and is valid
// only as long as that object lives.
TFieldRef FieldOf(TMainOptions &AOptions, const TKeyField &AField) {
  return std::visit(
      [&AOptions](auto member) -> TFieldRef {
        // A member of TMainPlacement cannot be applied to TMainOptions itself, so the expression
        // fails to form and the other branch goes through Placement: &P::Left ends as
        // &AOptions.Placement.Left.
        if constexpr (requires { AOptions.*member; })
          return &(AOptions.*member);
        else
          return &(AOptions.Placement.*member);
      },
      AField);
}

// The type of the value a member pointer names.
template <class M> struct TMemberOf;
// Drops the owning class, so bool O::* and bool P::* both give bool.
template <class T, class C> struct TMemberOf<T C::*> { using Value = T; };

// Compares exact types without conversion, so a bool field never passes for an int one.
template <class T> constexpr bool FieldHolds(const TKeyField &AField) {
  return std::visit(
      [](auto member) { return std::is_same_v<typename TMemberOf<decltype(member)>::Value, T>; },
      AField);
}

// The type, the field and the default of each row belong together; a row that mixes them up
// does not build. Only the layout keys go without a default of their own among the numbers and
// switches.
constexpr bool RowFits(const TOptionKey &AKey) {
  const bool layout =
      std::holds_alternative<bool P::*>(AKey.Field) || std::holds_alternative<int P::*>(AKey.Field);
  const bool ownDefault = !std::holds_alternative<std::monostate>(AKey.Default);
  switch (AKey.Type) {
  case Boolean:
    // An option switch must bring a bool default, while a layout switch must bring none, since
    // ReadKey falls back on the window's current value for it.
    return FieldHolds<bool>(AKey.Field) &&
           (layout ? !ownDefault : std::holds_alternative<bool>(AKey.Default));
  case Integer:
    return FieldHolds<int>(AKey.Field) &&
           (layout ? !ownDefault : std::holds_alternative<int>(AKey.Default));
  case WindowState:
    return FieldHolds<int>(AKey.Field) && std::holds_alternative<int>(AKey.Default);
  case PeriodType:
    return FieldHolds<TQvFieldPeriodType>(AKey.Field) &&
           std::holds_alternative<TQvFieldPeriodType>(AKey.Default);
  // ReadKey supplies the fallback for texts and date-times itself and would ignore one given in
  // the row, so a row that has one is refused.
  case Text:
    return FieldHolds<QString>(AKey.Field) && !ownDefault;
  case DateTime:
    return FieldHolds<TDateTime>(AKey.Field) && !ownDefault;
  }
  return false;
}
// RowFits does not look at Legacy. Set it on Boolean rows only: ReadKey consults it for those
// alone, while a save deletes the older key whatever the row's type.
static_assert(std::ranges::all_of(OptionKeys, RowFits));

// A key without a default of its own keeps the value its field holds.
template <class T> T DefaultOf(const TOptionKey &AKey, T ACurrent) {
  // Null means the row has no default. RowFits has already ruled out a default of the wrong type,
  // so among the rows that get here this happens for layout keys only.
  const T *value = std::get_if<T>(&AKey.Default);
  return value ? *value : ACurrent;
}

void ReadKey(const TAppXMLFileStorage &S, const TOptionKey &AKey, TMainOptions &AOptions) {
  const QString name = QString::fromLatin1(AKey.Name);
  std::visit(TOverloaded{
                 [&](bool *field) {
                   // Example with a default of true: if both keys are missing, the legacy read
                   // gets false as its fallback, and inverting that gives true again. If the
                   // legacy key holds true, the fallback becomes false, and the successor's own
                   // value, when present, still overrides it.
                   bool value = DefaultOf(AKey, *field);
                   // The successor wins; without it, the inverted legacy value stands in for it.
                   if (AKey.Legacy)
                     value = !S.ReadBoolean(QString::fromLatin1(AKey.Legacy), !value);
                   *field = S.ReadBoolean(name, value);
                 },
                 [&](int *field) {
                   // A missing key reads as the empty text, which is no state word, so it takes
                   // the default just as an unknown word does.
                   if (AKey.Type == WindowState)
                     *field =
                         StrToWindowState(S.ReadString(name, QString()), DefaultOf(AKey, *field));
                   else
                     *field = S.ReadInteger(name, DefaultOf(AKey, *field));
                 },
                 [&](QString *field) { *field = S.ReadString(name, QString()); },
                 [&](TDateTime *field) { *field = S.ReadDateTime(name, DateTime::Now()); },
                 [&](TQvFieldPeriodType *field) {
                   // The default is turned into its word first, so a missing key goes through the
                   // same parsing as a stored one. What LoadPeriodType is given beside the text is
                   // qvfptNone, not the row's default.
                   const QString word = FieldXml::SavePeriodType(DefaultOf(AKey, *field));
                   *field = FieldXml::LoadPeriodType(S.ReadString(name, word), qvfptNone);
                 },
             },
             FieldOf(AOptions, AKey.Field));
}

// The counterpart of ReadKey; each type must be written in the form that is read there. AOptions
// is not const only because FieldOf hands out writable pointers; nothing in it is changed here.
void WriteKey(TAppXMLFileStorage &S, const TOptionKey &AKey, TMainOptions &AOptions) {
  const QString name = QString::fromLatin1(AKey.Name);
  std::visit(
      TOverloaded{
          [&](bool *field) { S.WriteBoolean(name, *field); },
          [&](int *field) {
            // A state outside 0 to 3 is written as the empty text, which the next load turns into
            // the row's default.
            if (AKey.Type == WindowState)
              S.WriteString(name, WindowStateToStr(*field));
            else
              S.WriteInteger(name, *field);
          },
          [&](QString *field) { S.WriteString(name, *field); },
          [&](TDateTime *field) { S.WriteDateTime(name, *field); },
          [&](TQvFieldPeriodType *field) { S.WriteString(name, FieldXml::SavePeriodType(*field)); },
      },
      FieldOf(AOptions, AKey.Field));
}

bool KeyWritten(const TOptionKey &AKey, const TMainOptions &AOptions) {
  switch (AKey.Write) {
  case TKeyWrite::Always:
    return true;
  // Skipping a key does not remove it, so the bounds stored by an earlier save can stay in the
  // file.
  case TKeyWrite::UnlessMaximized:
    return !AOptions.Placement.Maximized;
  case TKeyWrite::Never:
    break;
  }
  return false;
}

// Nothing is lost by this, because the load has already folded the legacy value into the
// successor's field and the save then writes that field. A row with a legacy key therefore has to
// be one that is always written.
void DeleteLegacyKeys(TAppXMLFileStorage &S) {
  for (const TOptionKey &key : OptionKeys) {
    if (key.Legacy)
      S.DeleteSubTree(QString::fromLatin1(key.Legacy));
  }
  for (const char *key : RetiredKeys)
    S.DeleteSubTree(QString::fromLatin1(key));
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
  // The search respects case, so "maximized" is not found, gives -1 and ends as ADefault.
  const qsizetype i = WindowStateWords().indexOf(AText);
  return i < 0 ? ADefault : static_cast<int>(i);
}

QString WindowStateToStr(int AValue) {
  // The range is checked first because at() must not be called with an index outside the list.
  return AValue >= 0 && AValue < WindowStateWords().size() ? WindowStateWords().at(AValue)
                                                           : QString();
}

bool LoadOptions(TAppXMLFileStorage *AStorage, TMainOptions &AOptions) {
  if (AOptions.FSavingOptions)
    return false;
  // Lets a null storage take the same path as a real one, so the options get their defaults and
  // the load can still succeed.
  TAppXMLFileStorage empty;
  TAppXMLFileStorage &storage = AStorage ? *AStorage : empty;
  storage.Reload();
  if (!VersionGatePasses(storage))
    return false;
  for (const TOptionKey &key : OptionKeys)
    ReadKey(storage, key, AOptions);
  // Set only after every row has been read. A save before that would put the zeros and empty texts
  // the fields start with over the user's settings.
  AOptions.FOptionsLoaded = true;
  return true;
}

void SaveOptions(TAppXMLFileStorage *AStorage, TMainOptions &AOptions) {
  // The storage is tested separately because a load from a null storage can also set
  // FOptionsLoaded.
  if (!AOptions.FOptionsLoaded || !AStorage)
    return;
  // A scope rather than two assignments, since the steps below can raise, and a flag left standing
  // would block every later load.
  const TFlagScope saving(AOptions.FSavingOptions);
  // The clean-up precedes the writing, so it cannot take away a value this save has just stored.
  DropOldLayout(*AStorage);
  DeleteLegacyKeys(*AStorage);
  AStorage->WriteString(QStringLiteral("MinVersion"), QString::fromLatin1(MinVersion));
  AStorage->WriteString(QStringLiteral("GeneratorVersion"), GetFileVersionString(AppExeName()));
  for (const TOptionKey &key : OptionKeys) {
    if (KeyWritten(key, AOptions))
      WriteKey(*AStorage, key, AOptions);
  }
  AStorage->Flush();
}

int CheckFileChangeTimerInterval(const TMainOptions &AOptions) {
  // The 64-bit type makes the product below 64-bit as well. 60 seconds give 60000, while 3000000
  // seconds give 3000000000, which would overflow an int and is cut to 2147483647 instead.
  constexpr qint64 MSecsPerSecond = 1000;
  if (!AOptions.optCheckFileChange || AOptions.optCheckFileChangeInterval < 1)
    return 0;
  return static_cast<int>(std::min<qint64>(AOptions.optCheckFileChangeInterval * MSecsPerSecond,
                                           std::numeric_limits<int>::max()));
}

// ASave must hold a callable, as it is invoked without a test. Destroying the scheduler drops a
// waiting save, so the owner has to call SaveNow first if it matters.
TOptionsSaveScheduler::TOptionsSaveScheduler(std::function<void()> ASave, QObject *AParent,
                                             int ADelayMs)
    : QObject(AParent), FSave(std::move(ASave)) {
  // Without this the timer would go on saving after every delay.
  FTimer.setSingleShot(true);
  FTimer.setInterval(ADelayMs);
  connect(&FTimer, &QTimer::timeout, this, [this] { FSave(); });
}

void TOptionsSaveScheduler::RequestSave() {
  // Starting a running timer begins its wait anew. With the default 400 ms, requests at 0, 100 and
  // 300 ms lead to one save at about 700 ms.
  FTimer.start();
}

void TOptionsSaveScheduler::SaveNow() {
  if (!FTimer.isActive())
    return;
  // Stopped before the save so that the same request is not served again by the timer, and so that
  // a request made during the save starts a wait of its own that stays in force.
  FTimer.stop();
  FSave();
}
