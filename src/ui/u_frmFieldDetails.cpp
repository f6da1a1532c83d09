#include "u_frmFieldDetails.h"

#include "Errors.h"
#include "Help.h"
#include "MessageBox.h"
#include "WindowPlacement.h"
#include "u_DateTime.h"
#include "u_Field.h"
#include "u_Files.h"
#include "u_Log.h"
#include "u_Options.h"
#include "u_PeriodLists.h"
#include "u_StringRoutines.h"
#include "u_frmEdit.h"
#include "ui_frmFieldDetails.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QStatusTipEvent>
#include <QStyle>
#include <QWindow>

namespace {

const QString sDateTimeFormat = QStringLiteral("dd.mm.yyyy hh:nn:ss");
const QString sOneTime = QStringLiteral("Tato událost je jednorázová.");
const QString sRepeated = QStringLiteral("Tato událost je opakovaná.");
const QString sLastRepetition =
    QStringLiteral("Tato událost je opakovaná. Jedná se o poslední opakování.");
const QString sNextRepetition =
    QStringLiteral("Tato událost je opakovaná. Příště nastane %NextTaskTime%.");
const QString sBeyondCalendar = QStringLiteral(
    "Tato událost je opakovaná. Příští výskyt by vyšel mimo rozsah kalendáře (roky 1 až 9999).");
constexpr int TopMostMSecs = 5000;
// How far each pop-up opens down and right from the one before: about a title bar, and never
// less than the title bar the window manager draws.
constexpr int CascadeOffset = 28;

// What a window without the main window's options goes by: the values of a fresh options file.
const TMainOptions &DefaultOptions() {
  static const TMainOptions options = [] {
    TMainOptions o;
    o.optRemindTimeRelativeNumber = OptionDefaults::RemindTimeRelativeNumber;
    o.optRemindTimeRelativeType = OptionDefaults::RemindTimeRelativeType;
    o.optShowFieldDetailsOnTaskBar = OptionDefaults::ShowFieldDetailsOnTaskBar;
    o.optShowFieldDetailsOnTheTop = OptionDefaults::ShowFieldDetailsOnTheTop;
    o.optConfirmFieldDone = OptionDefaults::ConfirmFieldDone;
    return o;
  }();
  return options;
}

const TMainOptions &OptionsOf(const TMainOptions *AOptions) {
  return AOptions ? *AOptions : DefaultOptions();
}

// A window of its own keeps its taskbar button and stays when the main window hides; otherwise
// the pop-up is a tool window of the main window.
QWidget *WindowParent(QWidget *AOwner, const TMainOptions &AOptions) {
  return AOptions.optShowFieldDetailsOnTaskBar ? nullptr : AOwner;
}

Qt::WindowFlags WindowKind(const TMainOptions &AOptions) {
  Qt::WindowFlags flags = AOptions.optShowFieldDetailsOnTaskBar ? Qt::Window : Qt::Tool;
  flags.setFlag(Qt::WindowStaysOnTopHint, AOptions.optShowFieldDetailsOnTheTop);
  return flags;
}

// Raises the main window's lock count for as long as it lives, and lowers it again however the
// guarded step ends.
class TLockTimersScope {
public:
  explicit TLockTimersScope(TfrmFieldDetailsOnLockTimers AOnLockTimers)
      : FOnLockTimers(std::move(AOnLockTimers)) {
    if (FOnLockTimers)
      FOnLockTimers(true);
  }
  ~TLockTimersScope() {
    if (FOnLockTimers)
      FOnLockTimers(false);
  }
  TLockTimersScope(const TLockTimersScope &) = delete;
  TLockTimersScope &operator=(const TLockTimersScope &) = delete;

private:
  TfrmFieldDetailsOnLockTimers FOnLockTimers;
};

void SetChangedText(QLineEdit *ABox, const QString &AText) {
  if (ABox->text() != AText)
    ABox->setText(AText);
}

// Marks the event done when it still exists, and deletes it when it has no further occurrence.
void DoneByID(TQvFiles *AFiles, int AFieldID) {
  TQvFields *fields = AFiles ? AFiles->Fields() : nullptr;
  TQvField *field = fields ? fields->FindByID(AFieldID) : nullptr;
  if (field && field->Done(false))
    fields->DeleteID(AFieldID);
}

} // namespace

TfrmFieldDetails::TEditFieldHook TfrmFieldDetails::EditFieldHook;
std::function<void(const QString &)> TfrmFieldDetails::StatusHintHook;

TfrmFieldDetails::TfrmFieldDetails(QWidget *AOwner, const TMainOptions *AOptions)
    : QWidget(WindowParent(AOwner, OptionsOf(AOptions)), WindowKind(OptionsOf(AOptions))),
      FUi(std::make_unique<Ui::frmFieldDetails>()), FOwner(AOwner), FOptions(AOptions) {
  FUi->setupUi(this);
  // Closing a pop-up while the main window sits in the tray must never end the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  // A reminder falls due while the user types elsewhere: it comes to the top but leaves the
  // keyboard where it is, so keys meant for another window never press its buttons.
  setAttribute(Qt::WA_ShowWithoutActivating);
  FtmrTopMost.setObjectName(QStringLiteral("tmrTopMost"));
  FtmrTopMost.setInterval(TopMostMSecs);
  SetEventDateRange(*FUi->txtFieldRemindLaterAbsoluteDate);
  ConnectControls();
  // The form's tab order starts with the done button, but the window opens with the focus on
  // the first control it created; the done button must have it.
  FUi->cmdDone->setFocus();
  PresetFromOptions();
  FUi->cmdEdit->setEnabled(static_cast<bool>(EditFieldHook));
}

// Freeing a pop-up changes the check box of its event in the main list.
TfrmFieldDetails::~TfrmFieldDetails() {
  DoRefreshRequired();
}

void TfrmFieldDetails::ConnectControls() {
  connect(FUi->cmdDone, &QPushButton::clicked, this, &TfrmFieldDetails::cmdDoneClick);
  connect(FUi->cmdFieldRemindLaterAbsolute, &QPushButton::clicked, this,
          &TfrmFieldDetails::cmdFieldRemindLaterAbsoluteClick);
  connect(FUi->cmdFieldRemindLaterRelative, &QPushButton::clicked, this,
          &TfrmFieldDetails::cmdFieldRemindLaterRelativeClick);
  connect(FUi->cmdEdit, &QPushButton::clicked, this, &TfrmFieldDetails::cmdEditClick);
  connect(FUi->cmdHide, &QPushButton::clicked, this, &TfrmFieldDetails::cmdHideClick);
  // Toggled rather than clicked: ticking the box from the options must act like a click.
  connect(FUi->cbShowOnTheTop, &QCheckBox::toggled, this, &TfrmFieldDetails::cbShowOnTheTopClick);
  connect(&FtmrTopMost, &QTimer::timeout, this, &TfrmFieldDetails::tmrTopMostTimer);
  Platform::InstallHelpKey(this);
}

// The moment to remind at is left empty by the options, so it starts at the window's creation.
void TfrmFieldDetails::PresetFromOptions() {
  const TMainOptions &options = OptionsOf(FOptions);
  FUi->txtFieldRemindLaterRelativeNumber->setValue(options.optRemindTimeRelativeNumber);
  PeriodLists::UpdatePeriodList(FUi->txtFieldRemindLaterRelativeType);
  PeriodLists::SetPeriodListValue(FUi->txtFieldRemindLaterRelativeType,
                                  options.optRemindTimeRelativeType);
  const QDateTime now = DateTime::ToQDateTime(DateTime::Now());
  FUi->txtFieldRemindLaterAbsoluteDate->setDate(now.date());
  FUi->txtFieldRemindLaterAbsoluteTime->setTime(now.time());
  FUi->cbShowOnTheTop->setChecked(options.optShowFieldDetailsOnTheTop);
}

bool TfrmFieldDetails::WantsDetails(const TQvField *AField) {
  return WantsDetails(AField, DateTime::Now());
}

bool TfrmFieldDetails::WantsDetails(const TQvField *AField, TDateTime Now) {
  const bool due = AField->RemindTime() <= Now;
  return (due && AField->AutoShowDetails()) != AField->UserChangeDetailsVisibility();
}

void TfrmFieldDetails::SetOnRefreshRequired(TfrmFieldDetailsOnRefreshRequired Value) {
  FOnRefreshRequired = std::move(Value);
}

void TfrmFieldDetails::SetOnPost(TfrmFieldDetailsOnPost Value) {
  FOnPost = std::move(Value);
}

void TfrmFieldDetails::SetOnLockTimers(TfrmFieldDetailsOnLockTimers Value) {
  FOnLockTimers = std::move(Value);
}

TQvFields *TfrmFieldDetails::Fields() const {
  return FFiles ? FFiles->Fields() : nullptr;
}

TQvField *TfrmFieldDetails::Field() const {
  TQvFields *fields = Fields();
  return fields ? fields->FindByID(FFieldID) : nullptr;
}

void TfrmFieldDetails::Refresh() {
  const TQvField *field = Field();
  if (!field) {
    hide();
    Release();
    return;
  }
  if (!WantsDetails(field)) {
    hide();
    Release();
    return;
  }
  ShowTexts(field);
  if (!FShownOnce) {
    FShownOnce = true;
    PlaceOnScreen();
    show();
  } else if (!isVisible() && (!parentWidget() || parentWidget()->isVisible())) {
    // Hidden together with the main window into the tray: back once the main window is.
    show();
  }
}

void TfrmFieldDetails::Release() {
  deleteLater();
}

// Every refresh comes here while the user may be reading or copying: a text set again, even
// unchanged, would drop the selection and scroll back to the top, so each is set only when it
// changed. The labels and the caption keep an unchanged text by themselves.
void TfrmFieldDetails::ShowTexts(const TQvField *AField) {
  if (AField->Description() != FDescription) {
    FDescription = AField->Description();
    // The memo breaks lines itself; a stored CR LF would show a stray character.
    QString text = FDescription;
    FUi->txtDescription->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  }
  SetChangedText(FUi->txtTaskTime, DateTime::FormatDateTime(sDateTimeFormat, AField->TaskTime()));
  SetChangedText(FUi->txtRemindTime,
                 DateTime::FormatDateTime(sDateTimeFormat, AField->RemindTime()));
  QString caption = AField->Description();
  setWindowTitle(caption.replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
  FUi->lblRepetitionInfo->setText(RepetitionText(AField));
}

// Never raises: the pop-up is refreshed with every refresh of the main window. An occurrence
// the calendar cannot hold is named as such, since Done refuses to move the event there; any
// other error shows as its own text.
QString TfrmFieldDetails::RepetitionText(const TQvField *AField) {
  if (!AField->RepetitionActive())
    return sOneTime;
  TDateTime next = 0;
  try {
    next = AField->NextTaskTime();
  } catch (const EConvertError &) {
    return sBeyondCalendar;
  } catch (const Exception &e) {
    return e.Message();
  }
  if (next == 0)
    return sRepeated;
  if (next == -1)
    return sLastRepetition;
  QString text = sNextRepetition;
  return text.replace(QStringLiteral("%NextTaskTime%"),
                      DateTime::FormatDateTime(sDateTimeFormat, next));
}

// A pop-up that opens while the one opened before it is still shown steps down and right from
// it, so neither covers the other; otherwise it opens over the middle of the main window.
void TfrmFieldDetails::PlaceOnScreen() {
  // The size the layout gives the window at its first show, known before it.
  ensurePolished();
  if (layout())
    layout()->activate();
  if (FCascadeAnchor && FCascadeAnchor->isVisible() && FCascadeAnchor->screen())
    move(CascadePosition(FCascadeAnchor->pos(), size(), ExpectedFrame(),
                         FCascadeAnchor->screen()->availableGeometry()));
  else if (FOwner)
    Platform::CentreOver(this, FOwner);
}

// Pop-ups opened in one pass are shown before the window manager has framed any of them; the
// frame of another window of the program stands in, and without one the style's title bar.
QMargins TfrmFieldDetails::ExpectedFrame() const {
  const QMargins frame = Platform::FrameMargins(this);
  return frame.isNull() ? QMargins(0, style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0)
                        : frame;
}

QPoint TfrmFieldDetails::CascadePosition(const QPoint &APrevious, const QSize &ASize,
                                         const QMargins &AFrame, const QRect &AArea) {
  const int step = std::max(CascadeOffset, AFrame.top());
  const QSize outer = ASize.grownBy(AFrame);
  QPoint at = APrevious + QPoint(step, step);
  // A window the work area cannot hold would be pushed back by the window manager, onto the
  // title bar of the one before.
  if (at.x() + outer.width() > AArea.right() + 1)
    at.setX(AArea.left());
  if (at.y() + outer.height() > AArea.bottom() + 1)
    at.setY(AArea.top());
  at.setX(std::max(at.x(), AArea.left()));
  at.setY(std::max(at.y(), AArea.top()));
  return at;
}

// The question opens a nested event loop in which a refresh may delete the event, or free this
// very window: everything needed afterwards is taken before it, and the event is looked up
// again by its ID after the answer.
void TfrmFieldDetails::cmdDoneClick() {
  if (!Field())
    return;
  const int fieldID = FFieldID;
  TQvFiles *const files = FFiles;
  const bool confirm = OptionsOf(FOptions).optConfirmFieldDone;
  const TfrmFieldDetailsOnPost onPost = FOnPost;
  {
    TLockTimersScope lock(FOnLockTimers);
    if (!confirm || ConfirmDone())
      DoneByID(files, fieldID);
  }
  if (onPost)
    onPost();
}

bool TfrmFieldDetails::ConfirmDone() const {
  if (Platform::Confirm(TQvField::DoneConfirmText()))
    return true;
  LogAdd(QStringLiteral("QvField"), QStringLiteral("Done"), QStringLiteral("Aborted by user."));
  return false;
}

void TfrmFieldDetails::cmdFieldRemindLaterAbsoluteClick() {
  TQvField *field = Field();
  if (!field)
    return;
  const QDate date = FUi->txtFieldRemindLaterAbsoluteDate->date();
  const QTime time = FUi->txtFieldRemindLaterAbsoluteTime->time();
  field->RemindLater(CombineDateTime(
      DateTime::EncodeDate(date.year(), date.month(), date.day()),
      DateTime::EncodeTime(time.hour(), time.minute(), time.second(), time.msec())));
  DoPost();
}

// A period the calendar cannot hold is refused in a box, inside which the timers wait, like for
// the done question; nothing is posted then, and nothing of this window is used after it.
void TfrmFieldDetails::cmdFieldRemindLaterRelativeClick() {
  TQvField *field = Field();
  if (!field)
    return;
  bool postponed = false;
  {
    TLockTimersScope lock(FOnLockTimers);
    postponed = TfrmEdit::RemindLater(
        field, FUi->txtFieldRemindLaterRelativeNumber->value(),
        PeriodLists::GetPeriodListValue(FUi->txtFieldRemindLaterRelativeType));
  }
  if (postponed)
    DoPost();
}

// The editor runs modally; like the done question it may outlive this window.
void TfrmFieldDetails::cmdEditClick() {
  if (!Field() || !EditFieldHook)
    return;
  const TEditFieldHook edit = EditFieldHook;
  const int fieldID = FFieldID;
  TQvFiles *const files = FFiles;
  const TfrmFieldDetailsOnPost onPost = FOnPost;
  {
    TLockTimersScope lock(FOnLockTimers);
    edit(files, fieldID);
  }
  if (onPost)
    onPost();
}

void TfrmFieldDetails::cmdHideClick() {
  FormHide();
  hide();
  Release();
}

void TfrmFieldDetails::cbShowOnTheTopClick() {
  SetTopMost(FUi->cbShowOnTheTop->isChecked());
  FtmrTopMost.stop();
}

void TfrmFieldDetails::tmrTopMostTimer() {
  if (FtmrTopMost.isActive())
    cbShowOnTheTopClick();
}

// A new pop-up whose box is not ticked stays above all windows for a while, so a reminder that
// opens while the user works elsewhere is seen; it ends on the timer or on activation.
void TfrmFieldDetails::FormShow() {
  if (FUi->cbShowOnTheTop->isChecked())
    return;
  SetTopMost(true);
  FtmrTopMost.start();
}

void TfrmFieldDetails::FormActivate() {
  if (FtmrTopMost.isActive())
    cbShowOnTheTopClick();
}

// The user closed the pop-up: the toggle now makes its event not want one, so it stays closed
// until the event's times change or the user ticks it in the main list. Only the user's own
// close comes here: a pop-up hidden with the main window, or closed because its event no
// longer wants it, leaves the toggle alone.
void TfrmFieldDetails::FormHide() {
  TQvField *field = Field();
  if (!field)
    return;
  field->SetUserChangeDetailsVisibility(!field->UserChangeDetailsVisibility());
  DoRefreshRequired();
}

// Changes the stays-on-top hint of the native window in place: setting the widget's flags
// would re-create the window, hiding it on the way and so running FormHide.
void TfrmFieldDetails::SetTopMost(bool Value) {
  Qt::WindowFlags flags = windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, Value);
  if (flags == windowFlags())
    return;
  overrideWindowFlags(flags);
  QWindow *window = windowHandle();
  if (!window)
    return;
  window->setFlags(flags);
  // Back among the other windows it stays the top one: a window manager puts a window that never
  // took the focus under the active one, and the reminder would vanish behind the window the
  // user looks at as soon as its time on top ends.
  if (!Value && isVisible())
    raise();
}

bool TfrmFieldDetails::event(QEvent *e) {
  switch (e->type()) {
  case QEvent::StatusTip:
    if (StatusHintHook)
      StatusHintHook(static_cast<QStatusTipEvent *>(e)->tip());
    return true;
  case QEvent::Show:
    if (!e->spontaneous())
      FormShow();
    break;
  case QEvent::WindowActivate:
    FormActivate();
    break;
  default:
    break;
  }
  return QWidget::event(e);
}

// Esc hides the pop-up like the hide button, but only when it reaches the window: an open list
// or calendar takes it first and closes just itself. A shortcut of the window would win over
// the open list and hide the whole pop-up.
void TfrmFieldDetails::keyPressEvent(QKeyEvent *e) {
  if (e->matches(QKeySequence::Cancel))
    cmdHideClick();
  else
    QWidget::keyPressEvent(e);
}

// The close box, or the window manager's close: the user's own close, like the hide button;
// the next refresh releases the window.
void TfrmFieldDetails::closeEvent(QCloseEvent *e) {
  QWidget::closeEvent(e);
  if (e->isAccepted())
    FormHide();
}

void TfrmFieldDetails::DoRefreshRequired() const {
  if (FOnRefreshRequired)
    FOnRefreshRequired();
}

void TfrmFieldDetails::DoPost() const {
  if (FOnPost)
    FOnPost();
}

// --- TfrmFieldDetailsList ---------------------------------------------------------------------

TfrmFieldDetailsList::TfrmFieldDetailsList(QWidget *AOwner) : FOwner(AOwner) {}

TfrmFieldDetailsList::~TfrmFieldDetailsList() {
  Clear();
}

void TfrmFieldDetailsList::SetFiles(TQvFiles *Value) {
  if (Value == FFiles)
    return;
  FFiles = Value;
  for (TfrmFieldDetails *popup : std::as_const(FItems))
    popup->SetFiles(Value);
}

TQvFields *TfrmFieldDetailsList::Fields() const {
  return FFiles ? FFiles->Fields() : nullptr;
}

// A pop-up that is a window of its own has no Qt parent; the list owns it and frees it in Clear.
TfrmFieldDetails *TfrmFieldDetailsList::Add() {
  auto *popup = new TfrmFieldDetails(FOwner, FOptions);
  popup->setObjectName(QStringLiteral("frmFieldDetails%1").arg(FNewID));
  ++FNewID;
  popup->SetFiles(FFiles);
  popup->SetOnRefreshRequired([this] { HandleOnRefreshRequired(); });
  popup->SetOnPost([this] { HandleOnPost(); });
  popup->SetOnLockTimers([this](bool LockIt) { HandleOnLockTimers(LockIt); });
  connect(popup, &QObject::destroyed, this, [this, popup] { FItems.removeOne(popup); });
  if (!FItems.isEmpty())
    popup->SetCascadeAnchor(FItems.constLast());
  FItems.append(popup);
  return popup;
}

void TfrmFieldDetailsList::Delete(int Index) {
  Items(Index)->Release();
}

void TfrmFieldDetailsList::DeleteByFieldID(int FieldID) {
  const int count = Count();
  for (int i = 0; i < count; ++i)
    if (Items(i)->FieldID() == FieldID)
      Delete(i);
}

TfrmFieldDetails *TfrmFieldDetailsList::FindByFieldID(int FieldID) const {
  for (TfrmFieldDetails *popup : FItems)
    if (popup->FieldID() == FieldID)
      return popup;
  return nullptr;
}

// One reading of the clock serves the walk over all events, which a long list takes on every core;
// the pop-ups are then made in list order.
void TfrmFieldDetailsList::Refresh() {
  const TDateTime now = DateTime::Now();
  if (TQvFields *fields = Fields())
    for (const int i : fields->IndicesWhere([now](const TQvField &field) {
           return TfrmFieldDetails::WantsDetails(&field, now);
         })) {
      const int id = fields->Items(i)->ID();
      if (!FindByFieldID(id))
        Add()->SetFieldID(id);
    }
  // Pop-ups that close only schedule their release; the guards keep the walk safe even if one
  // were freed on the way.
  const QList<QPointer<TfrmFieldDetails>> popups(FItems.cbegin(), FItems.cend());
  for (const QPointer<TfrmFieldDetails> &popup : popups)
    if (popup)
      popup->Refresh();
}

void TfrmFieldDetailsList::Clear() {
  const QList<QPointer<TfrmFieldDetails>> popups(FItems.cbegin(), FItems.cend());
  for (const QPointer<TfrmFieldDetails> &popup : popups)
    delete popup.data();
}

void TfrmFieldDetailsList::HandleOnRefreshRequired() const {
  if (FOnRefreshRequired)
    FOnRefreshRequired();
}

void TfrmFieldDetailsList::HandleOnPost() const {
  if (FOnPost)
    FOnPost();
}

void TfrmFieldDetailsList::HandleOnLockTimers(bool LockIt) const {
  if (FOnLockTimers)
    FOnLockTimers(LockIt);
}
