#pragma once
// The progress window: the nested operations of a long file operation, shown once the
// outermost one has run for ShowDelay, hidden again when the last one ends.
#include "u_Progress.h"

#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <memory>

namespace Ui {
class frmProgress;
}

// Called with true when the window shows itself and with false when it hides again, so the
// window's owner can lock its own controls meanwhile.
using TQvProgressOnLockUI = std::function<void(bool NeedLock)>;

class TfrmProgress : public QDialog, public TQvProgress {
  Q_OBJECT
public:
  // The parent is the window that starts the operations: the progress window stays above it.
  explicit TfrmProgress(QWidget *parent = nullptr);
  ~TfrmProgress() override;

  void ProgressInit(const QString &ATitle) override;
  void ProgressInit(const QString &ATitle, int APositionStart) override;
  void ProgressInit(const QString &ATitle, int APositionStart, int APositionEnd) override;
  void ProgressSetEnd(int APositionEnd) override;
  void ProgressSet(int APosition) override;
  void ProgressDone() override;

  void RefreshDisplay();
  // Whether some progress window has an operation open: the program is in the middle of a long
  // file operation, which processes events while it runs.
  static bool AnyOperationRunning();
  // Hides every visible progress window without telling their owners.
  static void HideAll();
  // Every existing progress window.
  static const QList<TfrmProgress *> &ProgressForms();

  TQvProgressOnLockUI OnLockUI;
  const TQvProgressFields &Fields() const { return FFields; }
  Ui::frmProgress *ui() const { return FUi.get(); }

protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

private:
  void DoLockUI(bool NeedLock);
  void CentreOverMainWindow();
  void RefreshRows(bool &updatesSuspended);
  void RefreshLabels();

  std::unique_ptr<Ui::frmProgress> FUi;
  TQvProgressFields FFields;
  QElapsedTimer FLastRepaint;
};
