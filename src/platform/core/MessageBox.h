#pragma once
// Message boxes: the question, information and error boxes of the program. The widget layer
// installs the real boxes; tests install a scripted answerer. Without either, every box is
// answered as if its default (first) button was pressed, which keeps a windowless run going.
#include <QString>
#include <functional>

namespace Platform {

enum class TMsgIcon { Question, Information, Warning, Error };
enum class TMsgButtons { OK, YesNo };
enum class TMsgResult { OK, Yes, No };

struct TMessageRequest {
  QString Text;    // line breaks already turned into single '\n'
  QString Caption; // empty: the application title
  TMsgIcon Icon = TMsgIcon::Information;
  TMsgButtons Buttons = TMsgButtons::OK;
  // A question whose Yes gives something up has No as its default, so Enter keeps it.
  bool NoIsDefault = false;
};

using MessageBoxHandler = std::function<TMsgResult(const TMessageRequest &)>;

// Shows a box and returns the button pressed. The program's texts write a line break as LF
// followed by CR; each such pair (and any lone CR) becomes one line break.
TMsgResult MessageBox(const QString &text, TMsgIcon icon, TMsgButtons buttons,
                      const QString &caption = QString());
// Yes/No question; true when the answer is Yes.
bool Confirm(const QString &text, const QString &caption = QString());
// The same question with No as the default button.
bool ConfirmDefaultNo(const QString &text, const QString &caption = QString());
// An error box with the single button OK.
void ShowError(const QString &text, const QString &caption = QString());
// An information box with the single button OK.
void ShowInformation(const QString &text, const QString &caption = QString());

// The plain application title: the caption of boxes that name none, and the program's name in
// messages. The main window shows the due counts before it in its own caption only.
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);

// Replaces the box shown; returns the handler in place before.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
// The text as shown: the program's "\n\r" line breaks folded into one.
QString NormalizeLineBreaks(const QString &text);

} // namespace Platform
