#pragma once
// The log window: the newest entries first, at most 200, and the whole message of the selected
// entry below them. It collects entries for the whole run, visible or not.
#include <QWidget>
#include <memory>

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

private:
  void lwLogSelectItem();

  std::unique_ptr<Ui::frmLog> FUi;
};

// The one log window of the run, or none.
extern TfrmLog *frmLog;
