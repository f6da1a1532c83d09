/*
 * Runs the check for a new version from start to end against scripted surroundings: ScriptedHttp
 * supplies the version file, ScriptedBoxes answers the message boxes and UrlRecorder notes the
 * pages opened. Small helpers build the XML and the expected Czech texts, so a row states only
 * what is special about it. A test scripts the answers first, then calls CheckForNewVersion and
 * compares its result, the boxes shown and the addresses opened. The global MinVersionType is
 * shared by the tests and is set anew before each run.
 */
#include "WebTestKit.h"
#include "ostrix_config.h"
#include "u_DateTime.h"
#include "u_QvFileLib.h"
#include "u_StringRoutines.h"
#include "u_WebRoutines.h"

#include <QApplication>
#include <QStringEncoder>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString Title = u"(2) Quorvan Kolibrant"_s;

// Number and extra are put in as they are, without escaping, so extra can carry further elements
// such as those from Type and Page. A caller with free text has to escape it first.
QString Entry(const QString &number, const QString &extra = {}) {
  return u"<Version><Number>"_s + number + u"</Number>"_s + extra + u"</Version>"_s;
}
QString Type(int type) {
  return u"<VersionType>%1</VersionType>"_s.arg(type);
}
QString Page(const QString &url) {
  return u"<ProformURL>"_s + url + u"</ProformURL>"_s;
}
// The declaration names no encoding, so the file is read as UTF-8, which is what the toUtf8 calls
// in the tests produce.
QString Versions(const QString &children) {
  return u"<?xml version=\"1.0\"?>\r\n<Versions>"_s + children + u"</Versions>"_s;
}

// What the boxes showed, one "icon|text" per box: E error, I information, Q question.
QStringList Shown(const ScriptedBoxes &boxes) {
  QStringList shown;
  for (const Platform::TMessageRequest &r : boxes.Requests) {
    // An icon that is neither Error nor Information is shown as Q, so Q stands for the rest and
    // not for a tested value.
    const char icon = r.Icon == Platform::TMsgIcon::Error         ? 'E'
                      : r.Icon == Platform::TMsgIcon::Information ? 'I'
                                                                  : 'Q';
    shown << QLatin1Char(icon) + u"|"_s + r.Text;
  }
  return shown;
}

// Builds the whole offer as Shown would return it. The running version and its link time are taken
// from the program itself, so the text follows each build; the caller passes the newest version
// with its suffix and its stamp in brackets.
QString Offer(const QString &newest) {
  // In this format nn stands for the minutes, because mm is already the month.
  const QString running = QStringLiteral(OSTRIX_VERSION_STRING) + u" ("_s +
                          DateTime::FormatDateTime(u"dd.mm.yyyy hh:nn"_s, GetAppLinkTimeStamp()) +
                          u")"_s;
  return u"Q|Na Internetu je k dispozici novější verze programu "_s + Title +
         u".\n\nVaše verze: "_s + running + u"\nNejnovější verze: "_s + newest +
         u"\n\nPřejete si zobrazit stránku pro stáhnutí nové verze?"_s;
}

// These texts are compared letter for letter with the boxes, including the icon in front, so a
// change of wording in the program has to be repeated here.
const QString Download =
    u"E|Informace o nejnovější verzi programu "_s + Title + u" se nepodařilo stáhnout."_s;
const QString WrongFormat =
    u"E|Soubor s informacemi o nejnovější verzi programu "_s + Title + u" nemá očekávaný formát."_s;
const QString NoVersion =
    u"E|Operaci zjištění nejnovější verze programu "_s + Title +
    u" se nepodařilo se najít informace o žádné verzi vyhovující zadání.\nToto může nastat, "
    u"pokud jste například zvolili upozorňování na Finální verze, ale produkt je zatím pouze ve "
    u"stádiu BETA.Hodnoty můžete upravovat v okně Nastavení."_s;
const QString Current = u"I|Máte nejnovější verzi produktu "_s + Title + u"."_s;

} // namespace

class TestUpdateCheck : public QObject {
  Q_OBJECT
private slots:
  // Runs once before the other slots. App must be filled here because check_data already builds an
  // expected address from it, and the title because the expected messages contain it.
  void initTestCase() {
    InitAppInfo();
    Platform::SetApplicationTitle(Title);
  }
  // Qt Test calls this before each test function and each row. Without it the value that check
  // sets would carry over into the tests that follow.
  void init() { MinVersionType = rtFinal; }

  void releaseTypes_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("beta") << 300 << u"Beta"_s
                          << u"Beta verze již obsahuje vštšinu funkcí v jejich finální podobě, "
                             u"vyžadují však podrobnější testování."_s;
    QTest::newRow("final") << 600 << u"Finální verze (Final)"_s
                           << u"Finální verze je určena k širokému použití."_s;
    // A code without a name of its own is shown as its digits, for the name and the description
    // alike.
    QTest::newRow("unknown code") << 400 << u"400"_s << u"400"_s;
  }
  void releaseTypes() {
    QFETCH(int, value);
    QTEST(ReleaseTypeName(value), "name");
    QTEST(ReleaseTypeDescription(value), "description");
  }

  // Each case runs twice: with messages, and silently, where only the failure boxes go.
  void check_data() {
    QTest::addColumn<int>("minType");
    // Status 0 stands for no answer at all: check then scripts none. The column result tells
    // whether the check itself succeeded, not whether a newer version was found.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("opened");
    const QString current = QStringLiteral(OSTRIX_VERSION_STRING);
    // What the placeholder {RedirTo:Download} in a page address has to become: the redirect
    // address with the target, the program name and the running version as parameters.
    const QString redirect = QStringLiteral(OSTRIX_REDIRECT_URL) + u"?to=Download&from="_s +
                             App.FileName + u"&version="_s + App.Version;

    // A type equal to the wanted one is enough: 600 against 600. The suffix and the stamp go into
    // the offer as the text they are in the file.
    QTest::newRow("newer: offered, page opened")
        << 600 << 200
        << Versions(Entry(u"99.0.0.0"_s, Type(600) + Page(u"{RedirTo:Download}"_s) +
                                             u"<NumberSuffix>beta 2</NumberSuffix>"
                                             u"<TimeStampString>1.2.2099</TimeStampString>"_s))
        << true << QStringList{Offer(u"99.0.0.0 beta 2 (1.2.2099)"_s)} << QStringList{redirect};
    // This row and the next hold the same two numbers in opposite order, so taking simply the
    // first or the last entry would fail one of them. Without a stamp the brackets stay, but
    // empty.
    QTest::newRow("the newest of two, newer first")
        << 600 << 200
        << Versions(Entry(u"99.1.0.0"_s, Page(u"https://a.example/new"_s)) +
                    Entry(u"99.0.9.0"_s, Page(u"https://a.example/old"_s)))
        << true << QStringList{Offer(u"99.1.0.0 ()"_s)} << QStringList{u"https://a.example/new"_s};
    QTest::newRow("the newest of two, newer last")
        << 600 << 200
        << Versions(Entry(u"99.0.9.0"_s, Page(u"https://a.example/old"_s)) +
                    Entry(u"99.1.0.0"_s, Page(u"http://a.example/new"_s)))
        << true << QStringList{Offer(u"99.1.0.0 ()"_s)} << QStringList{u"http://a.example/new"_s};
    // A later entry replaces an earlier one only if its number is higher. The suffix x belongs to
    // the second entry and must not show up in the offer.
    QTest::newRow("equal numbers: the first entry wins")
        << 600 << 200
        << Versions(Entry(u"99.0.0.0"_s, Page(u"https://a.example/1"_s)) +
                    Entry(u"99.0.0.0"_s,
                          Page(u"https://a.example/2"_s) + u"<NumberSuffix>x</NumberSuffix>"_s))
        << true << QStringList{Offer(u"99.0.0.0 ()"_s)} << QStringList{u"https://a.example/1"_s};
    QTest::newRow("current") << 600 << 200 << Versions(Entry(current)) << true
                             << QStringList{Current} << QStringList();
    QTest::newRow("older") << 600 << 200 << Versions(Entry(u"1.0.0.0"_s)) << true
                           << QStringList{Current} << QStringList();
    // Both numbers are far higher than the running one, but 300 and 500 are below 600. No entry is
    // left, which is reported as a failure and not as being current.
    QTest::newRow("types below the wanted one")
        << 600 << 200 << Versions(Entry(u"99.0.0.0"_s, Type(300)) + Entry(u"99.1.0.0"_s, Type(500)))
        << false << QStringList{NoVersion} << QStringList();
    QTest::newRow("a lower wanted type takes the newer of them")
        << 300 << 200
        << Versions(Entry(u"99.0.0.0"_s, Type(300)) +
                    Entry(u"99.1.0.0"_s, Type(500) + Page(u"https://a.example/rc"_s)))
        << true << QStringList{Offer(u"99.1.0.0 ()"_s)} << QStringList{u"https://a.example/rc"_s};
    QTest::newRow("an entry without a type is always eligible")
        << 900 << 200 << Versions(Entry(current)) << true << QStringList{Current} << QStringList();
    QTest::newRow("no entry at all") << 600 << 200 << Versions(u"<Other/>"_s) << false
                                     << QStringList{NoVersion} << QStringList();
    // The limit inside an entry removes that entry only. As it was the only one, the outcome is
    // the same as for a file without entries.
    QTest::newRow("an entry for a newer reader is skipped")
        << 600 << 200
        << Versions(Entry(current, u"<CheckEngineMinVersion>2</CheckEngineMinVersion>"_s)) << false
        << QStringList{NoVersion} << QStringList();
    // Directly under the root the same element applies to the whole file: the entry after it would
    // do, yet the check stops with a message of its own.
    QTest::newRow("a file for a newer reader")
        << 600 << 200
        << Versions(u"<CheckEngineMinVersion>2</CheckEngineMinVersion>"_s + Entry(current)) << false
        << QStringList{u"E|Soubor s informace o nejnovější verzi programu "_s + Title +
                       u" je v novějším formátu, než který je podporován."_s}
        << QStringList();
    QTest::newRow("a file for an older reader")
        << 600 << 200
        << Versions(u"<CheckEngineMaxVersion>0</CheckEngineMaxVersion>"_s + Entry(current)) << false
        << QStringList{u"E|Soubor s informace o nejnovější verzi programu "_s + Title +
                       u" je ve starším formátu, než tato verze programu podporuje. Proveďte, "
                       u"prosím, kontrolu ručně návštěvou webové stránky produktu."_s}
        << QStringList();
    // The name of the root is case sensitive.
    QTest::newRow("another root") << 600 << 200
                                  << u"<versions>"_s + Entry(current) + u"</versions>"_s << false
                                  << QStringList{WrongFormat} << QStringList();
    // The first 30 characters end inside the root tag: 21 for the declaration, 2 for the line
    // break and 7 of the tag, leaving <Versio.
    QTest::newRow("not XML") << 600 << 200 << Versions(Entry(current)).left(30) << false
                             << QStringList{WrongFormat} << QStringList();
    // The status decides before the content is looked at, so the message is about the download and
    // not about the format.
    QTest::newRow("not found") << 600 << 404 << u"<html>404</html>"_s << false
                               << QStringList{Download} << QStringList();
    QTest::newRow("no server") << 600 << 0 << QString() << false << QStringList{Download}
                               << QStringList();
  }
  void check() {
    QFETCH(int, minType);
    QFETCH(int, status);
    QFETCH(QString, file);
    QFETCH(bool, result);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, opened);
    MinVersionType = minType;
    ScriptedHttp http;
    // One scripted answer serves both runs below.
    if (status > 0)
      http.Answer(status, file.toUtf8());

    {
      // Yes is the answer to whatever is asked, so an offer leads on to opening the page. The
      // block ends the life of this pair before the second pair is created, which keeps the
      // records of the two runs apart.
      ScriptedBoxes boxes(Platform::TMsgResult::Yes);
      UrlRecorder opener;
      QCOMPARE(CheckForNewVersion(false, false, false), result);
      QCOMPARE(Shown(boxes), shown);
      QCOMPARE(opener.Opened, opened);
    }

    // This is the request of the first run. The reference points into the list of requests, so use
    // it only before the second run, which can add to that list.
    const Platform::THttpRequest &request = http.Requests.at(0);
    QCOMPARE(request.Method, u"GET"_s);
    QCOMPARE(request.TimeoutMs, 5000);
    // Only the end of the address is checked, which leaves the server open. The program name
    // appears in lower case in the path.
    QVERIFY(
        request.Url.endsWith(u"/!public/appdata/"_s + App.FileName.toLower() + u"/version.xml"_s));
    // Guards the place where the base address and the path are joined: a slash from both sides
    // would give a double one.
    QVERIFY(!request.Url.contains(u"//!public"_s));

    // Silent keeps the failures quiet and changes nothing else.
    ScriptedBoxes boxes(Platform::TMsgResult::Yes);
    UrlRecorder opener;
    QCOMPARE(CheckForNewVersion(false, false, true), result);
    QStringList expected;
    // The expected list is derived from the loud one by dropping the E lines. A row with only
    // Download expects no box at all, while offers and the message about being current remain.
    for (const QString &s : shown)
      if (!s.startsWith(u"E|"_s))
        expected << s;
    QCOMPARE(Shown(boxes), expected);
    QCOMPARE(opener.Opened, opened);
  }

  // The download page comes off the network: only web addresses are opened, and one that is not
  // is told to the user who asked for it, also when the failures are to be silent.
  void downloadPageMustBeWebAddress_data() {
    QTest::addColumn<QString>("page");
    QTest::newRow("local file") << u"file:///etc/passwd"_s;
    QTest::newRow("script") << u"javascript:alert(1)"_s;
    QTest::newRow("other scheme") << u"ftp://a.example/x"_s;
    QTest::newRow("a program path") << u"/usr/bin/xterm"_s;
    QTest::newRow("a mail address") << u"mailto:a@a.example"_s;
    // The element is still written, only without content, so this is the case of an empty address.
    QTest::newRow("empty") << QString();
    // The scheme alone is not enough: three slashes leave the host empty.
    QTest::newRow("no host") << u"https:///etc/passwd"_s;
  }
  void downloadPageMustBeWebAddress() {
    QFETCH(QString, page);
    ScriptedHttp http;
    // Escaping keeps the XML well formed if a row holds characters such as & or <; the reader
    // turns them back, so the message below expects the plain page.
    http.Answer(200, Versions(Entry(u"99.0.0.0"_s, Page(page.toHtmlEscaped()))).toUtf8());
    for (const bool silent : {false, true}) {
      ScriptedBoxes boxes(Platform::TMsgResult::Yes);
      UrlRecorder opener;
      // The result stays true although no page is opened: the check did its work, and only the
      // step after it failed.
      QVERIFY(CheckForNewVersion(false, false, silent));
      // Two boxes in both modes: the offer, answered with Yes, and then the error, which shows the
      // address so that the user can see it.
      QCOMPARE(Shown(boxes), QStringList({Offer(u"99.0.0.0 ()"_s),
                                          u"E|Stránku se nepodařilo otevřít. Otevřete prosím "
                                          u"adresu "_s +
                                              page + u" ve webovém prohlížeči."_s}));
      QCOMPARE(opener.Opened, QStringList());
    }
  }

  // The version file is read in the encoding its declaration names; without one, or naming one
  // there is no decoder for, as UTF-8.
  void versionFileEncodings_data() {
    QTest::addColumn<QByteArray>("declaration");
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("windows-1250") << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1250\"?>")
                                  << QByteArray("windows-1250");
    // Single quotes are valid in an XML declaration, so the encoding has to be found between them
    // too.
    QTest::newRow("ISO-8859-2, in single quotes")
        << QByteArray("<?xml version='1.0' encoding='ISO-8859-2'?>") << QByteArray("ISO-8859-2");
    QTest::newRow("UTF-8") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
                           << QByteArray("UTF-8");
    QTest::newRow("no encoding named")
        << QByteArray("<?xml version=\"1.0\"?>") << QByteArray("UTF-8");
    QTest::newRow("no declaration") << QByteArray() << QByteArray("UTF-8");
    // The body is written as UTF-8 here, which is what the reader has to fall back to when it does
    // not know the name.
    QTest::newRow("an encoding without a decoder")
        << QByteArray("<?xml version=\"1.0\" encoding=\"x-none-such\"?>") << QByteArray("UTF-8");
  }
  void versionFileEncodings() {
    QFETCH(QByteArray, declaration);
    QFETCH(QByteArray, encoding);
    // The letter š makes the difference: it is 9A in windows-1250, B9 in ISO-8859-2 and two bytes
    // in UTF-8, so reading with the wrong one of these spoils the suffix.
    const QString suffix = u"Finální verze, příští léto"_s;
    QStringEncoder encoder(encoding.constData());
    // Qt can lack a converter for an encoding. The test then stops here instead of blaming the
    // reader for a badly written file.
    QVERIFY(encoder.isValid());
    ScriptedHttp http;
    // The declaration is plain ASCII and is the same in all the encodings used here, so only the
    // body goes through the encoder.
    http.Answer(200, declaration + "\r\n" +
                         encoder.encode(u"<Versions>"_s +
                                        Entry(u"99.0.0.0"_s,
                                              u"<NumberSuffix>"_s + suffix + u"</NumberSuffix>"_s) +
                                        u"</Versions>"_s));
    // No ends the check after the offer, which already contains the decoded suffix.
    ScriptedBoxes boxes(Platform::TMsgResult::No);
    QVERIFY(CheckForNewVersion(false, false, false));
    QCOMPARE(Shown(boxes), QStringList{Offer(u"99.0.0.0 "_s + suffix + u" ()"_s)});
  }

  void questions_data() {
    QTest::addColumn<bool>("askFirst");
    QTest::addColumn<bool>("quietIfCurrent");
    QTest::addColumn<QString>("newest");
    // The replies in the order in which the boxes appear. The three counts at the end cover the
    // whole call, with the first question included in boxes.
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("opened");
    const QString current = QStringLiteral(OSTRIX_VERSION_STRING);
    const int yes = int(Platform::TMsgResult::Yes), no = int(Platform::TMsgResult::No);
    // Declining gives false and no request, so the question has to come before any access to the
    // network.
    QTest::newRow("declined: nothing is fetched")
        << true << false << current << QList<int>{no} << false << 0 << 1 << 0;
    // Two boxes: the question at the start and the message that the version is current.
    QTest::newRow("agreed: the check runs")
        << true << false << current << QList<int>{yes} << true << 1 << 2 << 0;
    // True without any box: the caller learns that the check ran, and the user is not disturbed.
    QTest::newRow("quiet when current")
        << false << true << current << QList<int>{} << true << 1 << 0 << 0;
    // The quiet flag holds back only the message about being current; a newer version is still
    // offered. Refusing it does not make the result false.
    QTest::newRow("No to the offer is still a check")
        << false << true << u"99.0.0.0"_s << QList<int>{no} << true << 1 << 1 << 0;
    QTest::newRow("asked, then Yes to the offer")
        << true << true << u"99.0.0.0"_s << QList<int>{yes, yes} << true << 1 << 2 << 1;
  }
  void questions() {
    QFETCH(bool, askFirst);
    QFETCH(bool, quietIfCurrent);
    QFETCH(QString, newest);
    QFETCH(QList<int>, answers);
    ScriptedHttp http;
    http.Answer(200, Versions(Entry(newest, Page(u"https://a.example/"_s))).toUtf8());
    // No is the default, so a page is opened only where a row gives an explicit Yes.
    ScriptedBoxes boxes(Platform::TMsgResult::No);
    for (int answer : answers)
      boxes.Answer(Platform::TMsgResult(answer));
    UrlRecorder opener;

    QTEST(CheckForNewVersion(askFirst, quietIfCurrent, false), "result");
    QTEST(int(http.Requests.size()), "requests");
    QTEST(int(boxes.Requests.size()), "boxes");
    QTEST(int(opener.Opened.size()), "opened");
    // The question has to be the first box, before any result is shown.
    if (askFirst)
      QCOMPARE(Shown(boxes).at(0),
               u"Q|Operace zjištění nejnovější verze programu "_s + Title +
                   u" vyžaduje připojení k Internetu. Při této operaci nejsou odesílány žádné "
                   u"údaje identifikující Vaši osobu. Opravdu si přejete pokračovat?"_s);
  }
};

// Sets up an application object with GUI support, unlike the guiless variant, which creates only a
// core application.
QTEST_MAIN(TestUpdateCheck)
#include "tst_UpdateCheck.moc"
