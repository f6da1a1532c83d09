#pragma once
// The dialog shown when a project cannot be opened or saved: one sentence chosen by the kind of
// failure and by what was being done, the error's class and message, and the choice between
// another file (or a retry of the save) and giving up. It only reports the choice; the caller
// repeats or abandons the operation.
#include <QDialog>
#include <functional>
#include <memory>

class Exception;
namespace Ui {
class frmFileError;
}

enum TFileErrorOperation : int { feoCreate = 0, feoOpen = 1, feoSave = 2 };

class TfrmFileError : public QDialog {
  Q_OBJECT
public:
  explicit TfrmFileError(QWidget *parent = nullptr);
  ~TfrmFileError() override;

  TFileErrorOperation Operation() const { return FOperation; }
  void SetOperation(TFileErrorOperation Value);
  // The error is the caller's; it must outlive the dialog's showing.
  const Exception *Error() const { return FException; }
  void SetError(const Exception *Value);
  QString FileName() const;
  void SetFileName(const QString &Value);
  QString Filter() const;
  void SetFilter(const QString &Value);
  QString DefaultExt() const;
  void SetDefaultExt(const QString &Value);

  // The help button opens the help's table of contents through whatever the shared module
  // installs here; returns the hook in place before.
  using HelpContentsHook = std::function<void()>;
  static HelpContentsHook SetHelpContentsHook(HelpContentsHook Hook);

  // The explanation the dialog gives for an error (none: nullptr) and an operation.
  static QString ExplanationFor(const Exception *E, TFileErrorOperation Operation);

  Ui::frmFileError *ui() const { return FUi.get(); }

private:
  void UpdateControls();
  void Button1Click();

  std::unique_ptr<Ui::frmFileError> FUi;
  const Exception *FException = nullptr;
  TFileErrorOperation FOperation = feoCreate;
};
