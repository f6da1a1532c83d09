/*
 * Routes message boxes through one replaceable handler and answers them itself when none is set.
 * The public functions build a TMessageRequest with normalized line breaks and pass it to Show.
 * Handler and title are shared by the whole process without a lock, so callers must not change
 * them while another thread uses them.
 */
#include "MessageBox.h"

namespace Platform {

namespace {
MessageBoxHandler &HandlerSlot() {
  static MessageBoxHandler handler;
  return handler;
}
QString &TitleSlot() {
  static QString title;
  return title;
}
} // namespace

QString ApplicationTitle() {
  return TitleSlot();
}

void SetApplicationTitle(const QString &title) {
  TitleSlot() = title;
}

QString NormalizeLineBreaks(const QString &text) {
  QString result = text;
  // Pairs go before lone CRs: "a\n\rb" becomes "a\nb", whereas replacing the CR first would leave
  // two breaks.
  result.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return result;
}

namespace {
TMsgResult Show(const TMessageRequest &request) {
  const MessageBoxHandler &handler = HandlerSlot();
  if (handler)
    return handler(request);
  if (request.Buttons == TMsgButtons::OK)
    return TMsgResult::OK;
  return request.NoIsDefault ? TMsgResult::No : TMsgResult::Yes;
}
} // namespace

TMsgResult MessageBox(const QString &text, TMsgIcon icon, TMsgButtons buttons,
                      const QString &caption) {
  return Show({NormalizeLineBreaks(text), caption, icon, buttons});
}

bool Confirm(const QString &text, const QString &caption) {
  return MessageBox(text, TMsgIcon::Question, TMsgButtons::YesNo, caption) == TMsgResult::Yes;
}

bool ConfirmDefaultNo(const QString &text, const QString &caption) {
  // Builds the request itself because MessageBox has no parameter for NoIsDefault.
  return Show({NormalizeLineBreaks(text), caption, TMsgIcon::Question, TMsgButtons::YesNo, true}) ==
         TMsgResult::Yes;
}

void ShowError(const QString &text, const QString &caption) {
  MessageBox(text, TMsgIcon::Error, TMsgButtons::OK, caption);
}

void ShowInformation(const QString &text, const QString &caption) {
  MessageBox(text, TMsgIcon::Information, TMsgButtons::OK, caption);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  // Moving leaves the slot in an unspecified state, which the next assignment ends.
  MessageBoxHandler previous = std::move(HandlerSlot());
  HandlerSlot() = std::move(handler);
  return previous;
}

} // namespace Platform
