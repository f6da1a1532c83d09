/*
 * Takes messages from the log sink into a bounded queue and brings the list and detail box up to
 * date later. Add only stores the entry and settles the selection; Flush or showEvent then runs
 * ShowEntries, which updates the rows first and the selection second. Serials run without gaps and
 * the newest entry is row 0, so row and serial convert by subtraction from FShownNewest.
 */
#include "u_frmLog.h"

#include "u_Log.h"
#include "ui_frmLog.h"

#include <QScopedValueRollback>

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
  // A window created later has taken over both the global and the sink, so they are cleared only
  // while they belong to this one.
  if (frmLog == this) {
    frmLog = nullptr;
    SetLogSink(nullptr);
  }
}

int TfrmLog::RowCount() const {
  return static_cast<int>(FEntries.size());
}

void TfrmLog::Add(const QString &Module, const QString &Location, const QString &Text) {
  const std::uint64_t serial = FNextSerial++;
  // The selection follows the newest entry unless the user picked an older one.
  if (!FSelected || (!FEntries.empty() && *FSelected == FEntries.back().Serial))
    FSelected = serial;
  FEntries.push_back(TEntry{serial, DateTime::Now(), Module, Location, Text});
  if (FEntries.size() > MaxRows) {
    const bool selectedGoes = FSelected == FEntries.front().Serial;
    FEntries.pop_front();
    // A list in single selection hands the selection of a row it deletes to the row that is
    // last then.
    if (selectedGoes)
      FSelected = FEntries.front().Serial;
  }
  // One queued call covers a burst of entries; a hidden window queues none, since showEvent
  // catches up.
  if (!FFlushQueued && isVisible()) {
    FFlushQueued = true;
    QMetaObject::invokeMethod(this, &TfrmLog::Flush, Qt::QueuedConnection);
  }
}

void TfrmLog::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  ShowEntries();
}

void TfrmLog::Flush() {
  FFlushQueued = false;
  if (isVisible())
    ShowEntries();
}

void TfrmLog::ShowEntries() {
  // Inserting and deleting rows can move the list's selection; the flag keeps lwLogSelectItem from
  // taking that for the user's choice.
  const QScopedValueRollback flushing(FFlushing, true);
  ShowNewRows();
  ShowSelection();
}

// The rows of the entries logged since the list was last brought up to date go on top in one
// insertion, and the rows of the entries the log no longer keeps go from the bottom.
void TfrmLog::ShowNewRows() {
  if (FEntries.empty() || FShownNewest == FEntries.back().Serial)
    return;
  QTreeWidget *list = FUi->lwLog;
  const std::uint64_t firstNew = FShownNewest ? *FShownNewest + 1 : 0;
  QList<QTreeWidgetItem *> rows;
  for (auto entry = FEntries.rbegin(); entry != FEntries.rend() && entry->Serial >= firstNew;
       ++entry)
    rows.append(
        new QTreeWidgetItem({DateTime::FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), entry->Time),
                             entry->Module, entry->Location, entry->Text}));
  if (rows.size() == static_cast<qsizetype>(FEntries.size()))
    list->clear();
  list->insertTopLevelItems(0, rows);
  // With serials 0 to 199 shown and five more logged, the list reaches 205 rows and serials 0 to 4
  // go. takeTopLevelItem hands over ownership, hence the delete.
  while (list->topLevelItemCount() > static_cast<int>(FEntries.size()))
    delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
  FShownNewest = FEntries.back().Serial;
}

void TfrmLog::ShowSelection() {
  QTreeWidget *list = FUi->lwLog;
  QTreeWidgetItem *row = FSelected ? RowOf(*FSelected) : nullptr;
  if (!row)
    list->clearSelection();
  else if (list->currentItem() != row || !row->isSelected())
    list->setCurrentItem(row);
  // Setting the same text again would lose the reader's place in it.
  if (FShownDetail != FSelected) {
    FShownDetail = FSelected;
    FUi->txtDetail->setPlainText(row ? row->text(3) : QString());
  }
}

QTreeWidgetItem *TfrmLog::RowOf(std::uint64_t Serial) const {
  // A serial past the newest shown would wrap in the unsigned subtraction below. With 250 as the
  // newest shown, serial 247 is row 3.
  if (!FShownNewest || Serial > *FShownNewest)
    return nullptr;
  return FUi->lwLog->topLevelItem(static_cast<int>(*FShownNewest - Serial));
}

void TfrmLog::lwLogSelectItem() {
  if (FFlushing)
    return;
  QTreeWidget *list = FUi->lwLog;
  const QList<QTreeWidgetItem *> selected = list->selectedItems();
  // With nothing selected this stays empty, so the next Add selects its own entry and the list
  // follows the newest again.
  FSelected.reset();
  if (!selected.isEmpty() && FShownNewest)
    FSelected =
        *FShownNewest - static_cast<std::uint64_t>(list->indexOfTopLevelItem(selected.first()));
  FShownDetail = FSelected;
  FUi->txtDetail->setPlainText(selected.isEmpty() ? QString() : selected.first()->text(3));
}
