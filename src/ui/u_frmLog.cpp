#include "u_frmLog.h"

#include "u_DateTime.h"
#include "u_Log.h"
#include "ui_frmLog.h"

TfrmLog *frmLog = nullptr;

TfrmLog::TfrmLog(QWidget *parent) : QWidget(parent), FUi(std::make_unique<Ui::frmLog>()) {
  FUi->setupUi(this);
  QFont font = this->font();
  font.setPointSize(8);
  setFont(font);
  FUi->txtDetail->setBackgroundRole(QPalette::Button);
  FUi->txtDetail->viewport()->setBackgroundRole(QPalette::Button);
  FUi->lwLog->setColumnWidth(0, 80);
  FUi->lwLog->setColumnWidth(1, 80);
  FUi->lwLog->setColumnWidth(2, 80);
  connect(FUi->lwLog, &QTreeWidget::itemSelectionChanged, this, &TfrmLog::lwLogSelectItem);
  frmLog = this;
  SetLogSink([this](const QString &m, const QString &l, const QString &t) { Add(m, l, t); });
}

TfrmLog::~TfrmLog() {
  if (frmLog == this) {
    frmLog = nullptr;
    SetLogSink(nullptr);
  }
}

int TfrmLog::RowCount() const {
  return FUi->lwLog->topLevelItemCount();
}

void TfrmLog::Add(const QString &Module, const QString &Location, const QString &Text) {
  QTreeWidget *list = FUi->lwLog;
  const QList<QTreeWidgetItem *> selected = list->selectedItems();
  const int selectedRow = selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.first());
  auto *row = new QTreeWidgetItem(
      {DateTime::FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), DateTime::Now()), Module, Location,
       Text});
  list->insertTopLevelItem(0, row);
  // The selection follows the newest entry unless the user picked an older one.
  if (selectedRow < 0 || selectedRow == 0)
    list->setCurrentItem(row);
  while (list->topLevelItemCount() > MaxRows)
    delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
}

void TfrmLog::lwLogSelectItem() {
  const QList<QTreeWidgetItem *> selected = FUi->lwLog->selectedItems();
  FUi->txtDetail->setPlainText(selected.isEmpty() ? QString() : selected.first()->text(3));
}
