#include "u_frmProgress.h"

#include "WindowPlacement.h"
#include "ui_frmProgress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>

namespace {

QList<TfrmProgress *> &FormsList() {
  static QList<TfrmProgress *> forms;
  return forms;
}

// Repaints during a long operation are limited to one per this many milliseconds.
constexpr qint64 RepaintInterval = 50;

void SetText(QTreeWidgetItem *item, int column, const QString &text, bool &suspended,
             QWidget *list) {
  if (item->text(column) == text)
    return;
  if (!suspended) {
    list->setUpdatesEnabled(false);
    suspended = true;
  }
  item->setText(column, text);
}

QString PercentText(int APercent) {
  return QString::number(APercent) + QStringLiteral(" %");
}

QString PercentText(const TQvProgressField &f) {
  if (f.HasPositionStart() && f.HasPositionEnd())
    return PercentText(f.Percent());
  if (f.HasPositionStart())
    return QString::number(static_cast<qint64>(f.Position()) - f.PositionStart() + 1) +
           QStringLiteral(" #");
  return QStringLiteral("-");
}

// Sets a bar's range and position, each only when it differs; the maximum first moves up
// when it would fall below the new minimum. The bar's own text would cut the fraction off; it
// shows the operation's percentage, rounded as in the list of operations.
void SetBar(QProgressBar *bar, bool visible, int start, int end, int position, int percent) {
  if (bar->isVisibleTo(bar->parentWidget()) != visible)
    bar->setVisible(visible);
  if (!visible)
    return;
  if (bar->minimum() != start) {
    if (bar->maximum() < start)
      bar->setMaximum(start);
    bar->setMinimum(start);
  }
  if (bar->maximum() != end)
    bar->setMaximum(end);
  if (bar->value() != position)
    bar->setValue(position);
  if (const QString text = PercentText(percent); bar->format() != text)
    bar->setFormat(text);
}

} // namespace

TfrmProgress::TfrmProgress(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FUi(std::make_unique<Ui::frmProgress>()) {
  FUi->setupUi(this);
  // The window that started the operation is locked while it runs, and is often modal itself:
  // window managers keep a modal window above its other children, but never above its own
  // modal child.
  if (parent)
    setWindowModality(Qt::WindowModal);
  QFont font = this->font();
  font.setPointSize(8);
  setFont(font);
  QTreeWidget *list = FUi->lwActions;
  // The ID column is there but practically hidden; the header would not let a column be
  // narrower than its style's minimum.
  list->header()->setMinimumSectionSize(1);
  list->setColumnWidth(0, 1);
  list->header()->setStretchLastSection(false);
  list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  list->setColumnWidth(3, 100);
  FormsList().append(this);
  FLastRepaint.start();
}

TfrmProgress::~TfrmProgress() {
  FormsList().removeAll(this);
}

const QList<TfrmProgress *> &TfrmProgress::ProgressForms() {
  return FormsList();
}

bool TfrmProgress::AnyOperationRunning() {
  for (const TfrmProgress *form : FormsList())
    if (form->FFields.Count() > 0)
      return true;
  return false;
}

void TfrmProgress::HideAll() {
  for (TfrmProgress *form : FormsList())
    if (form->isVisible())
      form->hide();
}

void TfrmProgress::ProgressInit(const QString &ATitle) {
  FFields.Add()->SetTitle(ATitle);
  RefreshDisplay();
}

void TfrmProgress::ProgressInit(const QString &ATitle, int APositionStart) {
  TQvProgressField *f = FFields.Add();
  f->SetTitle(ATitle);
  f->SetPositionStart(APositionStart);
  f->SetPosition(APositionStart);
  f->SetHasPositionStart(true);
  f->SetHasPositionEnd(false);
  RefreshDisplay();
}

void TfrmProgress::ProgressInit(const QString &ATitle, int APositionStart, int APositionEnd) {
  TQvProgressField *f = FFields.Add();
  f->SetTitle(ATitle);
  f->SetPositionStart(APositionStart);
  f->SetPosition(APositionStart);
  f->SetHasPositionStart(true);
  f->SetPositionEnd(APositionEnd);
  f->SetHasPositionEnd(true);
  RefreshDisplay();
}

void TfrmProgress::ProgressSetEnd(int APositionEnd) {
  if (FFields.Count() == 0)
    return;
  TQvProgressField *f = FFields.Items(FFields.Count() - 1);
  f->SetPositionEnd(APositionEnd);
  f->SetHasPositionEnd(true);
  RefreshDisplay();
}

// No pause here: a tenth of a second per call made the wizard's import of 400,000 events run for
// hours. The window is shown and repainted all the same, since the refresh lets pending events
// through.
void TfrmProgress::ProgressSet(int APosition) {
  if (FFields.Count() == 0)
    return;
  FFields.Items(FFields.Count() - 1)->SetPosition(APosition);
  RefreshDisplay();
}

void TfrmProgress::ProgressDone() {
  if (FFields.Count() == 0)
    return;
  FFields.Delete(FFields.Count() - 1);
  RefreshDisplay();
}

void TfrmProgress::DoLockUI(bool NeedLock) {
  if (OnLockUI)
    OnLockUI(NeedLock);
}

void TfrmProgress::RefreshRows(bool &suspended) {
  QTreeWidget *list = FUi->lwActions;
  int r = -1;
  for (int i = 0; i < FFields.Count(); ++i) {
    const TQvProgressField &f = *FFields.Items(i);
    if (!f.ShowIt())
      continue;
    ++r;
    while (list->topLevelItemCount() < r + 1) {
      if (!suspended) {
        list->setUpdatesEnabled(false);
        suspended = true;
      }
      list->addTopLevelItem(new QTreeWidgetItem(QStringList(4, QString())));
    }
    QTreeWidgetItem *item = list->topLevelItem(r);
    SetText(item, 0, QString::number(f.ID()), suspended, list);
    SetText(item, 1, f.Title(), suspended, list);
    SetText(item, 2, PercentText(f), suspended, list);
    SetText(item, 3, QString::number(f.ElapsedMSecs() / 1000) + QStringLiteral(" s"), suspended,
            list);
  }
  while (list->topLevelItemCount() > r + 1)
    delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
}

void TfrmProgress::RefreshLabels() {
  if (FUi->lblActualTitle->text() != FFields.ActualTitle()) {
    FUi->lblActualTitle->setText(FFields.ActualTitle());
    FUi->lblActualTitle->repaint();
  }
  SetBar(FUi->pbActual, FFields.ActualHasPositionStart() && FFields.ActualHasPositionEnd(),
         FFields.ActualPositionStart(), FFields.ActualPositionEnd(), FFields.ActualPosition(),
         FFields.ActualPercent());
  if (FUi->lblTotalTitle->text() != FFields.TotalTitle()) {
    FUi->lblTotalTitle->setText(FFields.TotalTitle());
    FUi->lblTotalTitle->repaint();
  }
  SetBar(FUi->pbTotal, FFields.TotalHasPositionStart() && FFields.TotalHasPositionEnd(),
         FFields.TotalPositionStart(), FFields.TotalPositionEnd(), FFields.TotalPosition(),
         FFields.TotalPercent());
}

void TfrmProgress::RefreshDisplay() {
  if (!FFields.ShowIt() && isVisible()) {
    DoLockUI(false);
    hide();
  }
  bool suspended = false;
  // The list is repainted and pending events let through also when a step fails.
  struct Finish {
    TfrmProgress *self;
    bool &suspended;
    ~Finish() {
      if (suspended)
        self->FUi->lwActions->setUpdatesEnabled(true);
      if (self->isVisible() && self->FLastRepaint.elapsed() >= RepaintInterval) {
        self->FLastRepaint.restart();
        self->FUi->lwActions->viewport()->update();
        QCoreApplication::processEvents();
      }
      if (self->FFields.ShowIt() && !self->isVisible()) {
        self->DoLockUI(true);
        self->CentreOverMainWindow();
        self->show();
        QCoreApplication::processEvents();
      }
    }
  } finish{this, suspended};
  RefreshRows(suspended);
  RefreshLabels();
}

void TfrmProgress::CentreOverMainWindow() {
  // The window belongs to the one that started the operation, and that one to the main window:
  // the last window of that chain that is on screen is the one to centre over.
  const QWidget *owner = nullptr;
  for (const QWidget *w = parentWidget(); w; w = w->window()->parentWidget())
    if (w->window()->isVisible())
      owner = w->window();
  if (owner)
    Platform::CentreOver(this, owner);
}

void TfrmProgress::closeEvent(QCloseEvent *event) {
  if (FFields.ShowIt())
    event->ignore();
  else
    QDialog::closeEvent(event);
}

void TfrmProgress::reject() {
  if (!FFields.ShowIt())
    QDialog::reject();
}
