/*
 * Sends HTTP requests, expands redirect macros in links, opens web and mail addresses and checks
 * for a newer release. CheckForNewVersion drives the check: it downloads the version file through
 * HttpGet, tests the XML root and the reader versions it admits, lets ChooseEntry pick an entry
 * and hands a newer one to OfferDownload. Web addresses opened by OpenURL pass through
 * ExpandRedirectURL first. Both the version file's address and the expanded links take their
 * values from App, so InitAppInfo must have run before.
 */
#include "u_WebRoutines.h"

#include "HttpClient.h"
#include "MessageBox.h"
#include "UrlOpener.h"
#include "ostrix_config.h"
#include "u_DateTime.h"
#include "u_Log.h"
#include "u_QvFileLib.h"
#include "u_StringRoutines.h"

#include <QStringConverter>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string_view>

// ChooseEntry reads this during each check, so a changed value takes effect with the next one. It
// also stands in for the type of an entry that names none.
int MinVersionType = rtFinal;

namespace {

constexpr int DefaultTimeout = 5000;

// The decoder a byte-order mark names; else the one an XML declaration at the start names, when
// there is such a decoder; else the system's, UTF-8.
QStringDecoder BodyDecoder(const QByteArray &ABody) {
  if (const std::optional<QStringConverter::Encoding> bom =
          QStringConverter::encodingForData(ABody))
    return QStringDecoder(*bom);
  // Just the first token is read, which is enough for the declaration. A body that is not XML, or
  // declares no encoding, falls through to UTF-8.
  QXmlStreamReader xml(ABody);
  if (xml.readNext() == QXmlStreamReader::StartDocument && !xml.documentEncoding().isEmpty()) {
    QStringDecoder declared(xml.documentEncoding().toLatin1().constData());
    if (declared.isValid())
      return declared;
  }
  return QStringDecoder(QStringConverter::Utf8);
}

QStringList BodyLines(const QByteArray &ABody) {
  QStringDecoder decoder = BodyDecoder(ABody);
  const QString text = decoder.decode(ABody);
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
      continue;
    lines << text.mid(start, i - start);
    // CR LF is one line break; without this step the LF would add an empty line after each such
    // line.
    if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
      ++i;
    start = i + 1;
  }
  // Text after the last break is a line too, but a closing break adds none: "a\r\nb" and
  // "a\r\nb\n" both give two lines.
  if (start < text.size())
    lines << text.mid(start);
  return lines;
}

// The character at a 1-based position, or a null character outside the text.
QChar CharAt(const QString &S, int Pos) {
  return Pos >= 1 && Pos <= S.size() ? S.at(Pos - 1) : QChar();
}

// The 1-based position of the first C at or after the 1-based position From, 0 when none.
int PosFrom(QChar C, const QString &S, int From) {
  // indexOf counts a negative start from the end of the text, so From is raised to 1 first. Adding
  // 1 turns its "not found" result of -1 into 0.
  return int(S.indexOf(C, qMax(From, 1) - 1)) + 1;
}

QString WithAppTitle(const QString &AText) {
  QString text = AText;
  return text.replace(QStringLiteral("%AppTitle%"), Platform::ApplicationTitle());
}

} // namespace

// --- HTTP ----------------------------------------------------------------------------------

bool HttpRequest(const QString &Method, const QString &URL, QStringList &Response, int Timeout) {
  Platform::THttpRequest request;
  request.Method = Method;
  request.Url = URL;
  request.TimeoutMs = Timeout >= 1 ? Timeout : DefaultTimeout;
  if (Method == QLatin1String("POST")) {
    // The form travels in the query part; without one the body stays empty.
    const qsizetype query = URL.indexOf(QLatin1Char('?'));
    if (query >= 0) {
      request.Url = URL.left(query);
      // Nothing is encoded here, so the caller must pass a query that is already percent-encoded.
      request.Body = URL.mid(query + 1).toLatin1();
    }
    request.ContentType = QStringLiteral("application/x-www-form-urlencoded");
  }
  const Platform::THttpResponse answer = Platform::HttpSend(request);
  // Filled before the status is judged, so the caller gets the body of an error answer along with
  // the false result.
  Response = BodyLines(answer.Body);
  return answer.Performed && answer.Status == 200;
}

bool HttpRequestText(const QString &Method, const QString &URL, QString &Text, int Timeout) {
  QStringList lines;
  const bool result = HttpRequest(Method, URL, lines, Timeout);
  Text.clear();
  for (const QString &line : lines)
    Text += line + QStringLiteral("\r\n");
  return result;
}

bool HttpGet(const QString &URL, QString &Text, int Timeout) {
  return HttpRequestText(QStringLiteral("GET"), URL, Text, Timeout);
}

// --- Redirect links ------------------------------------------------------------------------

void ReadMacroToken(const QString &S, int &Pos, QString &Token) {
  // The 1-based position of the token's final character. In "{RedirTo:home}" with Pos 2 the colon
  // at 9 gives last 8, so Token is "RedirTo" and Pos becomes 9, where the caller looks for the
  // next colon.
  int last;
  if (CharAt(S, Pos) == QLatin1Char('{')) {
    last = PosFrom(QLatin1Char('}'), S, Pos + 1);
  } else {
    const int close = PosFrom(QLatin1Char('}'), S, Pos);
    const int colon = PosFrom(QLatin1Char(':'), S, Pos);
    // Without a closing brace there is no macro to read, so even a colon further on yields an
    // empty token.
    if (close == 0)
      last = 0;
    else if (colon > 0 && colon < close)
      last = colon - 1;
    else
      last = close - 1;
  }
  if (last >= Pos && Pos >= 1) {
    Token = S.mid(Pos - 1, last - Pos + 1);
    Pos = last + 1;
  } else {
    // Reached for an empty token, where last is Pos - 1, and for a missing brace, where last is 0.
    // With Pos past the end, CharAt gives a null character and the caller reads no further part.
    Token.clear();
    Pos = int(S.size()) + 1;
  }
}

QString ExpandRedirectMacros(const QString &URL, const QString &ATail) {
  const QString base = QStringLiteral(OSTRIX_REDIRECT_URL);
  QString result = URL;
  int start = PosFrom(QLatin1Char('{'), result, 1);
  while (start > 0) {
    int pos = start + 1;
    QString name;
    ReadMacroToken(result, pos, name);
    bool expanded = false;
    if (name == QLatin1String("RedirTo")) {
      // The macro names the target first, but the query starts with the language, so the two are
      // collected apart: "{RedirTo:home:cs}" ends up as "?lang=cs&to=home&" and the tail behind
      // the service's address.
      QString language, target, token;
      if (CharAt(result, pos) == QLatin1Char(':')) {
        ++pos;
        ReadMacroToken(result, pos, token);
        target = QStringLiteral("to=") + token + QLatin1Char('&');
        if (CharAt(result, pos) == QLatin1Char(':')) {
          ++pos;
          ReadMacroToken(result, pos, token);
          language = QStringLiteral("lang=") + token + QLatin1Char('&');
        }
      }
      // The search starts one back so that a macro ending in an empty token (which leaves Pos
      // past the end) still finds its brace; a braced token's own brace is not the macro's.
      const bool braced = token.startsWith(QLatin1Char('{')) && token.endsWith(QLatin1Char('}'));
      const int close = PosFrom(QLatin1Char('}'), result, braced ? pos : pos - 1);
      if (close > 0) {
        const QString macro = result.mid(start - 1, close - start + 1);
        // This replaces all identical copies of the macro in the text at once, not just the one at
        // start.
        result.replace(macro, base + QLatin1Char('?') + language + target + ATail);
        expanded = true;
      }
    }
    // A brace that was not expanded must be stepped over, or the next search would find it again
    // and the loop would not end. After an expansion the search goes on from the start of the
    // inserted text.
    if (!expanded)
      ++start;
    start = PosFrom(QLatin1Char('{'), result, start);
  }
  return result;
}

QString ExpandRedirectURL(const QString &URL) {
  QString result = ExpandRedirectMacros(URL, QStringLiteral("from=%AppName%&version=%AppVersion%"));
  // Replaced in the whole address and not just in the tail, so a link may use these placeholders
  // outside a macro as well.
  result.replace(QStringLiteral("%AppName%"), App.FileName);
  result.replace(QStringLiteral("%AppVersion%"), App.Version);
  return result;
}

// --- Opening addresses ---------------------------------------------------------------------

bool OpenURL(const QString &URL, bool Confirm) {
  if (Confirm &&
      !Platform::Confirm(QStringLiteral("Zvolili jste funkci, která potřebuje otevřít stránku ve "
                                        "Vašem internetovém prohlížeči. Opravdu si pžejete "
                                        "pokračovat?")))
    return true;
  return Platform::OpenUrl(ExpandRedirectURL(URL));
}

bool SendEmail(const QString &Address, bool Confirm) {
  if (Confirm) {
    QString question = QStringLiteral(
        "Zvolili jste funkci, která potřebuje otevřít ve Vašem e-mailovém klientovi okno pro "
        "vytvoření nové e-mailové zprávy. Opravdu si přejete pokračovat?\n\rCílová e-mailová "
        "adresa: %EmailAddress%");
    if (!Platform::Confirm(question.replace(QStringLiteral("%EmailAddress%"), Address)))
      return true;
  }
  return Platform::OpenUrl(QStringLiteral("mailto:") + Address);
}

// --- Update check --------------------------------------------------------------------------

QString ReleaseTypeName(int Value) {
  switch (Value) {
  case rtAlpha:
    return QStringLiteral("Alpha");
  case rtBeta:
    return QStringLiteral("Beta");
  case rtReleaseCandidate:
    return QStringLiteral("Release Candidate (RC)");
  case rtFinal:
    return QStringLiteral("Finální verze (Final)");
  default:
    return QString::number(Value);
  }
}

QString ReleaseTypeDescription(int Value) {
  switch (Value) {
  case rtAlpha:
    return QStringLiteral(
        "Alpha označuje verzi, která je ve stádiu vývoje. Neobsahuje všechny plánované funkce "
        "finální verze, případně jen jejich prototypy (mohou být například teprve v návrhu), "
        "jedná se tedy o velmi vhodné období pro diskusi a pro Vaše návrhy a představy.");
  case rtBeta:
    return QStringLiteral("Beta verze již obsahuje vštšinu funkcí v jejich finální podobě, "
                          "vyžadují však podrobnější testování.");
  case rtReleaseCandidate:
    return QStringLiteral("Ve verzi Release Candidate jsou již všechny části hotové, některé "
                          "potřebují ještě závěrečné testování.");
  case rtFinal:
    return QStringLiteral("Finální verze je určena k širokému použití.");
  default:
    return QString::number(Value);
  }
}

QString VersionFileURL() {
  QString host = QStringLiteral(OSTRIX_WEB_HOST);
  while (host.endsWith(QLatin1Char('/')))
    host.chop(1);
  // The folder on the host follows the program file's name in lower case, so a file called
  // "Ostrix" looks under "ostrix". Renaming the program file therefore changes the address.
  return host + QStringLiteral("/!public/appdata/") + App.FileName.toLower() +
         QStringLiteral("/version.xml");
}

namespace {

// The reader version of this check: a file or entry must admit it.
constexpr std::int64_t CheckEngineVersion = 1;

// The texts of one "Version" element, kept as the file writes them. Number is compared, the suffix
// and time stamp are just displayed, and ProformURL may still contain redirect macros.
struct TVersionEntry {
  QString Number;
  QString NumberSuffix;
  QString TimeStampString;
  QString ProformURL;
};

// A missing child gives an empty text, because pugixml allows queries on a null node.
QString ChildText(const pugi::xml_node &ANode, const char *AName) {
  return QString::fromUtf8(ANode.child(AName).text().get());
}

std::int64_t ChildNumber(const pugi::xml_node &ANode, const char *AName, std::int64_t ADefault) {
  return StrToInt64Ex(ChildText(ANode, AName), true, ADefault);
}

// A node without limits admits versions 0 to 1. Raising CheckEngineVersion to 2 would shut out the
// nodes that state no maximum, so the default has to be considered along with it.
bool AdmitsThisEngine(const pugi::xml_node &ANode) {
  return ChildNumber(ANode, "CheckEngineMinVersion", 0) <= CheckEngineVersion &&
         ChildNumber(ANode, "CheckEngineMaxVersion", 1) >= CheckEngineVersion;
}

// The newest eligible entry; of equal numbers the first one in the file.
std::optional<TVersionEntry> ChooseEntry(const pugi::xml_node &ARoot) {
  std::optional<TVersionEntry> best;
  for (const pugi::xml_node &node : ARoot.children("Version")) {
    // An entry without a "VersionType" takes the minimum itself and so passes this test. With a
    // minimum of 300, types 300, 500 and 600 pass and 200 is skipped.
    if (!AdmitsThisEngine(node) ||
        ChildNumber(node, "VersionType", MinVersionType) < MinVersionType)
      continue;
    TVersionEntry entry{ChildText(node, "Number"), ChildText(node, "NumberSuffix"),
                        ChildText(node, "TimeStampString"), ChildText(node, "ProformURL")};
    if (!best || CompareVersions(best->Number, entry.Number) < 0)
      best = std::move(entry);
  }
  return best;
}

// The failures of the check are reported through here, so that Silent is honoured in one place;
// the caller still has to return false itself.
void ReportFailure(bool Silent, const QString &AText) {
  if (!Silent)
    Platform::ShowError(WithAppTitle(AText));
}

QString RunningVersionText() {
  return GetFileVersionString(AppExeName()) + QStringLiteral(" (") +
         DateTime::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), GetAppLinkTimeStamp()) +
         QLatin1Char(')');
}

// Number "2.1" with suffix "beta" reads "2.1 beta", followed by the time stamp in parentheses
// exactly as the file gives it.
QString NewestVersionText(const TVersionEntry &AEntry) {
  QString text = AEntry.Number;
  if (!AEntry.NumberSuffix.isEmpty())
    text += QLatin1Char(' ') + AEntry.NumberSuffix;
  return text + QStringLiteral(" (") + AEntry.TimeStampString + QLatin1Char(')');
}

void OfferDownload(const TVersionEntry &ABest) {
  QString question = QStringLiteral(
      "Na Internetu je k dispozici novější verze programu %AppTitle%.\n\r\n\rVaše verze: "
      "%RunningVersion%\n\rNejnovější verze: %NewestVersion%\n\r\n\rPřejete si zobrazit stránku "
      "pro stáhnutí nové verze?");
  question.replace(QStringLiteral("%RunningVersion%"), RunningVersionText());
  question.replace(QStringLiteral("%NewestVersion%"), NewestVersionText(ABest));
  if (!Platform::Confirm(WithAppTitle(question)))
    return;
  // The download page comes from a file off the network: only a web address is opened. The user
  // asked for the page, so one that is not opened is told like one the desktop failed to open.
  const QString address = ExpandRedirectURL(ABest.ProformURL);
  if (Platform::IsWebAddress(address)) {
    // OpenURL expands the macros itself, so it gets the raw address and arrives at the form just
    // checked. It need not ask, as the user has already agreed.
    OpenURL(ABest.ProformURL, false);
    return;
  }
  LogAdd(QStringLiteral("u_WebRoutines"), QStringLiteral("CheckForNewVersion"),
         QStringLiteral("Download page refused, not a web address: ") + ABest.ProformURL);
  Platform::ShowError(Platform::PageFailureText(address));
}

} // namespace

// Silent hides the failure messages and QuietIfCurrent the one saying that the program is up to
// date. The offer of a newer version appears even when both are set.
bool CheckForNewVersion(bool AskFirst, bool QuietIfCurrent, bool Silent) {
  if (AskFirst &&
      !Platform::Confirm(WithAppTitle(QStringLiteral(
          "Operace zjištění nejnovější verze programu %AppTitle% vyžaduje připojení k Internetu. "
          "Při této operaci nejsou odesílány žádné údaje identifikující Vaši osobu. Opravdu si "
          "přejete pokračovat?"))))
    return false;

  QString text;
  if (!HttpGet(VersionFileURL(), text)) {
    ReportFailure(Silent,
                  QStringLiteral("Informace o nejnovější verzi programu %AppTitle% se nepodařilo "
                                 "stáhnout."));
    return false;
  }

  // A file that is not well-formed XML counts as a file of the wrong format: the check also
  // runs at start-up, where an error must never end the program.
  pugi::xml_document document;
  // HttpGet has already decoded the body, so an encoding named in the XML declaration no longer
  // describes this text. It is written out as UTF-8 and pugixml is told so explicitly.
  const QByteArray utf8 = text.toUtf8();
  const bool parsed = document.load_buffer(utf8.constData(), size_t(utf8.size()),
                                           pugi::parse_default, pugi::encoding_utf8);
  const pugi::xml_node root = document.document_element();
  // Both tests are needed: pugixml can leave a partial tree after a failed parse, and a
  // well-formed file may have another root.
  if (!parsed || std::string_view(root.name()) != "Versions") {
    ReportFailure(Silent, QStringLiteral("Soubor s informacemi o nejnovější verzi programu "
                                         "%AppTitle% nemá očekávaný formát."));
    return false;
  }
  // The two limits are tested separately here, not through AdmitsThisEngine, so that a format too
  // new and one too old each get their own message.
  if (ChildNumber(root, "CheckEngineMinVersion", 0) > CheckEngineVersion) {
    ReportFailure(Silent, QStringLiteral("Soubor s informace o nejnovější verzi programu "
                                         "%AppTitle% je v novějším formátu, než který je "
                                         "podporován."));
    return false;
  }
  if (ChildNumber(root, "CheckEngineMaxVersion", 1) < CheckEngineVersion) {
    ReportFailure(Silent,
                  QStringLiteral("Soubor s informace o nejnovější verzi programu %AppTitle% je ve "
                                 "starším formátu, než tato verze programu podporuje. Proveďte, "
                                 "prosím, kontrolu ručně návštěvou webové stránky produktu."));
    return false;
  }

  const std::optional<TVersionEntry> best = ChooseEntry(root);
  if (!best) {
    ReportFailure(
        Silent,
        QStringLiteral("Operaci zjištění nejnovější verze programu %AppTitle% se nepodařilo se "
                       "najít informace o žádné verzi vyhovující zadání.\n\rToto může nastat, "
                       "pokud jste například zvolili upozorňování na Finální verze, ale produkt "
                       "je zatím pouze ve stádiu BETA.Hodnoty můžete upravovat v okně "
                       "Nastavení."));
    return false;
  }

  if (CompareWithAppVersion(best->Number) >= 0) {
    if (!QuietIfCurrent)
      Platform::ShowInformation(
          WithAppTitle(QStringLiteral("Máte nejnovější verzi produktu %AppTitle%.")));
    return true;
  }
  OfferDownload(*best);
  // The check itself succeeded, so the result is true whether the user accepts the offer, declines
  // it or the page is not opened.
  return true;
}

QUrl MailToUrl(const QString &AAddress, const QString &ASubject, const QString &ABody) {
  // The subject and the body carry error texts: encoded whole, they can never add a recipient,
  // a header or an attachment of their own.
  const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(AAddress, "@") +
                             "?subject=" + QUrl::toPercentEncoding(ASubject) +
                             "&body=" + QUrl::toPercentEncoding(ABody);
  // The parts are already encoded, "a&b" as "a%26b", so strict parsing is enough and leaves no
  // room for Qt to repair the text in its own way.
  return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}
