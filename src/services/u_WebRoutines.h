#pragma once
#include <QUrl>
// The program's contacts with the web: a blocking HTTP request, the redirect links to the
// maker's pages, opening a web or mail address in the user's programs, and the check for a
// newer version of the program.
#include <QString>
#include <QStringList>

// --- HTTP ----------------------------------------------------------------------------------

// Sends the request and fills Response with the lines of the answer's body (replacing what it
// held). True only when the server answered with status 200. A time-out below 1 means 5000 ms.
// "POST" sends the text after the first "?" of URL as a form body to the part before it.
bool HttpRequest(const QString &Method, const QString &URL, QStringList &Response, int Timeout);
// As HttpRequest; Text receives the body's lines, each ended by CR LF, whatever the result.
bool HttpRequestText(const QString &Method, const QString &URL, QString &Text, int Timeout = -1);
bool HttpGet(const QString &URL, QString &Text, int Timeout = -1);

// --- Redirect links ------------------------------------------------------------------------

// Reads one token of a macro from the 1-based position Pos: up to the next ":" or "}", or a
// braced token whole. Pos moves past the token; an empty token moves it past the end of S.
void ReadMacroToken(const QString &S, int &Pos, QString &Token);
// Expands every "{RedirTo[:target[:language]]}" into the redirect service's address with the
// query "lang=..&to=..&" followed by ATail; the tail's placeholders are left for the caller.
QString ExpandRedirectMacros(const QString &URL, const QString &ATail);
// The address with its redirect macros and the placeholders "%AppName%" and "%AppVersion%"
// expanded.
QString ExpandRedirectURL(const QString &URL);

// --- Opening addresses ---------------------------------------------------------------------

// Opens the address (redirect macros expanded) in the browser, after a question when Confirm.
// False only when nothing could be started; declining the question gives true. A browser that
// fails to open it is told to the user by the address opener, also later.
bool OpenURL(const QString &URL, bool Confirm);
// Opens a new mail to Address in the mail program, after a question when Confirm; the same
// results.
bool SendEmail(const QString &Address, bool Confirm);

// --- Update check --------------------------------------------------------------------------

// Release types: a higher code is a more finished release.
enum : int { rtAlpha = 200, rtBeta = 300, rtReleaseCandidate = 500, rtFinal = 600 };
QString ReleaseTypeName(int Value);
QString ReleaseTypeDescription(int Value);

// The lowest release type the update check offers; the options set it.
extern int MinVersionType;

// The address of the version file on the maker's web host.
QString VersionFileURL();
// Runs one check: asks first (AskFirst), fetches the version file, compares the newest
// eligible version with the running program and offers its download page when newer. True
// when an eligible version was compared; false when declined, failed or nothing eligible.
bool CheckForNewVersion(bool AskFirst, bool QuietIfCurrent, bool Silent);

// "mailto:" the address with the subject and the body, every character that could start
// another field of the address percent-encoded.
QUrl MailToUrl(const QString &AAddress, const QString &ASubject, const QString &ABody);
