#pragma once
// Hands a web or mailto: address to the desktop. Tests replace the opener to see what would be
// opened without starting a browser or a mail client.
#include <QUrl>
#include <functional>

using TShellOpenHandler = std::function<bool(const QUrl &)>;

// Opens the address with the desktop's handler (QDesktopServices) or the replaced opener.
bool ShellOpenUrl(const QUrl &AUrl);
// Replaces the opener; an empty function brings the desktop's back. Returns the one before.
TShellOpenHandler SetShellOpenHandler(TShellOpenHandler AHandler);
// "mailto:" the address with the subject and the body, every character that could start
// another field of the address percent-encoded.
QUrl MailToUrl(const QString &AAddress, const QString &ASubject, const QString &ABody);
