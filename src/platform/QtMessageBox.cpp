/*
 * Shows each message request as a modal QMessageBox and turns the button clicked into a result.
 * InstallQtMessageBoxes hands ShowQtBox to SetMessageBoxHandler; ShowQtBox then blocks in exec
 * until the user answers.
 */
#include "QtMessageBox.h"

#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace Platform {

namespace {

QMessageBox::Icon ToQtIcon(TMsgIcon icon) {
  switch (icon) {
  case TMsgIcon::Question:
    return QMessageBox::Question;
  case TMsgIcon::Warning:
    return QMessageBox::Warning;
  case TMsgIcon::Error:
    return QMessageBox::Critical;
  case TMsgIcon::Information:
    break;
  }
  return QMessageBox::Information;
}

TMsgResult ShowQtBox(const TMessageRequest &request) {
  const QString caption = request.Caption.isEmpty() ? ApplicationTitle() : request.Caption;
  // No standard buttons here: the ones added below carry their own captions. Without an active
  // window the box has no parent.
  QMessageBox box(ToQtIcon(request.Icon), caption, request.Text, QMessageBox::NoButton,
                  QApplication::activeWindow());
  if (request.Buttons == TMsgButtons::YesNo) {
    QPushButton *yes = box.addButton(QStringLiteral("Ano"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("Ne"), QMessageBox::NoRole);
    box.setDefaultButton(request.NoIsDefault ? no : yes);
    // Escape or closing the box counts as No, whichever button is the default.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? TMsgResult::Yes : TMsgResult::No;
  }
  QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
  return TMsgResult::OK;
}

} // namespace

void InstallQtMessageBoxes() {
  SetMessageBoxHandler(ShowQtBox);
}

} // namespace Platform
