/*
 * Holds what the program's windows share: the icons, the Help and Edit actions, the options
 * storage and the sound player. The Edit actions follow the keyboard focus: FocusChanged finds the
 * text box, SetEditTarget watches its signals, and UpdateEditActions enables the actions that its
 * state allows. A triggered Edit action then runs the slot of the same purpose on that box. The
 * Help commands hold the main window's timers through LockTimers while they run. The constructor's
 * order matters, since the icons need the resources and the Edit actions need the icons.
 */
#include "u_DMShared.h"

#include "Errors.h"
#include "Help.h"
#include "TrayIcon.h"
#include "WavePlayer.h"
#include "ostrix_config.h"
#include "u_ExceptionDialog.h"
#include "u_QvFileLib.h"
#include "u_WebRoutines.h"
#include "u_frmAbout.h"
#include "u_frmMain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>

// Set as the last step of the constructor and cleared by the destructor, so it is null before and
// after the module's life.
TDMShared *DMShared = nullptr;

// Q_INIT_RESOURCE must be used outside any namespace, hence a function of its own here. It
// registers the bundled pictures even when the linker would drop their unreferenced object file.
static void InitSharedResources() {
  Q_INIT_RESOURCE(u_DMShared);
}

namespace {

// ThemeName is looked up in the desktop's icon theme, Fallback is the base name of a bundled SVG.
// A row's position in the table is its image number, so rows must keep the order of the img
// constants.
struct TImageSource {
  const char *ThemeName;
  const char *Fallback;
};

// Pictures come from the desktop's icon theme where it has them, so the program looks at home;
// the bundled ones stand in for a theme that lacks a name.
constexpr TImageSource ImageSources[TDMShared::imgUnassigned] = {
    {"edit-copy", "copy"},
    {"edit-paste", "paste"},
    {"edit-undo", "undo"},
    {"dialog-ok", "confirm"},
    {"document-save", "save"},
    {"edit-cut", "cut"},
    {"document-new", "new"},
    {"document-open", "open"},
    {"edit-delete", "delete"},
    {"list-add", "add"},
    {"dialog-cancel", "cancel"},
    {"edit-duplicate", "duplicate"},
    {"document-edit", "edit"},
    {"edit-select-all", "selectall"},
    {"edit-select-none", "unselectall"},
    {"dialog-information", "info"},
};

// The widget whose text the Edit actions work on: a text box itself, or the text box inside an
// editable combo box or a spin box.
QWidget *TextBoxOf(QWidget *AWidget) {
  // These three classes are text boxes themselves; the combo and spin boxes below hold the
  // keyboard focus on behalf of an inner line edit.
  if (qobject_cast<QLineEdit *>(AWidget) || qobject_cast<QTextEdit *>(AWidget) ||
      qobject_cast<QPlainTextEdit *>(AWidget))
    return AWidget;
  // lineEdit is null for a combo box that is not editable, which then counts as no text box.
  if (auto *combo = qobject_cast<QComboBox *>(AWidget))
    return combo->lineEdit();
  // The spin box's own lineEdit accessor is protected, so the inner box is found among its
  // children.
  if (qobject_cast<QAbstractSpinBox *>(AWidget))
    return AWidget->findChild<QLineEdit *>();
  return nullptr;
}

// A missing clipboard, one with no text (a picture, say) and one with an empty text all count as
// nothing to paste.
bool ClipboardHasText() {
  const QClipboard *clipboard = QGuiApplication::clipboard();
  return clipboard && !clipboard->text().isEmpty();
}

// The default, all false, stands for no text box. The functions below fill the members by
// position, so their order here must match those lists.
struct TEditState {
  bool Undo = false, Cut = false, Copy = false, Paste = false, SelectAll = false;
};

// Changing the text needs a writable box, copying only a selection. A read-only box with selected
// text thus gives Copy and SelectAll, but no Undo, Cut or Paste.
TEditState LineEditState(const QLineEdit *AEdit) {
  const bool writable = !AEdit->isReadOnly();
  // A password's text must never reach the clipboard.
  const bool copyable = AEdit->hasSelectedText() && AEdit->echoMode() == QLineEdit::Normal;
  return {writable && AEdit->isUndoAvailable(), writable && copyable, copyable,
          writable && ClipboardHasText(), !AEdit->text().isEmpty()};
}

// A template because QTextEdit and QPlainTextEdit offer the same calls without a common base that
// declares them. Paste needs no check of its own for a read-only box: canPaste covers that, and
// also which formats the box accepts.
template <typename TEdit> TEditState DocumentEditState(const TEdit *AEdit) {
  const bool writable = !AEdit->isReadOnly();
  const bool selected = AEdit->textCursor().hasSelection();
  return {writable && AEdit->document()->isUndoAvailable(), writable && selected, selected,
          AEdit->canPaste(), !AEdit->document()->isEmpty()};
}

// A null target fails each cast and gets the state with everything off.
TEditState EditStateOf(QWidget *ATarget) {
  if (auto *line = qobject_cast<QLineEdit *>(ATarget))
    return LineEditState(line);
  if (auto *text = qobject_cast<QTextEdit *>(ATarget))
    return DocumentEditState(text);
  if (auto *plain = qobject_cast<QPlainTextEdit *>(ATarget))
    return DocumentEditState(plain);
  return {};
}

} // namespace

// The signals are connected only after the actions exist, since UpdateEditActions uses them
// without a check. DMShared is set last, so nobody reaches a half-built module through it.
TDMShared::TDMShared(QObject *AParent)
    : QObject(AParent), FwPlayer(new Platform::TWavePlayer(this)) {
  InitSharedResources();
  CreateImages();
  CreateHelpActions();
  CreateEditActions();
  // Without a QApplication there is no widget focus to follow, and the Edit actions get no target
  // from here.
  if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
    connect(app, &QApplication::focusChanged, this, &TDMShared::FocusChanged);
  if (QClipboard *clipboard = QGuiApplication::clipboard())
    connect(clipboard, &QClipboard::dataChanged, this, &TDMShared::UpdateEditActions);
  DataModuleCreate();
  DMShared = this;
}

TDMShared::~TDMShared() {
  // The check leaves the pointer alone if it has come to name another module.
  if (DMShared == this)
    DMShared = nullptr;
}

// App.FileName must be filled in already; RunProgram calls InitAppInfo before it creates the
// module.
QString TDMShared::OptionsFileName() {
  return GetShellFolder(QStringLiteral("AppData")) +
         QStringLiteral("/Velkoran/Quorvan Kolibrant/") + App.FileName +
         QStringLiteral(".Options.xml");
}

void TDMShared::DataModuleCreate() {
  // Without a configuration folder the run goes on with the defaults, and nothing is written
  // anywhere else in its place; the user learns from the error report why the options are not
  // kept.
  try {
    // This only names the file; the tree stays empty until Reload reads it. When OptionsFileName
    // raises, the name stays empty, and for a storage without a name Flush writes nothing.
    FAppOptionsXML.SetFileName(OptionsFileName());
  } catch (const Exception &E) {
    ShowUncaughtException(E);
  }
}

// Loads the bundled pictures alone. Slots from imgUnassigned on keep empty icons.
void TDMShared::CreateImages() {
  FImages1.resize(ImageCount);
  for (int i = 0; i < imgUnassigned; ++i)
    FImages1[i] = QIcon(QStringLiteral(":/dmshared/icons/%1.svg")
                            .arg(QString::fromLatin1(ImageSources[i].Fallback)));
}

void TDMShared::UseThemeImages() {
  if (FUsesThemeImages)
    return;
  // Set before the signal goes out, so a receiver that calls back here returns at once.
  FUsesThemeImages = true;
  // The bundled icon already in the slot is passed as the fallback and stays there when the theme
  // lacks the name.
  for (int i = 0; i < imgUnassigned; ++i)
    FImages1[i] = QIcon::fromTheme(QString::fromLatin1(ImageSources[i].ThemeName), FImages1[i]);
  // Image gives out copies, so whoever took an icon earlier must ask for it again.
  emit ImagesChanged();
}

// A number outside the list, negative ones included, gives an empty icon instead of a failed
// access.
QIcon TDMShared::Image(int AIndex) const {
  return AIndex >= 0 && AIndex < FImages1.size() ? FImages1.at(AIndex) : QIcon();
}

// The hint holds two texts split by a bar: for "Vyjmout|Vyjme výběr..." the tool tip is "Vyjmout"
// and the status tip is the rest. Without a bar the index is -1, left(-1) and mid(0) both return
// the whole hint, and both tips show it. The module owns the action.
QAction *TDMShared::NewAction(const QString &ACaption, const QString &AHint,
                              const QString &ACategory) {
  auto *action = new QAction(ACaption, this);
  const qsizetype bar = AHint.indexOf(QLatin1Char('|'));
  action->setToolTip(AHint.left(bar));
  action->setStatusTip(AHint.mid(bar + 1));
  action->setProperty("Category", ACategory);
  return action;
}

void TDMShared::CreateHelpActions() {
  const QString help = QStringLiteral("Help");
  actHelpAutoCheckUpdate = NewAction(
      QStringLiteral("Existuje novější verze?"),
      QStringLiteral("Existuje novější verze?|Zkontroluje, zda je na internetu dostupná novější "
                     "verze programu"),
      help);
  actHelpIssueTracker = NewAction(
      QStringLiteral("Máte nápad či připomínku?"),
      QStringLiteral(
          "Máte nápad či připomínku?|Dejte o svých nápadech a připomínkách vědět autorovi "
          "programu - Vaše odezva je důležitá!"),
      help);
  actHelpContents = NewAction(QStringLiteral("Témata nápovědy"),
                              QStringLiteral("Témata nápovědy|Zobrazí nápovědu k programu"), help);
  actHelpVisitWWW = NewAction(
      QStringLiteral("Navštívit internetovou stránku produktu"),
      QStringLiteral("Navštívit internetovou stránku produktu|Zobrazí internetovou stránku "
                     "produktu ve výchozím prohlížeči"),
      help);
  actHelpAbout = NewAction(
      QStringLiteral("O aplikaci..."),
      QStringLiteral("O aplikaci|Zobrazí okno s informacemi o programu, o verzi, autorovi, "
                     "kontaktní údajích, autorských právech..."),
      help);
  actHelpForum = NewAction(
      QStringLiteral("Fórum programu na internetu"),
      QStringLiteral("Fórum programu na internetu|Zobrazí internetovou \r\nstránku diskuzního fóra "
                     "produktu ve výchozím prohlížeči"),
      help);
  // Hidden, yet connected and listed like the other actions, so making it visible is enough to
  // offer it.
  actHelpForum->setVisible(false);
  actHelpDonation = NewAction(QStringLiteral("Dotace - Podpořte autora"),
                              QStringLiteral("Dotace programu|Podpořte autora a přispějte na vývoj "
                                             "programu"),
                              help);
  connect(actHelpContents, &QAction::triggered, this, &TDMShared::actHelpContentsExecute);
  connect(actHelpAutoCheckUpdate, &QAction::triggered, this,
          &TDMShared::actHelpAutoCheckUpdateExecute);
  connect(actHelpVisitWWW, &QAction::triggered, this, &TDMShared::actHelpVisitWWWExecute);
  connect(actHelpIssueTracker, &QAction::triggered, this, &TDMShared::actHelpIssueTrackerExecute);
  connect(actHelpForum, &QAction::triggered, this, &TDMShared::actHelpForumExecute);
  connect(actHelpDonation, &QAction::triggered, this, &TDMShared::actHelpDonationExecute);
  connect(actHelpAbout, &QAction::triggered, this, &TDMShared::actHelpAboutExecute);
}

void TDMShared::CreateEditActions() {
  const QString edit = QStringLiteral("Edit");
  // Action is a reference to the module's own pointer, so the loop below fills the member itself.
  // Method is a slot's name, which the text box's class must have.
  struct TEditAction {
    QAction *&Action;
    const char *Caption, *Hint, *Method;
    int Key, Image;
  };
  // QLineEdit, QTextEdit and QPlainTextEdit all have these five slots. The names are looked up
  // only when an action runs, so a misspelt one would still compile.
  const TEditAction actions[] = {
      {miEditUndo, "Zpět", "Zpět|Vrátí poslední akci (pouze text)", "undo", Qt::Key_Z, imgUndo},
      {miEditCut, "Vyjmout", "Vyjmout|Vyjme výběr a umístí ho do schránky", "cut", Qt::Key_X,
       imgCut},
      {miEditCopy, "Kopírovat", "Kopírovat|Zkopíruje výběr do schránky", "copy", Qt::Key_C,
       imgCopy},
      {miEditPaste, "Vložit", "Vložit|Výběr nahradí obsahem schránky", "paste", Qt::Key_V,
       imgPaste},
      {miEditSelectAll, "Vybrat vše", "Vybrat vše|Označí vše (v rámci daného objektu)", "selectAll",
       Qt::Key_A, imgSelectAll},
  };
  for (const TEditAction &a : actions) {
    a.Action = NewAction(QString::fromUtf8(a.Caption), QString::fromUtf8(a.Hint), edit);
    // Each key is combined with Ctrl: Key_X becomes Ctrl+X.
    a.Action->setShortcut(QKeySequence(Qt::CTRL | a.Key));
    a.Action->setIcon(Image(a.Image));
    // The lambda keeps the pointer, not the row: the table is gone when the action fires, while
    // the string literal lives on.
    const char *method = a.Method;
    connect(a.Action, &QAction::triggered, this, [this, method] { RunOnEditTarget(method); });
  }
  // No text box is known yet, so the actions start disabled.
  UpdateEditActions();
}

QList<QAction *> TDMShared::ActionList1() const {
  return {actHelpAutoCheckUpdate,
          actHelpIssueTracker,
          actHelpContents,
          actHelpVisitWWW,
          actHelpAbout,
          miEditUndo,
          miEditCut,
          miEditCopy,
          miEditPaste,
          miEditSelectAll,
          actHelpForum,
          actHelpDonation};
}

// A sound that is switched off counts as a success and the player is not called; otherwise the
// result is the player's.
bool TDMShared::PlaySound(const QString &FileName, bool Enabled) {
  return !Enabled || FwPlayer->Play(FileName);
}

// RunProgram connects this to the main window. Without a receiver the call does nothing.
void TDMShared::LockTimers(bool LockIt) {
  if (OnLockTimers)
    OnLockTimers(LockIt);
}

void TDMShared::actHelpContentsExecute() {
  Platform::ShowHelpContents();
}

void TDMShared::actHelpAboutExecute() {
  LockTimers(true);
  // Unlocks the timers on every way out, also when the box raises an exception. It is declared
  // before the box, so the box is destroyed first.
  struct TUnlock {
    TDMShared *Module;
    ~TUnlock() { Module->LockTimers(false); }
  } unlock{this};
  // A modal box never shows a main window hidden in the tray, so its visibility needs no
  // remembering around it.
  TfrmAbout about(QApplication::activeWindow());
  // Must come before the single texts below, as it overwrites the whole record, including what the
  // constructor filled in.
  about.SetLang(0);
  // The plain title, without the count of due events the main window may put before it.
  about.SetField(QStringLiteral("Title"), QStringLiteral(OSTRIX_APP_TITLE));
  about.SetField(QStringLiteral("Copyright_Year"), QString::fromLatin1(CopyrightYears));
  about.SetField(QStringLiteral("Warning"), QString());
  // SetField changes only the record, so the new texts need this to reach the widgets.
  about.RedrawAboutInfo();
  about.exec();
}

// Focus on a widget without a text box, such as a button, clears the target and so disables the
// Edit actions.
void TDMShared::FocusChanged(QWidget *, QWidget *ANow) {
  // Focus leaves for no widget while a menu is open; the Edit actions of that menu still act on
  // the text box the user was in.
  if (ANow)
    SetEditTarget(TextBoxOf(ANow));
}

// An unchanged target returns early and keeps its connections. Otherwise the old box is dropped
// before the new one is watched; left connected, it would go on triggering updates and be
// connected twice on its return.
void TDMShared::SetEditTarget(QWidget *ATarget) {
  if (ATarget == FEditTarget)
    return;
  for (const QMetaObject::Connection &c : FEditTargetConnections)
    disconnect(c);
  FEditTargetConnections.clear();
  FEditTarget = ATarget;
  WatchEditTarget(ATarget);
  UpdateEditActions();
}

// The actions follow the text box's text, selection and undo history as they change.
void TDMShared::WatchEditTarget(QWidget *ATarget) {
  // Each connection is recorded so that SetEditTarget can undo exactly these.
  const auto watch = [this](auto *ASender, auto ASignal) {
    FEditTargetConnections.append(connect(ASender, ASignal, this, &TDMShared::UpdateEditActions));
  };
  // QLineEdit has no signal for its undo history, so its text changes stand in for one.
  if (auto *line = qobject_cast<QLineEdit *>(ATarget)) {
    watch(line, &QLineEdit::textChanged);
    watch(line, &QLineEdit::selectionChanged);
  } else if (auto *text = qobject_cast<QTextEdit *>(ATarget)) {
    watch(text, &QTextEdit::textChanged);
    watch(text, &QTextEdit::selectionChanged);
    watch(text, &QTextEdit::undoAvailable);
  } else if (auto *plain = qobject_cast<QPlainTextEdit *>(ATarget)) {
    watch(plain, &QPlainTextEdit::textChanged);
    watch(plain, &QPlainTextEdit::selectionChanged);
    watch(plain, &QPlainTextEdit::undoAvailable);
  }
}

// Works the whole state out afresh, so any signal may call it, in any order.
void TDMShared::UpdateEditActions() {
  const TEditState state = EditStateOf(FEditTarget);
  miEditUndo->setEnabled(state.Undo);
  miEditCut->setEnabled(state.Cut);
  miEditCopy->setEnabled(state.Copy);
  miEditPaste->setEnabled(state.Paste);
  miEditSelectAll->setEnabled(state.SelectAll);
}

// The slot is called by name, so one function serves all three kinds of text box. The state is
// read again afterwards, when the slot has done its work.
void TDMShared::RunOnEditTarget(const char *AMethod) {
  if (FEditTarget)
    QMetaObject::invokeMethod(FEditTarget, AMethod);
  UpdateEditActions();
}

namespace {

// The main window's timer lock, raised while a Help command runs and lowered when it ends, also
// when it raises: the refresh and file-change timers must not fire under its windows.
class TTimerLockScope {
public:
  explicit TTimerLockScope(TDMShared &ADM) : FDM(ADM) { FDM.LockTimers(true); }
  ~TTimerLockScope() { FDM.LockTimers(false); }
  // A copy would lower the lock a second time while the first scope still runs.
  TTimerLockScope(const TTimerLockScope &) = delete;
  TTimerLockScope &operator=(const TTimerLockScope &) = delete;

private:
  TDMShared &FDM;
};

// Gives the program back the visibility it had (shown, or hidden in the tray) when a command
// whose windows may have shown it is done.
class TApplicationVisibilityScope {
public:
  // FVisible is worked out from FTray, so FTray must stay declared first. Without a main window or
  // tray it is merely a filler, as the destructor then returns at once.
  TApplicationVisibilityScope()
      : FTray(frmMain ? frmMain->Tray() : nullptr),
        FVisible(FTray ? FTray->ApplicationVisible() : true) {}
  ~TApplicationVisibilityScope() {
    // Acts only on a difference, so a command that left the visibility alone causes no showing or
    // hiding.
    if (!FTray || FTray->ApplicationVisible() == FVisible)
      return;
    if (FVisible)
      FTray->ShowApplication();
    else
      FTray->HideApplication();
  }
  TApplicationVisibilityScope(const TApplicationVisibilityScope &) = delete;
  TApplicationVisibilityScope &operator=(const TApplicationVisibilityScope &) = delete;

private:
  // Turns null if the tray icon is deleted while the command runs, and the destructor then does
  // nothing.
  QPointer<TTrayIcon> FTray;
  bool FVisible;
};

} // namespace

void TDMShared::actHelpAutoCheckUpdateExecute() {
  // The scopes end in reverse order: the visibility is restored while the timers are still locked.
  TTimerLockScope lock(*this);
  TApplicationVisibilityScope visibility;
  CheckForNewVersion(false, false, false);
}

void TDMShared::actHelpVisitWWWExecute() {
  TTimerLockScope lock(*this);
  OpenURL(QStringLiteral("{RedirTo:%AppName%}"), false);
}

void TDMShared::actHelpIssueTrackerExecute() {
  TTimerLockScope lock(*this);
  SendEmail(QStringLiteral(OSTRIX_SUPPORT_EMAIL), false);
}

void TDMShared::actHelpForumExecute() {
  TTimerLockScope lock(*this);
  OpenURL(QStringLiteral("{RedirTo:Forum}"), false);
}

void TDMShared::actHelpDonationExecute() {
  TTimerLockScope lock(*this);
  OpenURL(QStringLiteral("{RedirTo:Donation}"), false);
}
