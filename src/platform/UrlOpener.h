#pragma once
// Hands a web or mail address, or a page of the program's help, to the desktop, which opens it
// in the user's browser or mail program. The desktop's opener runs on its own while the windows
// go on; whether it managed is known only when it ends, and a failure is then told to the user.
// Tests replace the desktop with a recorder.
#include <QString>
#include <QUrl>
#include <functional>

namespace Platform {

// Opens the address. When the desktop cannot open it (no opener, no browser, no mail program),
// an error box shows AFailureText, or a text naming the address when it is empty: at once when
// there is no opener to start, else as soon as the opener ends unsuccessfully. False when the
// address is not one the program opens or nothing could be started; true only says the opener
// is on its way.
bool OpenUrl(const QString &AUrl, const QString &AFailureText = QString());
// The same for an address already built, such as a mailto: with encoded fields.
bool OpenUrl(const QUrl &AUrl, const QString &AFailureText = QString());

// What the user is told when a page did not open: where to go by hand.
QString PageFailureText(const QString &AAddress);

// An http or https address with a host: the only kind opened from a link or a downloaded file,
// never a local file, a program or a scheme the desktop would hand to some other handler.
bool IsWebAddress(const QString &AAddress);

// The folder holding the help's pages, the only local files the opener hands to the desktop:
// "help" beside the program, or the pages of the source tree when the program runs from a build
// that has none beside it. Empty when neither exists.
QString HelpFolder();

// Replaces the desktop's opener; the handler answers whether the address opened, and a false
// answer is told to the user like the opener's failure. Returns the handler in place before
// (empty: the desktop).
using UrlOpenHandler = std::function<bool(const QUrl &)>;
UrlOpenHandler SetUrlOpenHandler(UrlOpenHandler AHandler);

} // namespace Platform
