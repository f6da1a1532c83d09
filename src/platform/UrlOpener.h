#pragma once
// Hands a web or mail address to the desktop, which opens it in the user's browser or mail
// program. Tests replace the desktop with a recorder.
#include <QString>
#include <QUrl>
#include <functional>

namespace Platform {

// Opens the address; false when the desktop reports that it could not.
bool OpenUrl(const QString &AUrl);
// The same for an address already built, such as a mailto: with encoded fields.
bool OpenUrl(const QUrl &AUrl);

// An http or https address with a host: the only kind opened from a link or a downloaded file,
// never a local file, a program or a scheme the desktop would hand to some other handler.
bool IsWebAddress(const QString &AAddress);

// Replaces what opens the address; returns the handler in place before (empty: the desktop).
using UrlOpenHandler = std::function<bool(const QUrl &)>;
UrlOpenHandler SetUrlOpenHandler(UrlOpenHandler AHandler);

} // namespace Platform
