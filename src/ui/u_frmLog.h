#pragma once
// The log window: the newest entries first, at most 200, and the whole message of the selected
// entry below them. It collects entries for the whole run, visible or not.
#include "u_DateTime.h"

#include <QWidget>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace Ui {
class frmLog;
}
class QTreeWidgetItem;

class TfrmLog : public QWidget {
  Q_OBJECT
public:
  static constexpr int MaxRows = 200;

  explicit TfrmLog(QWidget *parent = nullptr);
  ~TfrmLog() override;

  void Add(const QString &Module, const QString &Location, const QString &Text);
  int RowCount() const;
  Ui::frmLog *ui() const { return FUi.get(); }

protected:
  void showEvent(QShowEvent *event) override;

private:
  // An entry as it was logged; its serial number tells its row once the list shows it.
  struct TEntry {
    std::uint64_t Serial;
    TDateTime Time;
    QString Module, Location, Text;
  };

  void lwLogSelectItem();
  void Flush();
  void ShowEntries();
  void ShowNewRows();
  void ShowSelection();
  QTreeWidgetItem *RowOf(std::uint64_t Serial) const;

  std::unique_ptr<Ui::frmLog> FUi;
  // A save can log an entry for each of thousands of events, and only the newest 200 are kept:
  // they are collected here, and the list and the detail box follow once per turn of the event
  // loop while the window is shown, or when it is shown.
  std::deque<TEntry> FEntries;
  std::uint64_t FNextSerial = 0;
  // The entry the list has selected, or is to select once it shows the entries.
  std::optional<std::uint64_t> FSelected;
  // The newest entry the list shows, and the entry whose message the detail box shows.
  std::optional<std::uint64_t> FShownNewest;
  std::optional<std::uint64_t> FShownDetail;
  bool FFlushQueued = false;
  bool FFlushing = false;
};

// The one log window of the run, or none.
extern TfrmLog *frmLog;
