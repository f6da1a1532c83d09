#include "u_frmEdit.h"

#include "Errors.h"
#include "Help.h"
#include "MessageBox.h"
#include "u_Cathegories.h"
#include "u_DMShared.h"
#include "u_DateTime.h"
#include "u_Files.h"
#include "u_Options.h"
#include "u_PeriodLists.h"
#include "u_frmMain.h"
#include "ui_frmEdit.h"

#include <QFileInfo>
#include <QLayout>
#include <QStatusTipEvent>
#include <QTabBar>
#include <algorithm>
#include <cmath>

namespace {

const QString sCaptionNew = QStringLiteral("Přidání nové události");
const QString sCaptionEdit = QStringLiteral("Editace události");
const QString sReadOnly = QStringLiteral(
    "Událost nelze uložit, neboť některý z dotčených souborů je otevřen jen pro čtení.");
const QString sTaskTimePast = QStringLiteral(
    "Zadali jste datum a čas události v minulosti. Přejete si pokračovat v ukládání?");
const QString sRepetitionEndPast =
    QStringLiteral("Zadali jste datum a čas, kdy se má ukončit opakování události, v minulosti. "
                   "Přejete si pokračovat v ukládání?");
const QString sAfterTimePast = QStringLiteral(
    "Zadali jste datum a čas v Termínu vypršení v minulosti. Přejete si pokračovat v ukládání?");
const QString sBeforeOutOfRange =
    QStringLiteral("Událost nelze uložit, neboť začátek Upozorňování v předstihu by vyšel mimo "
                   "rozsah kalendáře (roky 1 až 9999).");
const QString sAfterOutOfRange = QStringLiteral(
    "Událost nelze uložit, neboť Termín vypršení by vyšel mimo rozsah kalendáře (roky 1 až 9999).");
const QString sNextOutOfRange = QStringLiteral("Událost nelze uložit, neboť příští Opakování by "
                                               "vyšlo mimo rozsah kalendáře (roky 1 až 9999).");
const QString sRemindLaterOutOfRange = QStringLiteral(
    "Připomenutí nelze posunout, neboť by vyšlo mimo rozsah kalendáře (roky 1 až 9999).");
const QString sNoTime = QStringLiteral("-");
const QString sDateTimeFormat = QStringLiteral("dd.mm.yyyy hh:nn:ss");

// The item lists of the repetition period positions: days name the weekdays, months the months.
const QString sWeekdays =
    QStringLiteral("1=Pondělí,2=Úterý,3=Středa,4=Čtvrtek,5=Pátek,6=Sobota,7=Neděle");
const QString sMonths =
    QStringLiteral("1=Leden,2=Únor,3=Březen,4=Duben,5=Květen,6=Červen,7=Červenec,8=Srpen,9=Září,"
                   "10=Říjen,11=Listopad,12=Prosinec");
constexpr int DaysPosition = 2;
constexpr int MonthsPosition = 4;

QString PeriodItemList(int Position) {
  if (Position == DaysPosition)
    return sWeekdays;
  if (Position == MonthsPosition)
    return sMonths;
  return QString();
}

QString FormatTime(TDateTime Value) {
  return DateTime::FormatDateTime(sDateTimeFormat, Value);
}

// The date and time boxes keep the exact value they were given: a value the user leaves alone
// is stored back to the last bit, so merely opening and confirming an event changes nothing
// (a changed task time would discard a postponed reminder).
const char *const ExactValue = "exactValue";

void SetDateBox(QDateEdit *Box, TDateTime Value) {
  const TDateTimeParts p = DateTime::Decode(Value);
  Box->setDate(QDate(p.Year, p.Month, p.Day));
  Box->setProperty(ExactValue, Value);
}

void SetTimeBox(QTimeEdit *Box, TDateTime Value) {
  const TDateTimeParts p = DateTime::Decode(Value);
  Box->setTime(QTime(p.Hour, p.Minute, p.Second, p.MilliSecond));
  Box->setProperty(ExactValue, Value);
}

// Whole days from the date box; only the whole part counts when combined with a time.
TDateTime DateOf(const QDateEdit *Box) {
  const QDate d = Box->date();
  const QVariant exact = Box->property(ExactValue);
  if (exact.isValid()) {
    const TDateTimeParts p = DateTime::Decode(exact.toDouble());
    if (QDate(p.Year, p.Month, p.Day) == d)
      return exact.toDouble();
  }
  return DateTime::EncodeDate(d.year(), d.month(), d.day());
}

// The time of day from the time box; only the fraction counts when combined with a date.
TDateTime TimeOf(const QTimeEdit *Box) {
  const QTime t = Box->time();
  const QVariant exact = Box->property(ExactValue);
  if (exact.isValid()) {
    const TDateTimeParts p = DateTime::Decode(exact.toDouble());
    if (p.Hour == t.hour() && p.Minute == t.minute() && p.Second == t.second())
      return exact.toDouble();
  }
  return DateTime::EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

// The days of the date box with the time of day of the time box. Before 30.12.1899 the days
// count backwards while the fraction still adds the time of day, so the time of day takes the
// sign of the days: once the user moves the date across that day, the two boxes no longer hold
// values of one sign, and a plain sum would land on another day at another time.
TDateTime DateTimeOf(const QDateEdit *Date, const QTimeEdit *Time) {
  const double days = DateTime::DatePart(DateOf(Date));
  const double timeOfDay = std::abs(DateTime::TimePart(TimeOf(Time)));
  return std::signbit(days) ? days - timeOfDay : days + timeOfDay;
}

void SetDateTimeBoxes(QDateEdit *Date, QTimeEdit *Time, TDateTime Value) {
  SetDateBox(Date, Value);
  SetTimeBox(Time, Value);
}

// The number boxes hold what the event stores as the date boxes do. A stored number the box
// cannot show (a period of 0, a warning of -5 minutes from an older file) is raised or lowered
// to the box's range; that shown value is stored only once the user changes the box or brings it
// into use by switching on its part of the event. Otherwise confirming an untouched event would
// change its repetition or warning and discard a postponed reminder.
const char *const EnabledWhenShown = "enabledWhenShown";

void SetNumberBox(QSpinBox *Box, int Value) {
  Box->setValue(Value);
  Box->setProperty(ExactValue, Value);
}

// Notes which boxes were in use once the event was shown.
void NoteNumberBoxesShown(std::initializer_list<QSpinBox *> Boxes) {
  for (QSpinBox *box : Boxes)
    box->setProperty(EnabledWhenShown, box->isEnabledTo(box->window()));
}

int NumberOf(const QSpinBox *Box) {
  const QVariant exact = Box->property(ExactValue);
  if (!exact.isValid())
    return Box->value();
  const int stored = exact.toInt();
  const bool untouched =
      Box->value() == std::clamp(stored, Box->minimum(), Box->maximum()) &&
      Box->isEnabledTo(Box->window()) == Box->property(EnabledWhenShown).toBool();
  return untouched ? stored : Box->value();
}

// Now with the seconds cut off: what a new event offers for each of its dates.
TDateTime NowToTheMinute() {
  TDateTimeParts p = DateTime::Decode(DateTime::Now());
  p.Second = 0;
  p.MilliSecond = 0;
  return DateTime::EncodeDateTime(p);
}

// What a dialog without a main window asks by: the values of a fresh options file.
const TMainOptions &DefaultOptions() {
  static const TMainOptions options = [] {
    TMainOptions o;
    o.optConfirmFieldExpiredDate = OptionDefaults::ConfirmFieldExpiredDate;
    return o;
  }();
  return options;
}

void SetEnabled(std::initializer_list<QWidget *> Widgets, bool On) {
  for (QWidget *w : Widgets)
    w->setEnabled(On);
}

} // namespace

TfrmEdit::TfrmEdit(QWidget *AOwner) : QDialog(AOwner), FUi(std::make_unique<Ui::frmEdit>()) {
  FUi->setupUi(this);
  FormCreate();
}

void SetEventDateRange(QDateEdit &ABox) {
  ABox.setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
}

TfrmEdit::~TfrmEdit() = default;

void TfrmEdit::FormCreate() {
  // A fixed border: the window keeps the size its layout asks for.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  layout()->setMenuBar(FUi->MainMenu1);
  FUi->txtID->setReadOnly(true);
  for (QDateEdit *box : {FUi->txtTaskDate, FUi->txtRepetitionEndAbsoluteDate,
                         FUi->txtBeforeAbsoluteDate, FUi->txtAfterAbsoluteDate})
    SetEventDateRange(*box);
  FUi->txtCathegory->setInsertPolicy(QComboBox::NoInsert);
  SetUpPeriodItemColumns();
  FFiles = nullptr;
  FFieldID = -1;
  InstallSharedActions();
  ConnectHandlers();
  UpdateControls();
}

// Three columns of equal width, each as wide as the view draws its widest weekday or month
// with its check box, and rows enough for all twelve months. The view keeps room for a scroll
// bar whenever one may appear and then fits only two columns, so it never shows one; and it
// starts a new row once a cell would reach its last pixel, hence the one spare pixel.
void TfrmEdit::SetUpPeriodItemColumns() {
  QListWidget *list = FUi->lstRepetitionPeriodItems;
  const QList<TPeriodItem> months = ParsePeriodItems(sMonths);
  for (const TPeriodItem &item : ParsePeriodItems(sWeekdays) + months) {
    auto *row = new QListWidgetItem(item.Name, list);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(Qt::Unchecked);
  }
  const QSize cell(list->sizeHintForColumn(0) + 8, list->sizeHintForRow(0) + 4);
  list->clear();
  constexpr int Columns = 3;
  const int rows = (static_cast<int>(months.size()) + Columns - 1) / Columns;
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setWrapping(true);
  // Uniform sizes would give every item the width of the first, and cut the longer names.
  list->setUniformItemSizes(false);
  list->setTextElideMode(Qt::ElideNone);
  list->setGridSize(cell);
  list->setFixedWidth(Columns * cell.width() + 1 + 2 * list->frameWidth());
  list->setMinimumHeight(rows * cell.height() + 2 * list->frameWidth());
}

void TfrmEdit::InstallSharedActions() {
  if (!DMShared)
    return;
  TDMShared &dm = *DMShared;
  FUi->mnuEdit->addAction(dm.miEditUndo);
  FUi->mnuEdit->addSeparator();
  FUi->mnuEdit->addActions({dm.miEditCut, dm.miEditCopy, dm.miEditPaste, dm.miEditSelectAll});
  FUi->mnuHelp->addAction(dm.actHelpContents);
  FUi->mnuHelp->addSeparator();
  FUi->mnuHelp->addActions(
      {dm.actHelpAutoCheckUpdate, dm.actHelpVisitWWW, dm.actHelpIssueTracker, dm.actHelpForum});
  FUi->mnuHelp->addSeparator();
  FUi->mnuHelp->addAction(dm.actHelpDonation);
  FUi->mnuHelp->addSeparator();
  FUi->mnuHelp->addAction(dm.actHelpAbout);
  FUi->ToolBar1->addActions({dm.miEditCut, dm.miEditCopy, dm.miEditPaste});
  for (QAction *action : findChildren<QAction *>()) {
    const QVariant index = action->property("imageIndex");
    if (index.isValid())
      action->setIcon(dm.Image(index.toInt()));
  }
}

void TfrmEdit::ConnectHandlers() {
  connect(FUi->actFileOK, &QAction::triggered, this, &TfrmEdit::actFileOKExecute);
  connect(FUi->actFileCancel, &QAction::triggered, this, &TfrmEdit::actFileCancelExecute);
  connect(FUi->actFileReload, &QAction::triggered, this, &TfrmEdit::actFileReloadExecute);
  connect(FUi->actFileSave, &QAction::triggered, this, &TfrmEdit::actFileSaveExecute);
  connect(FUi->actFileSaveAndNew, &QAction::triggered, this, &TfrmEdit::actFileSaveAndNewExecute);
  connect(FUi->actFileSaveAsNew, &QAction::triggered, this, &TfrmEdit::actFileSaveAsNewExecute);
  connect(FUi->actFileSaveAsNewClose, &QAction::triggered, this,
          &TfrmEdit::actFileSaveAsNewCloseExecute);
  // Toggled covers the mouse and the keyboard alike.
  for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
           FUi->cbRepetition, FUi->cbRepetitionPeriodItems, FUi->rbRepetitionEndAbsolute,
           FUi->rbRepetitionEndCount, FUi->rbRepetitionEndPermanent, FUi->cbBefore,
           FUi->rbBeforeRelative, FUi->rbBeforeAbsolute, FUi->cbAfter, FUi->rbAfterRelative,
           FUi->rbAfterAbsolute})
    connect(button, &QAbstractButton::toggled, this, &TfrmEdit::cbRepetitionClick);
  for (QComboBox *box : {FUi->txtRepetitionPeriodType, FUi->txtFile})
    connect(box, &QComboBox::currentIndexChanged, this, &TfrmEdit::txtRepetitionPeriodTypeChange);
  Platform::InstallHelpKey(this);
}

bool TfrmEdit::event(QEvent *e) {
  // The long part of a hint goes to the main window's status line, as for every window.
  if (e->type() == QEvent::StatusTip && frmMain) {
    frmMain->ApplicationHint(static_cast<QStatusTipEvent *>(e)->tip());
    return true;
  }
  return QDialog::event(e);
}

const TMainOptions &TfrmEdit::Options() const {
  if (FOptions)
    return *FOptions;
  if (frmMain)
    return frmMain->Options();
  return DefaultOptions();
}

TQvFields *TfrmEdit::Fields() const {
  return FFiles ? FFiles->Fields() : nullptr;
}

TQvField *TfrmEdit::Field() const {
  const TQvFields *fields = Fields();
  return fields && FFieldID >= 0 ? fields->FindByID(FFieldID) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Period lists

void TfrmEdit::UpdatePeriodList(QComboBox *txtPeriod) {
  PeriodLists::UpdatePeriodList(txtPeriod);
}

void TfrmEdit::SetPeriodListValue(QComboBox *txtPeriod, TQvFieldPeriodType Value) {
  PeriodLists::SetPeriodListValue(txtPeriod, Value);
}

TQvFieldPeriodType TfrmEdit::GetPeriodListValue(const QComboBox *txtPeriod) {
  return PeriodLists::GetPeriodListValue(txtPeriod);
}

bool TfrmEdit::RemindLater(TQvField *AField, int APeriodNumber, TQvFieldPeriodType APeriodType) {
  try {
    AField->RemindLater(APeriodNumber, APeriodType);
    return true;
  } catch (const EConvertError &) {
    Platform::ShowError(sRemindLaterOutOfRange);
    return false;
  }
}

QString TfrmEdit::SplitFirst(QString &AText) {
  const qsizetype comma = AText.indexOf(QLatin1Char(','));
  if (comma < 0)
    return std::exchange(AText, QString());
  const QString first = AText.left(comma);
  AText = AText.mid(comma + 1);
  return first;
}

QList<TfrmEdit::TPeriodItem> TfrmEdit::ParsePeriodItems(const QString &AList) {
  QList<TPeriodItem> items;
  QString rest = AList;
  while (!rest.isEmpty()) {
    const QString entry = SplitFirst(rest);
    if (entry.isEmpty())
      continue;
    const qsizetype equals = entry.indexOf(QLatin1Char('='));
    if (equals < 0)
      items.append({-1, entry});
    else
      items.append({entry.left(equals).toInt(), entry.mid(equals + 1)});
  }
  return items;
}

void TfrmEdit::FillPeriodItems() {
  QListWidget *list = FUi->lstRepetitionPeriodItems;
  const int position = PeriodLists::GetPeriodListIndex(FUi->txtRepetitionPeriodType);
  const QList<TPeriodItem> items =
      position < 0 ? QList<TPeriodItem>() : ParsePeriodItems(PeriodItemList(position));
  for (int i = 0; i < items.size(); ++i) {
    if (list->count() <= i) {
      auto *row = new QListWidgetItem(list);
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      row->setCheckState(Qt::Unchecked);
    }
    list->item(i)->setText(items.at(i).Name);
    list->item(i)->setData(Qt::UserRole, items.at(i).Number);
  }
  while (list->count() > items.size())
    delete list->takeItem(list->count() - 1);
}

void TfrmEdit::SetPeriodItemsChecked(const TQvFieldPeriodItems &Items) {
  QListWidget *list = FUi->lstRepetitionPeriodItems;
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem *row = list->item(i);
    row->setCheckState(Items.Contains(row->data(Qt::UserRole).toInt()) ? Qt::Checked
                                                                       : Qt::Unchecked);
  }
}

TQvFieldPeriodItems TfrmEdit::GetPeriodItemsChecked() const {
  TQvFieldPeriodItems items;
  const QListWidget *list = FUi->lstRepetitionPeriodItems;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked)
      items.Include(list->item(i)->data(Qt::UserRole).toInt());
  return items;
}

void TfrmEdit::ShowPeriodItems(const TQvFieldPeriodItems &Items) {
  SetPeriodItemsChecked(Items);
  FPeriodItems = Items;
  FPeriodItemsShown = GetPeriodItemsChecked();
  FPeriodItemsType = GetPeriodListValue(FUi->txtRepetitionPeriodType);
}

TQvFieldPeriodItems TfrmEdit::ShownPeriodItems() const {
  const TQvFieldPeriodItems ticked = GetPeriodItemsChecked();
  const bool untouched = ticked == FPeriodItemsShown &&
                         GetPeriodListValue(FUi->txtRepetitionPeriodType) == FPeriodItemsType;
  return untouched ? FPeriodItems : ticked;
}

// ---------------------------------------------------------------------------------------------
// Databases and categories

void TfrmEdit::FillCathegories() {
  QComboBox *box = FUi->txtCathegory;
  const QString text = box->currentText();
  const TQvFields *fields = Fields();
  const TQvCathegories *cathegories = fields ? fields->Cathegories() : nullptr;
  const int count = cathegories ? cathegories->Count() : 0;
  for (int i = 0; i < count; ++i) {
    if (box->count() <= i)
      box->addItem(QString());
    box->setItemText(i, cathegories->GetItem(i)->Text());
  }
  while (box->count() > count)
    box->removeItem(box->count() - 1);
  box->setEditText(text);
}

void TfrmEdit::FillFiles() {
  QComboBox *box = FUi->txtFile;
  const QString shown = box->currentText();
  box->setCurrentIndex(-1);
  const int count = FFiles ? FFiles->Count() : 0;
  int selected = -1;
  for (int i = 0; i < count; ++i) {
    const QString fileName = FFiles->Items(i)->FileName();
    const QString text =
        QFileInfo(fileName).fileName() + QStringLiteral(" [") + fileName + QLatin1Char(']');
    if (box->count() <= i)
      box->addItem(QString());
    box->setItemText(i, text);
    if (text == shown)
      selected = i;
  }
  while (box->count() > count)
    box->removeItem(box->count() - 1);
  box->setCurrentIndex(selected);
}

void TfrmEdit::SelectFileByID(int ID) {
  int position = -1;
  for (int i = 0; FFiles && i < FFiles->Count() && position < 0; ++i)
    if (FFiles->Items(i)->ID() == ID)
      position = i;
  FUi->txtFile->setCurrentIndex(position < FUi->txtFile->count() ? position : -1);
}

int TfrmEdit::GetSelectedFileID() const {
  const int index = FUi->txtFile->currentIndex();
  if (index < 0 || !FFiles || index >= FFiles->Count())
    return -1;
  return FFiles->Items(index)->ID();
}

int TfrmEdit::FirstFileID() const {
  return FFiles && FFiles->Count() > 0 ? FFiles->Items(0)->ID() : -1;
}

// ---------------------------------------------------------------------------------------------
// Showing an event

void TfrmEdit::Refresh(bool FullUpdate) {
  FRefreshing = true;
  struct TDone {
    bool &Flag;
    ~TDone() { Flag = false; }
  } done{FRefreshing};
  FillPeriodItems();
  FillCathegories();
  FillFiles();
  for (QComboBox *box :
       {FUi->txtRepetitionPeriodType, FUi->txtBeforeRelativeType, FUi->txtAfterRelativeType})
    UpdatePeriodList(box);
  if (const TQvField *field = Field()) {
    ShowField(*field);
  } else {
    setWindowTitle(sCaptionNew);
    FFieldID = -1;
    FUi->txtID->setValue(-1);
    FUi->txtLastUpdate->setText(sNoTime);
    FUi->txtRemindTime->setText(sNoTime);
    if (FullUpdate) {
      ShowNewDefaults();
    } else {
      FUi->txtBeforeTime->setText(sNoTime);
      FUi->txtAfterTime->setText(sNoTime);
    }
  }
  FRefreshing = false;
  UpdateControls();
  NoteNumberBoxesShown({FUi->txtRepetitionPeriodNumber, FUi->txtRepetitionEndCount,
                        FUi->txtBeforeRelativeNumber, FUi->txtAfterRelativeNumber});
}

void TfrmEdit::ShowField(const TQvField &AField) {
  setWindowTitle(sCaptionEdit);
  FUi->txtID->setValue(AField.ID());
  FUi->txtLastUpdate->setText(FormatTime(AField.LastUpdate()));
  FUi->txtRemindTime->setText(FormatTime(AField.RemindTime()));
  FUi->txtCathegory->setEditText(AField.Cathegory());
  SelectFileByID(AField.FileID() == -1 ? FirstFileID() : AField.FileID());
  ShowDescription(AField.Description());
  FUi->cbAutoShowDetails->setChecked(AField.AutoShowDetails());
  SetDateTimeBoxes(FUi->txtTaskDate, FUi->txtTaskTime, AField.TaskTime());

  FUi->cbRepetition->setChecked(AField.RepetitionActive());
  SetNumberBox(FUi->txtRepetitionPeriodNumber, AField.RepetitionPeriodNumber());
  SetPeriodListValue(FUi->txtRepetitionPeriodType, AField.RepetitionPeriodType());
  FUi->cbRepetitionPeriodItems->setChecked(AField.RepetitionPeriodItemsActive());
  FillPeriodItems();
  ShowPeriodItems(AField.RepetitionPeriodItems());
  FUi->cbRepetitionPeriodEndOfMonth->setChecked(AField.RepetitionPeriodEndOfMonth());
  switch (AField.RepetitionEndType()) {
  case qvfretAbsolute:
    FUi->rbRepetitionEndAbsolute->setChecked(true);
    break;
  case qvfretCount:
    FUi->rbRepetitionEndCount->setChecked(true);
    break;
  case qvfretPermanent:
    FUi->rbRepetitionEndPermanent->setChecked(true);
    break;
  }
  SetNumberBox(FUi->txtRepetitionEndCount, AField.RepetitionEndCount());
  SetDateTimeBoxes(FUi->txtRepetitionEndAbsoluteDate, FUi->txtRepetitionEndAbsoluteTime,
                   AField.RepetitionEndTime());

  FUi->cbBefore->setChecked(AField.BeforeActive());
  (AField.BeforeType() == qvfbtRelative ? FUi->rbBeforeRelative : FUi->rbBeforeAbsolute)
      ->setChecked(true);
  SetNumberBox(FUi->txtBeforeRelativeNumber, AField.BeforeRelativeNumber());
  SetPeriodListValue(FUi->txtBeforeRelativeType, AField.BeforeRelativeType());
  SetDateTimeBoxes(FUi->txtBeforeAbsoluteDate, FUi->txtBeforeAbsoluteTime,
                   AField.BeforeAbsoluteTime());
  FUi->txtBeforeTime->setText(FormatTime(AField.BeforeTime()));

  FUi->cbAfter->setChecked(AField.AfterActive());
  (AField.AfterType() == qvfatRelative ? FUi->rbAfterRelative : FUi->rbAfterAbsolute)
      ->setChecked(true);
  SetNumberBox(FUi->txtAfterRelativeNumber, AField.AfterRelativeNumber());
  SetPeriodListValue(FUi->txtAfterRelativeType, AField.AfterRelativeType());
  SetDateTimeBoxes(FUi->txtAfterAbsoluteDate, FUi->txtAfterAbsoluteTime,
                   AField.AfterAbsoluteTime());
  FUi->txtAfterTime->setText(FormatTime(AField.AfterTime()));
}

// The values a new event starts with; fixed, whatever the options say about postponing.
void TfrmEdit::ShowNewDefaults() {
  const TDateTime now = NowToTheMinute();
  FUi->txtCathegory->setEditText(QString());
  SelectFileByID(FirstFileID());
  ShowDescription(QString());
  SetDateTimeBoxes(FUi->txtTaskDate, FUi->txtTaskTime, now);
  FUi->cbAutoShowDetails->setChecked(false);

  FUi->cbRepetition->setChecked(false);
  // No period of 0 fits the box: a new event stores the 1 it shows.
  SetNumberBox(FUi->txtRepetitionPeriodNumber, 1);
  SetPeriodListValue(FUi->txtRepetitionPeriodType, qvfptDays);
  FUi->cbRepetitionPeriodItems->setChecked(false);
  FillPeriodItems();
  ShowPeriodItems(TQvFieldPeriodItems());
  FUi->cbRepetitionPeriodEndOfMonth->setChecked(true);
  FUi->rbRepetitionEndPermanent->setChecked(true);
  SetNumberBox(FUi->txtRepetitionEndCount, 0);
  SetDateTimeBoxes(FUi->txtRepetitionEndAbsoluteDate, FUi->txtRepetitionEndAbsoluteTime, now);

  FUi->cbBefore->setChecked(false);
  FUi->rbBeforeRelative->setChecked(true);
  SetNumberBox(FUi->txtBeforeRelativeNumber, 0);
  SetPeriodListValue(FUi->txtBeforeRelativeType, qvfptMinutes);
  SetDateTimeBoxes(FUi->txtBeforeAbsoluteDate, FUi->txtBeforeAbsoluteTime, now);
  FUi->txtBeforeTime->setText(sNoTime);

  FUi->cbAfter->setChecked(false);
  FUi->rbAfterRelative->setChecked(true);
  SetNumberBox(FUi->txtAfterRelativeNumber, 0);
  SetPeriodListValue(FUi->txtAfterRelativeType, qvfptMinutes);
  SetDateTimeBoxes(FUi->txtAfterAbsoluteDate, FUi->txtAfterAbsoluteTime, now);
  FUi->txtAfterTime->setText(sNoTime);
}

void TfrmEdit::ShowDescription(const QString &Text) {
  FUi->txtDescription->setPlainText(Text);
  FDescription = Text;
  FDescriptionShown = FUi->txtDescription->toPlainText();
}

// The text box shows every line break as one; an edited description is stored with the CR LF
// breaks of the database files.
QString TfrmEdit::ShownDescription() const {
  const QString shown = FUi->txtDescription->toPlainText();
  if (shown == FDescriptionShown)
    return FDescription;
  return QString(shown).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// ---------------------------------------------------------------------------------------------
// Enabling rules

void TfrmEdit::cbRepetitionClick() {
  if (!FRefreshing)
    UpdateControls();
}

void TfrmEdit::txtRepetitionPeriodTypeChange() {
  if (!FRefreshing)
    UpdateControls();
}

void TfrmEdit::HighlightTab(QWidget *Page, bool On) {
  QTabBar *tabs = FUi->pgEdit->tabBar();
  const int index = FUi->pgEdit->indexOf(Page);
  tabs->setTabTextColor(index, On ? palette().color(QPalette::Highlight) : QColor());
}

void TfrmEdit::UpdateControls() {
  // The ticked numbers survive a change of the period type where the new list holds them.
  const TQvFieldPeriodItems ticked = GetPeriodItemsChecked();
  FillPeriodItems();
  SetPeriodItemsChecked(ticked);

  const bool r = FUi->cbRepetition->isChecked();
  const bool b = FUi->cbBefore->isChecked();
  const bool a = FUi->cbAfter->isChecked();
  HighlightTab(FUi->tsRepetition, r);
  HighlightTab(FUi->tsBefore, b);
  HighlightTab(FUi->tsAfter, a);

  SetEnabled({FUi->txtRepetitionPeriodNumber, FUi->txtRepetitionPeriodType,
              FUi->rbRepetitionEndAbsolute, FUi->rbRepetitionEndCount,
              FUi->rbRepetitionEndPermanent, FUi->lblRepetition1, FUi->lblRepetition2,
              FUi->lblRepetition3},
             r);
  const TQvFieldPeriodType type = GetPeriodListValue(FUi->txtRepetitionPeriodType);
  FUi->cbRepetitionPeriodEndOfMonth->setEnabled(r && (type == qvfptMonths || type == qvfptYears));
  const bool hasItems = FUi->lstRepetitionPeriodItems->count() > 0;
  FUi->cbRepetitionPeriodItems->setEnabled(r && hasItems);
  FUi->lstRepetitionPeriodItems->setEnabled(r && hasItems &&
                                            FUi->cbRepetitionPeriodItems->isChecked());
  SetEnabled({FUi->txtRepetitionEndAbsoluteDate, FUi->txtRepetitionEndAbsoluteTime},
             r && FUi->rbRepetitionEndAbsolute->isChecked());
  FUi->txtRepetitionEndCount->setEnabled(r && FUi->rbRepetitionEndCount->isChecked());

  SetEnabled({FUi->rbBeforeRelative, FUi->rbBeforeAbsolute, FUi->lblBefore1, FUi->lblBefore2,
              FUi->lblBefore3, FUi->lblBefore4, FUi->txtBeforeTime},
             b);
  SetEnabled({FUi->txtBeforeRelativeNumber, FUi->txtBeforeRelativeType},
             b && FUi->rbBeforeRelative->isChecked());
  SetEnabled({FUi->txtBeforeAbsoluteDate, FUi->txtBeforeAbsoluteTime},
             b && FUi->rbBeforeAbsolute->isChecked());

  SetEnabled({FUi->rbAfterRelative, FUi->rbAfterAbsolute, FUi->lblAfter1, FUi->lblAfter2,
              FUi->lblAfter3, FUi->lblAfter4, FUi->txtAfterTime},
             a);
  SetEnabled({FUi->txtAfterRelativeNumber, FUi->txtAfterRelativeType},
             a && FUi->rbAfterRelative->isChecked());
  SetEnabled({FUi->txtAfterAbsoluteDate, FUi->txtAfterAbsoluteTime},
             a && FUi->rbAfterAbsolute->isChecked());

  // An event kept nowhere would be lost at the next save: storing needs a database.
  const bool hasDatabase = GetSelectedFileID() >= 0;
  const bool canStore = hasDatabase && !IsReadOnly(true, true);
  const bool canStoreCopy = hasDatabase && !IsReadOnly(false, true);
  FUi->actFileSave->setEnabled(canStore);
  FUi->actFileSaveAndNew->setEnabled(canStore);
  FUi->actFileOK->setEnabled(canStore);
  FUi->actFileSaveAsNew->setEnabled(canStoreCopy);
  FUi->actFileSaveAsNewClose->setEnabled(canStoreCopy);
}

bool TfrmEdit::IsReadOnly(bool CheckField, bool CheckSelected) const {
  if (CheckField && FFiles) {
    if (const TQvField *field = Field()) {
      const TQvFile *file = FFiles->FindByID(field->FileID());
      if (file && file->ReadOnly())
        return true;
    }
  }
  if (CheckSelected && FFiles) {
    const int id = GetSelectedFileID();
    if (id >= 0)
      if (const TQvFile *file = FFiles->FindByID(id))
        return file->ReadOnly();
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Storing

bool TfrmEdit::ConfirmPastDates() const {
  if (DateTime::Now() > DateTimeOf(FUi->txtTaskDate, FUi->txtTaskTime) &&
      !Platform::Confirm(sTaskTimePast))
    return false;
  if (FUi->cbRepetition->isChecked() && FUi->rbRepetitionEndAbsolute->isChecked() &&
      DateTime::Now() >
          DateTimeOf(FUi->txtRepetitionEndAbsoluteDate, FUi->txtRepetitionEndAbsoluteTime) &&
      !Platform::Confirm(sRepetitionEndPast))
    return false;
  if (FUi->cbAfter->isChecked() && FUi->rbAfterAbsolute->isChecked() &&
      DateTime::Now() > DateTimeOf(FUi->txtAfterAbsoluteDate, FUi->txtAfterAbsoluteTime) &&
      !Platform::Confirm(sAfterTimePast))
    return false;
  return true;
}

// The event is stored whole or not at all: a value whose times would leave the calendar is
// refused before anything is asked or touched. The questions run a nested event loop in which a
// refresh may delete the event: it is looked up again only after them.
bool TfrmEdit::Post() {
  if (!TimesFit(ShownValues(Field())))
    return false;
  if (Options().optConfirmFieldExpiredDate && !ConfirmPastDates())
    return false;
  if (IsReadOnly(true, true)) {
    Platform::ShowError(sReadOnly);
    return false;
  }
  TQvFields *fields = Fields();
  if (!fields || GetSelectedFileID() < 0)
    return false;
  TQvField *field = Field();
  const TQvFieldValues values = ShownValues(field);
  if (!field || FFieldID < 0) {
    field = fields->Add();
    FFieldID = field->ID();
  }
  field->Assign(values);
  return true;
}

// One message names the part whose time does not fit, and its page comes to the front.
bool TfrmEdit::TimesFit(const TQvFieldValues &Values) {
  const auto refuse = [this](QWidget *Page, const QString &Text) {
    FUi->pgEdit->setCurrentWidget(Page);
    Platform::ShowError(Text);
    return false;
  };
  switch (TQvField::FindTimeFault(Values)) {
  case TQvFieldTimeFault::Before:
    return refuse(FUi->tsBefore, sBeforeOutOfRange);
  case TQvFieldTimeFault::After:
    return refuse(FUi->tsAfter, sAfterOutOfRange);
  case TQvFieldTimeFault::NextTaskTime:
    return refuse(FUi->tsRepetition, sNextOutOfRange);
  case TQvFieldTimeFault::None:
    break;
  }
  return true;
}

// What the controls show, as the values of the event; a choice of radio buttons with none
// selected keeps the event's own value (a new event's without one).
TQvFieldValues TfrmEdit::ShownValues(const TQvField *AField) const {
  TQvFieldValues v = AField ? AField->Values() : TQvFieldValues();
  v.Cathegory = FUi->txtCathegory->currentText();
  v.FileID = GetSelectedFileID();
  v.Description = ShownDescription();
  v.TaskTime = DateTimeOf(FUi->txtTaskDate, FUi->txtTaskTime);
  v.AutoShowDetails = FUi->cbAutoShowDetails->isChecked();
  v.RepetitionActive = FUi->cbRepetition->isChecked();
  v.RepetitionPeriodNumber = NumberOf(FUi->txtRepetitionPeriodNumber);
  v.RepetitionPeriodType = GetPeriodListValue(FUi->txtRepetitionPeriodType);
  v.RepetitionPeriodItemsActive = FUi->cbRepetitionPeriodItems->isChecked();
  v.RepetitionPeriodItems = ShownPeriodItems();
  v.RepetitionPeriodEndOfMonth = FUi->cbRepetitionPeriodEndOfMonth->isChecked();
  if (FUi->rbRepetitionEndAbsolute->isChecked())
    v.RepetitionEndType = qvfretAbsolute;
  else if (FUi->rbRepetitionEndCount->isChecked())
    v.RepetitionEndType = qvfretCount;
  else if (FUi->rbRepetitionEndPermanent->isChecked())
    v.RepetitionEndType = qvfretPermanent;
  v.RepetitionEndCount = NumberOf(FUi->txtRepetitionEndCount);
  v.RepetitionEndTime =
      DateTimeOf(FUi->txtRepetitionEndAbsoluteDate, FUi->txtRepetitionEndAbsoluteTime);
  v.BeforeActive = FUi->cbBefore->isChecked();
  if (FUi->rbBeforeRelative->isChecked())
    v.BeforeType = qvfbtRelative;
  else if (FUi->rbBeforeAbsolute->isChecked())
    v.BeforeType = qvfbtAbsolute;
  v.BeforeRelativeNumber = NumberOf(FUi->txtBeforeRelativeNumber);
  v.BeforeRelativeType = GetPeriodListValue(FUi->txtBeforeRelativeType);
  v.BeforeAbsoluteTime = DateTimeOf(FUi->txtBeforeAbsoluteDate, FUi->txtBeforeAbsoluteTime);
  v.AfterActive = FUi->cbAfter->isChecked();
  if (FUi->rbAfterRelative->isChecked())
    v.AfterType = qvfatRelative;
  else if (FUi->rbAfterAbsolute->isChecked())
    v.AfterType = qvfatAbsolute;
  v.AfterRelativeNumber = NumberOf(FUi->txtAfterRelativeNumber);
  v.AfterRelativeType = GetPeriodListValue(FUi->txtAfterRelativeType);
  v.AfterAbsoluteTime = DateTimeOf(FUi->txtAfterAbsoluteDate, FUi->txtAfterAbsoluteTime);
  return v;
}

// ---------------------------------------------------------------------------------------------
// Actions

void TfrmEdit::actFileOKExecute() {
  if (Post())
    accept();
}

// Esc is not bound to this action: the dialog's own key handling cancels the same way, and it
// sees Esc only when no open list or calendar took it first. As a shortcut of the window, Esc in
// an open list would close the whole dialog and drop the edit.
void TfrmEdit::actFileCancelExecute() {
  reject();
}

void TfrmEdit::actFileReloadExecute() {
  Refresh(true);
}

void TfrmEdit::actFileSaveExecute() {
  if (Post())
    Refresh(true);
}

void TfrmEdit::actFileSaveAndNewExecute() {
  if (!Post())
    return;
  FFieldID = -1;
  Refresh(true);
}

// A copy is stored as a new event whatever happens to the question: a refused store leaves the
// dialog in new mode, so the source event is never touched by a later store.
void TfrmEdit::actFileSaveAsNewExecute() {
  FFieldID = -1;
  if (Post())
    Refresh(true);
  else
    UpdateControls();
}

void TfrmEdit::actFileSaveAsNewCloseExecute() {
  FFieldID = -1;
  if (Post())
    accept();
  else
    UpdateControls();
}
