#include "FilenameEdit.h"

#include <QAction>
#include <QFileInfo>
#include <QStyle>

TFilenameEdit::TFilenameEdit(QWidget *parent) : QLineEdit(parent) {
  FButton = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
  connect(FButton, &QAction::triggered, this, &TFilenameEdit::ButtonClick);
}

void TFilenameEdit::ButtonClick() {
  Platform::TFileDialogRequest request = FRequest;
  const QString current = text();
  if (!current.isEmpty()) {
    const QFileInfo info(current);
    request.InitialDir = info.absolutePath();
    request.FileName = info.fileName();
  }
  const std::optional<Platform::TFileDialogResult> choice = Platform::ExecuteFileDialog(request);
  if (!choice)
    return;
  setText(choice->FileName);
  setFocus();
}
