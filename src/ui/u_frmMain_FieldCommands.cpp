// The main window's event commands: add, edit, duplicate, delete and done, with the keys and the
// double click of the event list, and postponing the selected event with the boxes below it.
#include "u_frmMain.h"
#include "u_frmMain_p.h"

#include "MessageBox.h"
#include "TrayIcon.h"
#include "u_Files.h"
#include "u_Log.h"
#include "u_PeriodLists.h"
#include "u_StringRoutines.h"
#include "u_frmEdit.h"
#include "ui_frmMain.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QTimer>

using FrmMainParts::TLockGuard;

namespace {

const QString FieldDeleteConfirmText = QStringLiteral(
    "Vybraná událost bude smazána.\n\r\n\rPoznámka: Tímto událost smažete úplně, chcete-li ji "
    "pouze zpracovat jako hotovou, použijte tlačítko Hotovo.");

// Hands the event list's key releases and its view's double clicks to the main window. A key
// acts on its release only when the list also had its press: the Enter that confirms a dialog
// is pressed there, and its release must not open the editor once the focus is back here.
class TFieldListEvents : public QObject {
public:
  TFieldListEvents(QTreeWidget *AList, std::function<void()> ADblClick,
                   std::function<void(int, Qt::KeyboardModifiers)> AKeyUp)
      : QObject(AList), FList(AList), FDblClick(std::move(ADblClick)), FKeyUp(std::move(AKeyUp)) {
    AList->installEventFilter(this);
    AList->viewport()->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override {
    if (Event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
      // A double click into the empty area below the rows selects nothing, so it adds an event
      // rather than editing the row selected before.
      if (!FList->itemAt(static_cast<QMouseEvent *>(Event)->position().toPoint()))
        FList->clearSelection();
      // After the view has handled the click, so the selection is the one the user sees.
      QTimer::singleShot(0, this, FDblClick);
    } else if (Event->type() == QEvent::KeyPress) {
      const auto *key = static_cast<QKeyEvent *>(Event);
      if (!key->isAutoRepeat())
        FPressed.insert(key->key());
    } else if (Event->type() == QEvent::KeyRelease) {
      const auto *key = static_cast<QKeyEvent *>(Event);
      // The keypad flag is no shift key: keypad Enter acts like Enter.
      if (!key->isAutoRepeat() && FPressed.remove(key->key()))
        FKeyUp(key->key(), key->modifiers() & ~Qt::KeypadModifier);
    } else if (Event->type() == QEvent::FocusOut) {
      // A press whose release went elsewhere is forgotten, so no later release acts on it.
      FPressed.clear();
    }
    return QObject::eventFilter(Watched, Event);
  }

private:
  QTreeWidget *FList;
  QSet<int> FPressed;
  std::function<void()> FDblClick;
  std::function<void(int, Qt::KeyboardModifiers)> FKeyUp;
};

} // namespace

void TfrmMain::ConnectFieldCommands() {
  connect(FUi->actFileRefresh, &QAction::triggered, this, &TfrmMain::actFileRefreshExecute);
  connect(FUi->actFieldAdd, &QAction::triggered, this, &TfrmMain::actFieldAddExecute);
  connect(FUi->actFieldEdit, &QAction::triggered, this, &TfrmMain::actFieldEditExecute);
  connect(FUi->actFieldDuplicate, &QAction::triggered, this, &TfrmMain::actFieldDuplicateExecute);
  connect(FUi->actFieldDelete, &QAction::triggered, this, &TfrmMain::actFieldDeleteExecute);
  connect(FUi->actFieldDone, &QAction::triggered, this, &TfrmMain::actFieldDoneExecute);
  connect(FUi->cmdFieldRemindLaterAbsolute, &QPushButton::clicked, this,
          &TfrmMain::cmdFieldRemindLaterAbsoluteClick);
  connect(FUi->cmdFieldRemindLaterRelative, &QPushButton::clicked, this,
          &TfrmMain::cmdFieldRemindLaterRelativeClick);
  new TFieldListEvents(
      FUi->lwFields, [this] { lwFieldsDblClick(); },
      [this](int Key, Qt::KeyboardModifiers Shift) { lwFieldsKeyUp(Key, Shift); });
}

void TfrmMain::ShowFieldEditor(TQvFiles *AFiles, int FieldID, bool AsNew) {
  TfrmEdit editor(this);
  editor.SetFiles(AFiles);
  editor.SetFieldID(FieldID);
  editor.Refresh(true);
  if (AsNew) {
    editor.SetFieldID(-1);
    editor.Refresh(false);
  }
  editor.exec();
}

void TfrmMain::actFileRefreshExecute() {
  RequestRefresh();
}

void TfrmMain::actFieldAddExecute() {
  {
    TLockGuard lock(this);
    // Started from the tray menu the window stays in the tray once the editor closes.
    const bool wasVisible = trayMain->ApplicationVisible();
    ShowFieldEditor(FFiles.get(), -1, false);
    if (trayMain->ApplicationVisible() != wasVisible)
      trayMain->SetApplicationVisible(wasVisible);
  }
  Post(true);
}

// The editor opens on the selected event, or on a new copy of it.
void TfrmMain::EditSelectedField(bool AsNew) {
  const int id = GetSelectedFieldID();
  if (id < 0)
    return;
  {
    TLockGuard lock(this);
    ShowFieldEditor(FFiles.get(), id, AsNew);
  }
  Post(true);
}

void TfrmMain::actFieldEditExecute() {
  EditSelectedField(false);
}

void TfrmMain::actFieldDuplicateExecute() {
  EditSelectedField(true);
}

// The question runs a nested event loop in which a refresh already requested may delete the
// event or change the selection: the event is the one selected when the command started, and it
// is looked up again after the answer.
void TfrmMain::actFieldDeleteExecute() {
  const int id = GetSelectedFieldID();
  if (id < 0)
    return;
  {
    TLockGuard lock(this);
    if (FOptions.optConfirmFieldDelete && !Platform::Confirm(FieldDeleteConfirmText))
      return;
    TQvFields *fields = GetFields();
    if (fields && fields->FindByID(id))
      fields->DeleteID(id);
  }
  Post(true);
}

// As for deleting, the question is asked here rather than inside Done, so the event is found
// again after the answer instead of being used after a refresh may have freed it.
void TfrmMain::actFieldDoneExecute() {
  const int id = GetSelectedFieldID();
  if (id < 0 || !GetFields() || !GetFields()->FindByID(id))
    return;
  {
    TLockGuard lock(this);
    if (FOptions.optConfirmFieldDone && !Platform::Confirm(TQvField::DoneConfirmText())) {
      LogAdd(QStringLiteral("QvField"), QStringLiteral("Done"), QStringLiteral("Aborted by user."));
    } else {
      TQvFields *fields = GetFields();
      TQvField *field = fields ? fields->FindByID(id) : nullptr;
      if (field && field->Done(false))
        fields->DeleteID(id);
    }
  }
  Post(true);
}

void TfrmMain::ExecuteListAction(QAction *Action) {
  UpdateControls();
  if (Action->isEnabled())
    Action->trigger();
}

void TfrmMain::lwFieldsDblClick() {
  ExecuteListAction(GetSelectedFieldID() < 0 ? FUi->actFieldAdd : FUi->actFieldEdit);
}

void TfrmMain::lwFieldsKeyUp(int Key, Qt::KeyboardModifiers Shift) {
  const bool enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
  if (Shift == Qt::NoModifier && Key == Qt::Key_Insert)
    ExecuteListAction(FUi->actFieldAdd);
  else if (Shift == Qt::NoModifier && Key == Qt::Key_Delete)
    ExecuteListAction(FUi->actFieldDelete);
  else if (Shift == Qt::NoModifier && enter)
    ExecuteListAction(FUi->actFieldEdit);
  else if (Shift == Qt::ShiftModifier && enter)
    ExecuteListAction(FUi->actFieldDone);
}

// The program's one clock, so the boxes start from the same "now" as every due check. Set
// whenever another event becomes selected: a value from the window's creation would be hours
// old after a long run.
void TfrmMain::PresetRemindLaterAbsolute() {
  const QDateTime now = DateTime::ToQDateTime(DateTime::Now());
  FUi->txtFieldRemindLaterAbsoluteDate->setDate(now.date());
  FUi->txtFieldRemindLaterAbsoluteTime->setTime(now.time());
}

void TfrmMain::cmdFieldRemindLaterAbsoluteClick() {
  TQvFields *fields = GetFields();
  TQvField *field = fields ? fields->FindByID(GetSelectedFieldID()) : nullptr;
  if (!field)
    return;
  const QDate d = FUi->txtFieldRemindLaterAbsoluteDate->date();
  const QTime t = FUi->txtFieldRemindLaterAbsoluteTime->time();
  field->RemindLater(CombineDateTime(DateTime::EncodeDate(d.year(), d.month(), d.day()),
                                     DateTime::EncodeTime(t.hour(), t.minute(), t.second(), 0)));
  Post(true);
}

// A period the calendar cannot hold is refused in a box, inside which the timers wait; the
// event then stays as it was and nothing is saved.
void TfrmMain::cmdFieldRemindLaterRelativeClick() {
  TQvFields *fields = GetFields();
  TQvField *field = fields ? fields->FindByID(GetSelectedFieldID()) : nullptr;
  if (!field)
    return;
  bool postponed = false;
  {
    TLockGuard lock(this);
    postponed = TfrmEdit::RemindLater(
        field, FUi->txtFieldRemindLaterRelativeNumber->value(),
        PeriodLists::GetPeriodListValue(FUi->txtFieldRemindLaterRelativeType));
  }
  if (postponed)
    Post(true);
}
