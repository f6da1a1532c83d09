#pragma once
// An edit box for a file name with a button that opens a file dialog. The dialog starts in the
// folder of the name typed so far; the chosen name replaces the text as it is, never quoted.
// The button is reached from the keyboard like the box's own part: Tab goes from the box to it,
// and Alt+Down in the box opens the dialog, as it opens a combo box's list.
#include "FileDialogs.h"

#include <QLineEdit>

class QToolButton;

class TFilenameEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TFilenameEdit(QWidget *parent = nullptr);

  // The dialog the button opens.
  Platform::TFileDialogKind DialogKind() const { return FRequest.Kind; }
  void SetDialogKind(Platform::TFileDialogKind value) { FRequest.Kind = value; }
  const QString &DialogTitle() const { return FRequest.Title; }
  void SetDialogTitle(const QString &value) { FRequest.Title = value; }
  const QString &Filter() const { return FRequest.Filter; }
  void SetFilter(const QString &value) { FRequest.Filter = value; }
  const QString &DefaultExt() const { return FRequest.DefaultExt; }
  void SetDefaultExt(const QString &value) { FRequest.DefaultExt = value; }
  const Platform::TFileDialogOptions &DialogOptions() const { return FRequest.Options; }
  void SetDialogOptions(const Platform::TFileDialogOptions &value) { FRequest.Options = value; }

  QString FileName() const { return text(); }
  void SetFileName(const QString &value) { setText(value); }

  // What the button does: shows the dialog and takes the chosen name.
  void ButtonClick();
  QAction *Button() const { return FButton; }
  // The button as the user sees and focuses it.
  QToolButton *ButtonWidget() const { return FButtonWidget; }

protected:
  void keyPressEvent(QKeyEvent *e) override;
  void showEvent(QShowEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  Platform::TFileDialogRequest FRequest;
  QAction *FButton;
  QToolButton *FButtonWidget = nullptr;
  bool FPaintingButton = false;
};
