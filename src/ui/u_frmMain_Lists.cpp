// The main window's three lists: the project's databases and categories, each a check list with
// a hidden twin that keeps the rows' keys, and the events, filtered by the ticks, the due-only
// switch and the text box.
#include "u_frmMain.h"
#include "u_frmMain_p.h"

#include "u_Cathegories.h"
#include "u_Files.h"
#include "u_frmFieldDetails.h"
#include "ui_frmMain.h"

#include <QKeyEvent>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdlib>

using FrmMainParts::InstallEventHook;

namespace {

bool ContainsKey(const QStringList &keys, const QString &key) {
  return keys.contains(key, Qt::CaseInsensitive);
}

bool IsDue(const TQvField &f, TDateTime now) {
  return f.RemindTime() <= now;
}

bool SameTime(TDateTime a, TDateTime b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// A row of the event list. It keeps its event's ID (the row's key) and the values its texts come
// from, and makes the texts only when they are asked for, which the view does for the rows on
// screen: a list of many events costs little memory, and a refresh compares values instead of
// writing texts. The view hears of a row only when something it shows changed.
class TFieldRow : public QTreeWidgetItem {
public:
  static constexpr int RowType = QTreeWidgetItem::UserType + 1;

  TFieldRow() : QTreeWidgetItem(RowType) {}

  int ID() const { return FID; }
  // Whether the row shows the event as it stands; it only reads, so any thread may ask.
  bool Shows(const TQvField &field, bool ticked) const {
    return FID == field.ID() && SameTime(FTaskTime, field.TaskTime()) &&
           SameTime(FRemindTime, field.RemindTime()) && FDescription == field.Description() &&
           FTicked == ticked;
  }
  // Takes the event's values; the caller tells the view, for many rows at once. Telling it of
  // each row here would make the list look the row up by a search through all rows.
  void Show(const TQvField &field, bool ticked) {
    FID = field.ID();
    FTaskTime = field.TaskTime();
    FRemindTime = field.RemindTime();
    FDescription = field.Description();
    FTicked = ticked;
  }

  QVariant data(int column, int role) const override {
    if (column == 0 && role == Qt::CheckStateRole)
      return static_cast<int>(FTicked ? Qt::Checked : Qt::Unchecked);
    if (role == Qt::DisplayRole && column > 0)
      return Text(column);
    return QTreeWidgetItem::data(column, role);
  }
  // The user's tick arrives here and is reported as a change of the row.
  void setData(int column, int role, const QVariant &value) override {
    if (column != 0 || role != Qt::CheckStateRole) {
      QTreeWidgetItem::setData(column, role, value);
      return;
    }
    const bool ticked = value.toInt() == Qt::Checked;
    if (ticked == FTicked)
      return;
    FTicked = ticked;
    emitDataChanged();
  }

private:
  QString Text(int column) const {
    switch (column) {
    case 1:
      return DateTime::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), FTaskTime);
    case 2:
      return DateTime::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), FRemindTime);
    case 3:
      return QString(FDescription).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    default:
      return QString();
    }
  }

  int FID = -1;
  TDateTime FTaskTime = 0;
  TDateTime FRemindTime = 0;
  QString FDescription;
  bool FTicked = false;
};

TFieldRow *FieldRow(QTreeWidgetItem *item) {
  return item && item->type() == TFieldRow::RowType ? static_cast<TFieldRow *>(item) : nullptr;
}

// The events of the list a refresh shows, in list order, by ID.
std::vector<int> PassingIDs(const TQvFields &fields, const std::vector<char> &passes, int count) {
  std::vector<int> ids;
  ids.reserve(static_cast<size_t>(count));
  for (int i = 0; i < fields.Count(); ++i)
    if (passes[static_cast<size_t>(i)])
      ids.push_back(fields.Items(i)->ID());
  return ids;
}

// The events the rows show, in list order, by ID.
std::vector<int> RowIDs(const std::vector<QTreeWidgetItem *> &items) {
  std::vector<int> ids(items.size());
  for (size_t r = 0; r < items.size(); ++r) {
    const TFieldRow *row = FieldRow(items[r]);
    ids[r] = row ? row->ID() : -1;
  }
  return ids;
}

// Every row taken out of or put into a long list moves the rows after it, so only a few are:
// as many as a change of some events makes. More, as when a filter changes, and the rows are
// rather shown anew where they stand.
constexpr int MaxRowsAligned = 16;

// Takes rows out of the list and puts new, empty ones in so that the rows that stay show the
// wanted events in their places; false, and the list untouched, where that takes more than
// MaxRowsAligned rows. Rows at the start and at the end that already show their events stay.
bool AlignRows(QTreeWidget *list, const std::vector<int> &shown, const std::vector<int> &wanted) {
  size_t head = 0;
  while (head < shown.size() && head < wanted.size() && shown[head] == wanted[head])
    ++head;
  size_t tail = 0;
  while (head + tail < shown.size() && head + tail < wanted.size() &&
         shown[shown.size() - 1 - tail] == wanted[wanted.size() - 1 - tail])
    ++tail;
  const size_t shownEnd = shown.size() - tail;
  const size_t wantedEnd = wanted.size() - tail;
  if (std::max(shownEnd, wantedEnd) - std::min(shownEnd, wantedEnd) > MaxRowsAligned)
    return false;
  QHash<int, size_t> rowOf;
  for (size_t r = head; r < shownEnd; ++r)
    rowOf.insert(shown[r], r);
  // The rows that stay are those whose events come in the same order as before; the others go,
  // and the wanted events without a row get new ones. An event whose row lies far ahead moved
  // forward: it gets a new row rather than all the rows before its old one going.
  std::vector<char> stays(shownEnd, 0);
  std::vector<char> made(wantedEnd, 0);
  int edits = 0;
  size_t next = head;
  for (size_t w = head; w < wantedEnd && edits <= MaxRowsAligned; ++w) {
    const auto found = rowOf.constFind(wanted[w]);
    if (found != rowOf.cend() && *found >= next && *found - next <= MaxRowsAligned) {
      edits += static_cast<int>(*found - next);
      stays[*found] = true;
      next = *found + 1;
    } else {
      made[w] = true;
      ++edits;
    }
  }
  edits += static_cast<int>(shownEnd - next);
  if (edits > MaxRowsAligned)
    return false;
  int row = static_cast<int>(head);
  size_t r = head;
  for (size_t w = head; w < wantedEnd; ++w) {
    if (made[w]) {
      list->insertTopLevelItem(row++, new TFieldRow);
      continue;
    }
    for (; !stays[r]; ++r)
      delete list->takeTopLevelItem(row);
    ++r;
    ++row;
  }
  for (; r < shownEnd; ++r)
    delete list->takeTopLevelItem(row);
  return true;
}

// The memory a walk of the filter over the events that passed the last one reads ahead of it.
void PrefetchCandidates(const TQvFields &fields, const std::vector<char> *candidates, int i,
                        int to) {
  const auto ahead = [&](size_t distance) {
    const size_t at = static_cast<size_t>(i) + distance;
    return at < static_cast<size_t>(to) && (!candidates || (*candidates)[at]);
  };
  if (ahead(PrefetchDistance))
    PrefetchUpperDescription(*fields.Items(i + static_cast<int>(PrefetchDistance)));
  if (ahead(PrefetchDistance / 2))
    PrefetchUpperDescriptionText(*fields.Items(i + static_cast<int>(PrefetchDistance / 2)));
}

// Tells the view that the rows from first to last show other values now. The view keeps nothing
// of a row's values but on screen (the rows are all one height), and a range it is told of costs
// it a look-up per row, so only the rows on screen are told of.
void TellRowsChanged(QTreeWidget *list, int first, int last) {
  QAbstractItemModel *model = list->model();
  const QModelIndex top = list->indexAt(QPoint(0, 0));
  const QModelIndex bottom = list->indexAt(QPoint(0, list->viewport()->height() - 1));
  first = std::max(first, top.isValid() ? top.row() : 0);
  last = std::min(last, bottom.isValid() ? bottom.row() : last);
  if (first <= last)
    emit model->dataChanged(model->index(first, 0), model->index(last, model->columnCount() - 1));
}

// Key lookups of the check lists' hidden twins: exact, without regard to letter case, first
// match; each key with whether its row is ticked, read once per refresh.
using TTickedKeys = QList<QPair<QString, bool>>;

TTickedKeys TickedKeys(const QComboBox *twin, const QListWidget *list) {
  TTickedKeys keys;
  for (int i = 0; i < twin->count(); ++i)
    keys.append(
        {twin->itemText(i), i < list->count() && list->item(i)->checkState() == Qt::Checked});
  return keys;
}

bool KeyTicked(const TTickedKeys &keys, const QString &key) {
  for (const auto &[text, ticked] : keys) {
    if (text.compare(key, Qt::CaseInsensitive) == 0)
      return ticked;
  }
  return false;
}
} // namespace

void TfrmMain::ConnectLists() {
  auto request = [this] { RequestRefresh(); };
  connect(FUi->cbFilterLeftActive, &QCheckBox::clicked, this, request);
  connect(FUi->cbFilterTimeActive, &QCheckBox::clicked, this, request);
  connect(FUi->cbFilterTextActive, &QCheckBox::clicked, this, request);
  connect(FUi->txtFilterText, &QLineEdit::textChanged, this, request);
  connect(FUi->lstFiles, &QListWidget::itemChanged, this, request);
  connect(FUi->lstCathegories, &QListWidget::itemChanged, this, request);
  connect(FUi->lstFiles, &QListWidget::itemSelectionChanged, this, &TfrmMain::UpdateControls);
  connect(FUi->lwFields, &QTreeWidget::itemSelectionChanged, this, &TfrmMain::UpdateControls);
  connect(FUi->lwFields, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem *item) { lwFieldsChange(item); });
  InstallEventHook(FUi->txtFilterText, QEvent::KeyRelease, [this](QEvent *event) {
    const auto *key = static_cast<QKeyEvent *>(event);
    // A held key repeats its press, not its release.
    if (!key->isAutoRepeat())
      txtFilterTextKeyUp(key->key(), key->modifiers());
  });
}

TQvFields *TfrmMain::GetFields() const {
  return FFiles ? FFiles->Fields() : nullptr;
}

TQvCathegories *TfrmMain::GetCathegories() const {
  TQvFields *fields = GetFields();
  return fields ? fields->Cathegories() : nullptr;
}

void TfrmMain::RefreshCheckList(QListWidget *List, QComboBox *Twin, bool HasSource,
                                const QList<QPair<QString, QString>> &Items, bool CheckAdded) {
  QStringList ticked, selected, known;
  for (int i = 0; i < List->count() && i < Twin->count(); ++i) {
    const QString key = Twin->itemText(i);
    known << key;
    if (List->item(i)->checkState() == Qt::Checked)
      ticked << key;
    if (List->item(i)->isSelected())
      selected << key;
  }
  const QSignalBlocker blockList(List);
  if (!HasSource) {
    List->clear();
    Twin->clear();
    return;
  }
  for (int i = 0; i < Items.size(); ++i) {
    while (List->count() < i + 1) {
      auto *row = new QListWidgetItem(List);
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      Twin->addItem(QString());
    }
    const QString &key = Items.at(i).first;
    QListWidgetItem *row = List->item(i);
    row->setText(Items.at(i).second);
    Twin->setItemText(i, key);
    const bool tick = ContainsKey(ticked, key) || (!ContainsKey(known, key) && CheckAdded);
    row->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
    row->setSelected(ContainsKey(selected, key));
  }
  while (List->count() > Items.size()) {
    delete List->takeItem(List->count() - 1);
    Twin->removeItem(Twin->count() - 1);
  }
}

void TfrmMain::RefreshFiles() {
  QList<QPair<QString, QString>> items;
  for (int i = 0; FFiles && i < FFiles->Count(); ++i) {
    const TQvFile *file = FFiles->Items(i);
    items.append({QString::number(file->ID()), QFileInfo(file->FileName()).fileName() +
                                                   QStringLiteral(" [") + file->FileName() +
                                                   QLatin1Char(']')});
  }
  RefreshCheckList(FUi->lstFiles, FUi->lstFilesHidden, FFiles != nullptr, items,
                   FOptions.optCheckAddedFiles);
}

void TfrmMain::RefreshCathegories() {
  const TQvCathegories *cathegories = GetCathegories();
  QList<QPair<QString, QString>> items;
  for (int i = 0; cathegories && i < cathegories->Count(); ++i) {
    const QString text = cathegories->Items(i)->Text();
    items.append({text, text});
  }
  RefreshCheckList(FUi->lstCathegories, FUi->lstCathegoriesHidden, cathegories != nullptr, items,
                   FOptions.optCheckAddedCathegories);
}

TfrmMain::TFieldFilter TfrmMain::CurrentFieldFilter() const {
  TFieldFilter filter;
  filter.Left = FUi->cbFilterLeftActive->isChecked();
  if (filter.Left) {
    filter.Cathegories = TickedKeys(FUi->lstCathegoriesHidden, FUi->lstCathegories);
    filter.Files = TickedKeys(FUi->lstFilesHidden, FUi->lstFiles);
  }
  filter.DueOnly = FUi->cbFilterTimeActive->isChecked();
  if (FUi->cbFilterTextActive->isChecked())
    filter.Text = FUi->txtFilterText->text().toUpper();
  return filter;
}

bool TfrmMain::FieldPassesFilters(const TQvField &Field, const TFieldFilter &Filter, bool Due) {
  if (Filter.Left && (!KeyTicked(Filter.Cathegories, Field.Cathegory()) ||
                      !KeyTicked(Filter.Files, QString::number(Field.FileID()))))
    return false;
  if (Filter.DueOnly && !Due)
    return false;
  return Filter.Text.isEmpty() || Field.UpperDescription().contains(Filter.Text);
}

// Marks every event due or not at the moment, tells FellDue whether one fell due since the last
// marks, and returns which events pass the filter. The marks stand while the events stay as they
// were and no remind time passes; then only the filter is applied, by the marks, and a filter
// that narrows the last one looks only at the events that passed it.
std::vector<char> TfrmMain::PassingFields(const TQvFields &Fields, const TFieldFilter &Filter,
                                          TDateTime Now, bool &FellDue) {
  const size_t count = static_cast<size_t>(Fields.Count());
  std::optional<TFieldListMemo> &memo = FFieldListMemo;
  FellDue = false;
  if (memo && memo->Changes == Fields.ChangeCount() && memo->At <= Now &&
      (memo->NextRemind == 0 || Now < memo->NextRemind) && memo->Passes.size() == count) {
    if (memo->Filter == Filter)
      return memo->Passes;
    // Whatever passes a filter that asks for the same and more passed the last one.
    const TFieldFilter &last = memo->Filter;
    const bool narrows = Filter.Left == last.Left && Filter.Cathegories == last.Cathegories &&
                         Filter.Files == last.Files && (Filter.DueOnly || !last.DueOnly) &&
                         Filter.Text.contains(last.Text);
    const std::vector<char> *candidates = narrows ? &memo->Passes : nullptr;
    std::vector<char> passes(count);
    Fields.WalkInParts([&](int, int from, int to) {
      for (int i = from; i < to; ++i) {
        const size_t at = static_cast<size_t>(i);
        PrefetchCandidates(Fields, candidates, i, to);
        if (candidates && !(*candidates)[at])
          continue;
        const TQvField &field = *Fields.Items(i);
        passes[at] = FieldPassesFilters(field, Filter, field.Reminded());
      }
    });
    memo->Filter = Filter;
    memo->Passes = passes;
    return passes;
  }
  std::vector<char> passes(count);
  const int parts = Fields.PartCount();
  std::vector<char> fellDue(static_cast<size_t>(parts), 0);
  std::vector<TDateTime> nextRemind(static_cast<size_t>(parts), 0);
  Fields.WalkInParts([&](int part, int from, int to) {
    TDateTime &next = nextRemind[static_cast<size_t>(part)];
    for (int i = from; i < to; ++i) {
      if (i + static_cast<int>(PrefetchDistance) < to)
        PrefetchField(*Fields.Items(i + static_cast<int>(PrefetchDistance)));
      TQvField *field = Fields.Items(i);
      const bool due = IsDue(*field, Now);
      if (due && !field->Reminded())
        fellDue[static_cast<size_t>(part)] = true;
      field->SetReminded(due);
      const TDateTime remind = field->RemindTime();
      if (Now < remind && (next == 0 || remind < next))
        next = remind;
      passes[static_cast<size_t>(i)] = FieldPassesFilters(*field, Filter, due);
    }
  });
  FellDue = std::any_of(fellDue.begin(), fellDue.end(), [](char fell) { return fell; });
  TDateTime next = 0;
  for (const TDateTime part : nextRemind)
    if (part != 0 && (next == 0 || part < next))
      next = part;
  memo = TFieldListMemo{Fields.ChangeCount(), Now, next, Filter, passes};
  return passes;
}

QList<int> TfrmMain::SelectedFieldIDs() const {
  QList<int> ids;
  for (QTreeWidgetItem *item : FUi->lwFields->selectedItems())
    if (const TFieldRow *row = FieldRow(item))
      ids.append(row->ID());
  return ids;
}

// Rows are reused in place: a row whose event and shown values stay is not touched, so a refresh
// in which nothing changed costs a comparison per event. New rows go into the list in one step,
// and surplus rows leave it in one. A long list is walked on every core, twice: the due marks and
// the filters first (see PassingFields, which often need not look at every event), which tell
// each event its row, then the comparison with that row. What the walks compare with is read
// before, and they leave the list and the windows alone; the rows that must change are then
// changed here, in list order. The events and the rows lie scattered over the heap, so their
// memory is asked for ahead of each walk.
void TfrmMain::RefreshFields(TDateTime Now) {
  QTreeWidget *list = FUi->lwFields;
  const QList<int> selected = SelectedFieldIDs();
  const QSignalBlocker blockList(list);
  const TQvFields *fields = GetFields();
  const TFieldFilter filter = CurrentFieldFilter();
  const int parts = fields ? fields->PartCount() : 0;
  std::vector<QTreeWidgetItem *> items(static_cast<size_t>(list->topLevelItemCount()));
  for (size_t r = 0; r < items.size(); ++r)
    items[r] = list->topLevelItem(static_cast<int>(r));
  // The events whose first pop-up shows: their rows are ticked.
  QSet<int> ticked, seen;
  for (int j = 0; j < FfrmFieldDetailsList->Count(); ++j) {
    const TfrmFieldDetails *popup = FfrmFieldDetailsList->Items(j);
    if (!seen.contains(popup->FieldID())) {
      seen.insert(popup->FieldID());
      if (popup->isVisible())
        ticked.insert(popup->FieldID());
    }
  }

  bool fellDue = false;
  const std::vector<char> passes =
      fields ? PassingFields(*fields, filter, Now, fellDue) : std::vector<char>();
  // Where each part's rows start.
  std::vector<int> firstRow(static_cast<size_t>(parts) + 1, 0);
  if (fields)
    fields->WalkInParts([&](int part, int from, int to) {
      firstRow[static_cast<size_t>(part) + 1] = static_cast<int>(
          std::count(passes.begin() + from, passes.begin() + to, static_cast<char>(1)));
    });
  for (size_t part = 1; part < firstRow.size(); ++part)
    firstRow[part] += firstRow[part - 1];
  const int next = firstRow.back();

  // What a passing event needs of its row: to be shown anew (or made), or to be selected.
  struct TRowAction {
    int Event;
    int Row;
    bool Show;
    bool Select;
  };
  std::vector<std::vector<TRowAction>> actions(static_cast<size_t>(parts));
  // Whether a part found a row that shows another event than its own.
  std::vector<char> shifted(static_cast<size_t>(parts), 0);
  const auto planRows = [&] {
    fields->WalkInParts([&](int part, int from, int to) {
      std::vector<TRowAction> &planned = actions[static_cast<size_t>(part)];
      planned.clear();
      shifted[static_cast<size_t>(part)] = false;
      int row = firstRow[static_cast<size_t>(part)];
      for (int i = from; i < to; ++i) {
        if (i + static_cast<int>(PrefetchDistance) < to &&
            passes[static_cast<size_t>(i) + PrefetchDistance])
          PrefetchField(*fields->Items(i + static_cast<int>(PrefetchDistance)));
        if (i + static_cast<int>(PrefetchDistance / 2) < to &&
            passes[static_cast<size_t>(i) + PrefetchDistance / 2])
          PrefetchFieldTexts(*fields->Items(i + static_cast<int>(PrefetchDistance / 2)));
        if (static_cast<size_t>(row) + PrefetchDistance < items.size())
          PrefetchBytes(items[static_cast<size_t>(row) + PrefetchDistance], sizeof(TFieldRow));
        if (!passes[static_cast<size_t>(i)])
          continue;
        const TQvField &field = *fields->Items(i);
        const TFieldRow *shown = static_cast<size_t>(row) < items.size()
                                     ? FieldRow(items[static_cast<size_t>(row)])
                                     : nullptr;
        if (shown && shown->ID() != field.ID())
          shifted[static_cast<size_t>(part)] = true;
        const bool show = !shown || !shown->Shows(field, ticked.contains(field.ID()));
        const bool select = selected.contains(field.ID());
        if (show || select)
          planned.push_back({i, row, show, select});
        ++row;
      }
    });
  };
  if (fields) {
    planRows();
    // An event that left the list, came into it or moved in it shifts every row after it by
    // one. Its row alone is taken out or put in instead, and the rows after it keep showing
    // their events untouched. That is done for a few events only, so a change of many, such as
    // a filter makes, costs no walk over the rows' events.
    if (std::any_of(shifted.begin(), shifted.end(), [](char s) { return s; }) &&
        std::abs(static_cast<int>(items.size()) - next) <= MaxRowsAligned &&
        AlignRows(list, RowIDs(items), PassingIDs(*fields, passes, next))) {
      items.resize(static_cast<size_t>(list->topLevelItemCount()));
      for (size_t r = 0; r < items.size(); ++r)
        items[r] = list->topLevelItem(static_cast<int>(r));
      planRows();
    }
  }

  QList<QTreeWidgetItem *> added;
  QList<QTreeWidgetItem *> wanted;
  added.reserve(std::max(0, next - static_cast<int>(items.size())));
  // The rows shown anew tell the view so at once, as one range, not each by itself.
  int firstShown = -1;
  int lastShown = -1;
  for (const std::vector<TRowAction> &part : actions)
    for (const TRowAction &action : part) {
      TFieldRow *row = static_cast<size_t>(action.Row) < items.size()
                           ? FieldRow(items[static_cast<size_t>(action.Row)])
                           : nullptr;
      if (!row)
        added.append(row = new TFieldRow);
      else if (action.Show) {
        firstShown = firstShown < 0 ? action.Row : firstShown;
        lastShown = action.Row;
      }
      if (action.Show) {
        const TQvField &field = *fields->Items(action.Event);
        row->Show(field, ticked.contains(field.ID()));
      }
      if (action.Select)
        wanted.append(row);
    }
  if (lastShown >= 0)
    TellRowsChanged(list, firstShown, lastShown);
  list->addTopLevelItems(added);
  if (list->topLevelItemCount() > next)
    list->model()->removeRows(next, list->topLevelItemCount() - next);
  SelectRows(wanted);
  if (fellDue)
    emit FieldsFellDue();
}

// The rows of the events selected before are selected, no other; none left selects the first.
void TfrmMain::SelectRows(const QList<QTreeWidgetItem *> &Rows) {
  QTreeWidget *list = FUi->lwFields;
  for (QTreeWidgetItem *item : list->selectedItems())
    if (!Rows.contains(item))
      item->setSelected(false);
  for (QTreeWidgetItem *item : Rows)
    if (!item->isSelected())
      item->setSelected(true);
  if (list->selectedItems().isEmpty() && list->topLevelItemCount() > 0)
    list->topLevelItem(0)->setSelected(true);
}

int TfrmMain::GetSelectedFieldID() const {
  const QList<int> selected = SelectedFieldIDs();
  return selected.isEmpty() ? -1 : selected.first();
}

void TfrmMain::lwFieldsChange(QTreeWidgetItem *Item) {
  // Rows that the refresh itself ticks change nothing.
  if (FRefreshing || !Item || !FFiles)
    return;
  const TFieldRow *row = FieldRow(Item);
  TQvFields *fields = GetFields();
  TQvField *field = fields && row ? fields->FindByID(row->ID()) : nullptr;
  // The pop-up is shown exactly when (auto-show and due) xor the toggle: make it follow the box.
  if (field)
    field->SetUserChangeDetailsVisibility(
        (Item->checkState(0) == Qt::Checked) !=
        (field->AutoShowDetails() && IsDue(*field, DateTime::Now())));
  RequestRefresh();
}

// Hidden switches typed into the filter box; they last for the run only.
void TfrmMain::txtFilterTextKeyUp(int Key, Qt::KeyboardModifiers Shift) {
  Q_UNUSED(Shift);
  if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
    return;
  const QString text = FUi->txtFilterText->text();
  if (text == QLatin1String("debug on"))
    FOptions.optDebugActive = true;
  else if (text == QLatin1String("debug off"))
    FOptions.optDebugActive = false;
  else if (text == QLatin1String("log on"))
    FOptions.optLogActive = true;
  else if (text == QLatin1String("log off"))
    FOptions.optLogActive = false;
  UpdateControls();
}
