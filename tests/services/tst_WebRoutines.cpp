#include "OpenerStandIn.h"
#include "WebTestKit.h"
#include "ostrix_config.h"
#include "u_LinkLabel.h"
#include "u_QvFileLib.h"
#include "u_WebRoutines.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <limits>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
// Lets zlib read from a constant buffer.
#define ZLIB_CONST
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

// A one-request-at-a-time HTTP server on 127.0.0.1: answers each request with the scripted
// bytes (nothing at all when they are empty) and keeps the raw request. With TrickleMs set it
// sends one byte of the answer at every such interval.
class LocalServer {
public:
  LocalServer() {
    QVERIFY(FServer.listen(QHostAddress::LocalHost));
    QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
      while (QTcpSocket *socket = FServer.nextPendingConnection())
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          Request += socket->readAll();
          if (!Request.contains("\r\n\r\n") || Answer.isEmpty())
            return;
          if (TrickleMs > 0) {
            Trickle(socket);
            return;
          }
          socket->write(Answer);
          socket->disconnectFromHost();
        });
    });
  }
  QString Url(const QString &path) const {
    return u"http://127.0.0.1:%1%2"_s.arg(FServer.serverPort()).arg(path);
  }

  QByteArray Answer;
  QByteArray Request;
  int TrickleMs = 0;

private:
  void Trickle(QTcpSocket *socket) {
    auto *timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket,
                     [this, socket, sent = qsizetype(0)]() mutable {
                       if (sent < Answer.size())
                         socket->write(Answer.mid(sent++, 1));
                       else
                         socket->disconnectFromHost();
                     });
    timer->start(TrickleMs);
  }

  QTcpServer FServer;
};

// A server on 127.0.0.1, on a thread of its own, that answers a request with a chunked body
// without end, as fast as the connection takes it, until the client goes away; or, should the
// client never go, until it has sent a quarter of a gigabyte. The body repeats one piece, after
// a beginning of its own and with headers of its own.
class EndlessServer {
public:
  explicit EndlessServer(const QByteArray &headers = {}, const QByteArray &beginning = {},
                         const QByteArray &piece = QByteArray(0x10000, 'x'))
      : FHeaders(headers), FBeginning(beginning), FPiece(piece) {
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(FListener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(FListener, 1) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      qFatal("the endless server cannot listen");
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~EndlessServer() {
    Sent();
    ::close(FListener);
  }
  QString Url() const { return u"http://127.0.0.1:%1/"_s.arg(FPort); }
  // What went out until the client went away; nothing when it never came.
  qint64 Sent() {
    ::shutdown(FListener, SHUT_RDWR);
    if (FThread.joinable())
      FThread.join();
    return FSent;
  }

private:
  void Serve() {
    const int connection = ::accept(FListener, nullptr, nullptr);
    if (connection < 0)
      return;
    QByteArray request;
    char buffer[4096];
    while (!request.contains("\r\n\r\n")) {
      const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0)
        break;
      request.append(buffer, n);
    }
    const auto chunked = [](const QByteArray &data) {
      return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
    };
    const QByteArray chunk = chunked(FPiece);
    QByteArray out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + FHeaders + "\r\n" +
                     (FBeginning.isEmpty() ? QByteArray() : chunked(FBeginning)) + chunk;
    for (; FSent < (qint64(1) << 28); out = chunk) {
      const ssize_t n = ::send(connection, out.constData(), size_t(out.size()), MSG_NOSIGNAL);
      if (n <= 0)
        break;
      FSent += n;
    }
    ::close(connection);
  }

  QByteArray FHeaders, FBeginning, FPiece;
  int FListener = -1;
  quint16 FPort = 0;
  qint64 FSent = 0;
  std::thread FThread;
};

QByteArray HttpAnswer(int status, const QByteArray &reason, const QByteArray &body,
                      const QByteArray &extraHeaders = {}) {
  return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" +
         extraHeaders + "\r\n" + body;
}

// AData as a gzip file, the form a server sends with "Content-Encoding: gzip".
QByteArray Gzipped(const QByteArray &AData) {
  z_stream stream{};
  // 16 added to the window bits asks for the gzip header and trailer.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 9,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    qFatal("deflateInit2 failed");
  QByteArray gzip(qsizetype(deflateBound(&stream, uLong(AData.size()))), Qt::Uninitialized);
  stream.next_in = reinterpret_cast<const Bytef *>(AData.constData());
  stream.avail_in = uInt(AData.size());
  stream.next_out = reinterpret_cast<Bytef *>(gzip.data());
  stream.avail_out = uInt(gzip.size());
  const int result = deflate(&stream, Z_FINISH);
  gzip.truncate(qsizetype(stream.total_out));
  deflateEnd(&stream);
  if (result != Z_STREAM_END)
    qFatal("deflate did not finish");
  return gzip;
}

// The beginning of a gzip stream without end, and a piece that goes on with it as often as it
// is sent: a mebibyte of zeros each, flushed whole, so that no piece refers back to another.
std::pair<QByteArray, QByteArray> EndlessGzip() {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 9,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    qFatal("deflateInit2 failed");
  const QByteArray zeros(1024 * 1024, '\0');
  const auto next = [&] {
    QByteArray out(64 * 1024, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<const Bytef *>(zeros.constData());
    stream.avail_in = uInt(zeros.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FULL_FLUSH) != Z_OK || stream.avail_in != 0)
      qFatal("deflate did not take the zeros");
    out.truncate(out.size() - qsizetype(stream.avail_out));
    return out;
  };
  const QByteArray beginning = next();
  const QByteArray piece = next();
  deflateEnd(&stream);
  return {beginning, piece};
}

QByteArray GzipAnswer(const QByteArray &body) {
  return HttpAnswer(200, "OK", Gzipped(body), "Content-Encoding: gzip\r\n");
}

QString Base() {
  return QStringLiteral(OSTRIX_REDIRECT_URL);
}
QString Tail() {
  return u"from="_s + App.FileName + u"&version="_s + App.Version;
}

} // namespace

class TestWebRoutines : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    InitAppInfo();
    QVERIFY(!App.FileName.isEmpty());
    QVERIFY(!App.Version.isEmpty());
    // The local server must be reached directly, whatever proxy the machine names.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      qunsetenv(name);
  }

  // --- redirect macros ----------------------------------------------------------------------

  void readMacroToken_data() {
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("posAfter");
    QTest::newRow("up to a colon") << u"{RedirTo:Forum}"_s << 2 << u"RedirTo"_s << 9;
    QTest::newRow("up to the brace") << u"{RedirTo:Forum}"_s << 10 << u"Forum"_s << 15;
    QTest::newRow("a colon after the brace does not count")
        << u"{App.ID}:x"_s << 2 << u"App.ID"_s << 8;
    QTest::newRow("a braced token is read whole, colons and all")
        << u"{RedirTo:{a:b}}"_s << 10 << u"{a:b}"_s << 15;
    QTest::newRow("no brace: empty, even before a colon")
        << u"{RedirTo:Forum"_s << 2 << QString() << 15;
    QTest::newRow("an empty token ends the scan") << u"{RedirTo}"_s << 9 << QString() << 10;
  }
  void readMacroToken() {
    QFETCH(QString, s);
    QFETCH(int, pos);
    QString token = u"stale"_s;
    ReadMacroToken(s, pos, token);
    QTEST(token, "token");
    QTEST(pos, "posAfter");
  }

  void expandRedirectURL_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    const QString forum = Base() + u"?to=Forum&"_s + Tail();
    QTest::newRow("target") << u"{RedirTo:Forum}"_s << forum;
    QTest::newRow("no target") << u"{RedirTo}"_s << Base() + u"?"_s + Tail();
    QTest::newRow("language before target")
        << u"{RedirTo:quorvan:cs}"_s << Base() + u"?lang=cs&to=quorvan&"_s + Tail();
    QTest::newRow("placeholder in the target is filled last")
        << u"{RedirTo:%AppName%}"_s << Base() + u"?to="_s + App.FileName + u"&"_s + Tail();
    QTest::newRow("the same macro twice")
        << u"{RedirTo:Forum}|{RedirTo:Forum}"_s << forum + u"|"_s + forum;
    QTest::newRow("two different macros") << u"{RedirTo:Forum} {RedirTo:Donation}"_s
                                          << forum + u" "_s + Base() + u"?to=Donation&"_s + Tail();
    QTest::newRow("other macros stay, a later one expands")
        << u"{App.Version}{RedirTo:Forum}"_s << u"{App.Version}"_s + forum;
    QTest::newRow("an unclosed macro stays, a later one expands")
        << u"{RedirTo{RedirTo:Forum}"_s << u"{RedirTo"_s + forum;
    QTest::newRow("unclosed at the end") << u"x{RedirTo:Forum"_s << u"x{RedirTo:Forum"_s;
    QTest::newRow("the name is case-sensitive") << u"{redirto:Forum}"_s << u"{redirto:Forum}"_s;
    QTest::newRow("a braced target")
        << u"{RedirTo:{App.ID}}"_s << Base() + u"?to={App.ID}&"_s + Tail();
    QTest::newRow("placeholders outside macros")
        << u"%AppName%/%AppVersion%/%appname%"_s
        << App.FileName + u"/"_s + App.Version + u"/%appname%"_s;
  }
  void expandRedirectURL() {
    QFETCH(QString, url);
    QTEST(ExpandRedirectURL(url), "expected");
  }

  void linkLabelExpansion_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    const QString tail = u"from="_s + App.FileName + u"&version="_s + App.Version;
    QTest::newRow("maker's page") << u"{RedirTo:quorvan:en}"_s
                                  << Base() + u"?lang=en&to=quorvan&"_s + tail;
    QTest::newRow("application macros outside redirects")
        << u"https://a.example/{App.ID}/{App.Version}"_s
        << u"https://a.example/"_s + App.FileName + u"/"_s + App.Version;
    QTest::newRow("other letter case stays") << u"{app.id}"_s << u"{app.id}"_s;
    QTest::newRow("the web routines' placeholders stay") << u"%AppName%"_s << u"%AppName%"_s;
  }
  void linkLabelExpansion() {
    QFETCH(QString, url);
    QTEST(TQvLinkLabel::ExpandLinkURL(url), "expected");
  }

  void linkLabelClicks() {
    UrlRecorder opener;
    TQvLinkLabel label;
    QStringList links;
    label.OnLinkClick = [&](int number, const QString &text, const QString &param) {
      links << u"%1|%2|%3"_s.arg(number).arg(text, param);
    };
    label.SetCaption(u"<b>Pozor</b><br><url={RedirTo:Forum}>fórum</url> "
                     u"<link=Details>Podrobnosti</link> <mail>{App.ID}@velkoran.example</mail> "
                     u"<url>https://a.example/{App.ID}</url> a < b"_s);
    const auto &elements = label.Elements();
    QCOMPARE(elements.size(), 4);
    QVERIFY(label.text().contains(u"a &lt; b"_s));

    for (int i = 0; i < elements.size(); ++i)
      label.ClickElement(i);
    QCOMPARE(links, QStringList{u"0|Podrobnosti|Details"_s});
    QCOMPARE(opener.Opened,
             (QStringList{
                 Base() + u"?to=Forum&from="_s + App.FileName + u"&version="_s + App.Version,
                 u"mailto:{App.ID}@velkoran.example"_s, u"https://a.example/"_s + App.FileName}));

    // A handler sees the expanded address and may keep it from opening.
    opener.Opened.clear();
    QString seen;
    label.OnURLClick = [&](int, const QString &, QString &url, bool &canHandle) {
      seen = url;
      canHandle = false;
    };
    label.ClickElement(0);
    QVERIFY(seen.startsWith(Base() + u"?to=Forum&"_s));
    QVERIFY(opener.Opened.isEmpty());
  }

  // A link opens web addresses only, never a local file, a program or another scheme.
  void linkLabelOpensOnlyWebAddresses_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << u"https://a.example/x"_s << true;
    QTest::newRow("http, upper-case scheme") << u"HTTP://a.example/x"_s << true;
    QTest::newRow("local file") << u"file:///etc/passwd"_s << false;
    QTest::newRow("a program path") << u"/usr/bin/xterm"_s << false;
    QTest::newRow("script") << u"javascript:alert(1)"_s << false;
    QTest::newRow("no host") << u"https:///etc/passwd"_s << false;
  }
  void linkLabelOpensOnlyWebAddresses() {
    QFETCH(QString, target);
    UrlRecorder opener;
    TQvLinkLabel label;
    label.SetCaption(u"<url="_s + target + u">odkaz</url>"_s);
    label.ClickElement(0);
    QTEST(!opener.Opened.isEmpty(), "opened");
  }

  void linkLabelMarkup_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line breaks of the markup are blanks")
        << u"a\r\nb<br>\r\n<br>\nc"_s << u"a\r\nb<br>\r\n<br>\nc"_s;
    QTest::newRow("paragraph") << u"<b>x</b>\r\n<p>\r\ny</p>"_s << u"<b>x</b>\r\n<p>\r\ny</p>"_s;
    QTest::newRow("other tags are text")
        << u"<p style=x><a href=y>"_s << u"&lt;p style=x&gt;&lt;a href=y&gt;"_s;
  }
  void linkLabelMarkup() {
    QFETCH(QString, caption);
    TQvLinkLabel label;
    label.SetCaption(caption);
    QTEST(label.text(), "shown");
    QCOMPARE(label.Caption(), caption);
  }

  void linkLabelMailOnlyToTheAddress() {
    QList<QUrl> opened;
    const auto previous = Platform::SetUrlOpenHandler([&](const QUrl &url) {
      opened << url;
      return true;
    });
    TQvLinkLabel label;
    label.SetCaption(u"<mail>a@b.example?cc=c@d.example&body=x</mail>"_s);
    label.ClickElement(0);
    Platform::SetUrlOpenHandler(previous);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].scheme(), u"mailto"_s);
    QVERIFY(!opened[0].hasQuery());
    QCOMPARE(opened[0].path(), u"a@b.example?cc=c@d.example&body=x"_s);
  }

  // --- opening addresses --------------------------------------------------------------------

  void openURL_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("shellSucceeds");
    QTest::addColumn<bool>("result");
    QTest::newRow("no question") << false << -1 << true << true << true;
    QTest::newRow("Yes") << true << int(Platform::TMsgResult::Yes) << true << true << true;
    QTest::newRow("No opens nothing and is no failure")
        << true << int(Platform::TMsgResult::No) << false << true << true;
    QTest::newRow("the desktop fails") << false << -1 << true << false << false;
  }
  void openURL() {
    QFETCH(bool, confirm);
    QFETCH(int, answer);
    QFETCH(bool, opens);
    QFETCH(bool, shellSucceeds);
    ScriptedBoxes boxes;
    if (answer >= 0)
      boxes.Answer(Platform::TMsgResult(answer));
    UrlRecorder opener;
    opener.Success = shellSucceeds;

    QTEST(OpenURL(u"{RedirTo:Donation}"_s, confirm), "result");
    QCOMPARE(opener.Opened,
             opens ? QStringList{Base() + u"?to=Donation&"_s + Tail()} : QStringList());
    QStringList asked;
    if (confirm)
      asked << u"Zvolili jste funkci, která potřebuje otevřít stránku ve Vašem internetovém "
               u"prohlížeči. Opravdu si pžejete pokračovat?"_s;
    // A desktop that opens nothing is told to the user, with the address to open by hand.
    if (!shellSucceeds)
      asked << u"Stránku se nepodařilo otevřít. Otevřete prosím adresu %1 ve webovém "
               u"prohlížeči."_s.arg(Base() + u"?to=Donation&"_s + Tail());
    QCOMPARE(boxes.Texts(), asked);
    if (confirm)
      QCOMPARE(boxes.Requests[0].Buttons, Platform::TMsgButtons::YesNo);
    boxes.Requests.clear();

    QCOMPARE(SendEmail(u"{RedirTo}@velkoran.example"_s, confirm),
             answer == int(Platform::TMsgResult::No) || shellSucceeds);
    asked.clear();
    if (confirm)
      asked << u"Zvolili jste funkci, která potřebuje otevřít ve Vašem e-mailovém klientovi "
               u"okno pro vytvoření nové e-mailové zprávy. Opravdu si přejete pokračovat?\n"
               u"Cílová e-mailová adresa: {RedirTo}@velkoran.example"_s;
    if (!shellSucceeds)
      asked << u"Okno pro novou e-mailovou zprávu se nepodařilo otevřít. Napište prosím zprávu "
               u"na adresu {RedirTo}@velkoran.example ve Vašem e-mailovém klientovi."_s;
    QCOMPARE(boxes.Texts(), asked);
    // A mail address is handed over as it is: no macro is expanded in it.
    if (opener.Opened.size() == 2)
      QCOMPARE(opener.Opened[1], u"mailto:{RedirTo}@velkoran.example"_s);
  }

  // The desktop's opener runs on its own: its start is all that the call waits for, and how it
  // ends decides whether the user hears of it. It gets the address as its one argument, never
  // through a shell.
  void openerEnds_data() {
    QTest::addColumn<bool>("mail");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("told");
    const QString web = u"Stránku se nepodařilo otevřít. Otevřete prosím adresu "
                        u"https://a.example/?q=$(touch x);b&c='d' ve webovém prohlížeči."_s;
    const QString mail = u"Okno pro novou e-mailovou zprávu se nepodařilo otevřít. Napište "
                         u"prosím zprávu na adresu a@b.example ve Vašem e-mailovém klientovi."_s;
    QTest::newRow("web page opened") << false << 0 << QString();
    QTest::newRow("no browser") << false << 3 << web;
    QTest::newRow("browser failed") << false << 4 << web;
    QTest::newRow("opener killed") << false << -9 << web;
    QTest::newRow("mail opened") << true << 0 << QString();
    QTest::newRow("no mail program") << true << 3 << mail;
  }
  void openerEnds() {
    QFETCH(bool, mail);
    QFETCH(int, exitStatus);
    QFETCH(QString, told);
    ScriptedBoxes boxes;
    OpenerStandIn opener(exitStatus);
    const QString address = mail ? u"a@b.example"_s : u"https://a.example/?q=$(touch x);b&c='d'"_s;
    QVERIFY(mail ? SendEmail(address, false) : OpenURL(address, false));
    QVERIFY(boxes.Requests.empty());
    QTRY_VERIFY(!OpenerStandIn::Running());
    QCOMPARE(opener.Arguments(),
             QStringList{mail ? u"mailto:"_s + address
                              : u"https://a.example/?q=$(touch%20x);b&c='d'"_s});
    QCOMPARE(boxes.Texts(), told.isEmpty() ? QStringList() : QStringList{told});
    if (!told.isEmpty())
      QCOMPARE(boxes.Requests[0].Icon, Platform::TMsgIcon::Error);
  }

  // An opener that is missing or cannot run is told once, and nothing is left running.
  void openerCannotStart_data() {
    QTest::addColumn<bool>("onPath");
    QTest::newRow("none on the desktop") << false;
    QTest::newRow("cannot run") << true;
  }
  void openerCannotStart() {
    QFETCH(bool, onPath);
    ScriptedBoxes boxes;
    OpenerStandIn opener(onPath ? std::optional<int>(OpenerStandIn::CannotRun) : std::nullopt);
    QVERIFY(!OpenURL(u"https://a.example/"_s, false));
    QTRY_VERIFY(!OpenerStandIn::Running());
    QCOMPARE(boxes.Texts(), QStringList{u"Stránku se nepodařilo otevřít. Otevřete prosím adresu "
                                        u"https://a.example/ ve webovém prohlížeči."_s});
  }

  // Only web and mail addresses and the help's own pages reach the desktop, whoever asks.
  void openerRefuses_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("local file") << u"file:///etc/passwd"_s;
    QTest::newRow("a program path") << u"/usr/bin/xterm"_s;
    QTest::newRow("script") << u"javascript:alert(1)"_s;
    QTest::newRow("no host") << u"https:///etc/passwd"_s;
    QTest::newRow("another handler") << u"ssh://a.example/"_s;
  }
  void openerRefuses() {
    QFETCH(QString, address);
    ScriptedBoxes boxes;
    UrlRecorder opener;
    QVERIFY(!Platform::OpenUrl(address));
    QVERIFY(opener.Opened.isEmpty());
    QVERIFY(boxes.Requests.empty());
  }

  // --- HTTP ---------------------------------------------------------------------------------

  void httpTimeoutAndPost_data() {
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("used");
    QTest::newRow("0 means the default") << 0 << 5000;
    QTest::newRow("-1 means the default") << -1 << 5000;
    QTest::newRow("a time-out of its own") << 2000 << 2000;
  }
  void httpTimeoutAndPost() {
    QFETCH(int, timeout);
    ScriptedHttp http;
    http.Answer(200, "ok");
    QString text;
    QVERIFY(HttpRequestText(u"POST"_s, u"https://h.example/f?a=1&b=%C4%8D"_s, text, timeout));
    QCOMPARE(text, u"ok\r\n"_s);
    const Platform::THttpRequest &sent = http.Requests.at(0);
    QTEST(sent.TimeoutMs, "used");
    QCOMPARE(sent.Url, u"https://h.example/f"_s);
    QCOMPARE(sent.Body, QByteArray("a=1&b=%C4%8D"));
    QCOMPARE(sent.ContentType, u"application/x-www-form-urlencoded"_s);
  }

  void httpGetLocal_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("200, lines each ended by CR LF")
        << HttpAnswer(200, "OK", "a\nb\r\nc") << true << u"a\r\nb\r\nc\r\n"_s;
    QTest::newRow("UTF-8 by its byte-order mark")
        << HttpAnswer(200, "OK", "\xEF\xBB\xBFp\xC5\x99\xC3\xAD") << true << u"pří\r\n"_s;
    QTest::newRow("UTF-16 by its byte-order mark")
        << HttpAnswer(200, "OK", QByteArray("\xFF\xFEp\0\x59\x01", 6)) << true << u"př\r\n"_s;
    QTest::newRow("404 keeps the error page")
        << HttpAnswer(404, "Not Found", "missing") << false << u"missing\r\n"_s;
    QTest::newRow("a redirection is not followed")
        << HttpAnswer(302, "Found", "", "Location: http://127.0.0.1:1/\r\n") << false << QString();
    QTest::newRow("gzip body inflated") << GzipAnswer("a\nb") << true << u"a\r\nb\r\n"_s;
  }
  void httpGetLocal() {
    QFETCH(QByteArray, answer);
    LocalServer server;
    server.Answer = answer;
    QString text = u"stale"_s;
    QTEST(HttpGet(server.Url(u"/!public/version.xml"_s), text), "result");
    QTEST(text, "text");
    QVERIFY(server.Request.startsWith("GET /!public/version.xml HTTP/1.1\r\n"));
  }

  void httpFailures() {
    // Nobody listens on the port of a server that is gone.
    QString url;
    {
      LocalServer gone;
      url = gone.Url(u"/"_s);
    }
    QString text = u"stale"_s;
    QVERIFY(!HttpGet(url, text));
    QCOMPARE(text, QString());

    // A server that takes the request and never answers is given up after the time-out.
    LocalServer silent;
    QElapsedTimer clock;
    clock.start();
    text = u"stale"_s;
    QVERIFY(!HttpGet(silent.Url(u"/"_s), text, 300));
    QCOMPARE(text, QString());
    QVERIFY(clock.elapsed() >= 250);
    QVERIFY2(clock.elapsed() < 4000, "the request's own time-out was not used");
  }

  // An answer beyond 1 MiB, or one that keeps coming past the time allowed in all, is no
  // answer: the update check then reports the failed download. A compressed answer counts by
  // what it inflates to, so a few kilobytes that unpack to megabytes are no answer either.
  void httpBounds_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("trickleMs");
    QTest::addColumn<bool>("result");
    const QByteArray mib(1024 * 1024, 'x');
    const QByteArray unannounced = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    QTest::newRow("exactly 1 MiB") << HttpAnswer(200, "OK", mib) << 0 << true;
    QTest::newRow("one byte more, announced") << HttpAnswer(200, "OK", mib + 'x') << 0 << false;
    QTest::newRow("one byte more, unannounced") << unannounced + mib + 'x' << 0 << false;
    QTest::newRow("trickling") << HttpAnswer(200, "OK", QByteArray(100, 'x')) << 50 << false;
    QTest::newRow("gzip inflating to exactly 1 MiB") << GzipAnswer(mib) << 0 << true;
    QTest::newRow("gzip inflating to one byte more") << GzipAnswer(mib + 'x') << 0 << false;
    QTest::newRow("gzip inflating to 30 MB")
        << GzipAnswer(QByteArray(30'000'000, 'x')) << 0 << false;
    QTest::newRow("gzip coming byte by byte") << GzipAnswer("a\nb") << 1 << true;
    QTest::newRow("gzip that stops short of its end")
        << HttpAnswer(200, "OK", Gzipped("abc").chopped(8), "Content-Encoding: gzip\r\n") << 0
        << false;
    QTest::newRow("gzip that does not inflate")
        << HttpAnswer(200, "OK", Gzipped("abc").chopped(4) + "junk", "Content-Encoding: gzip\r\n")
        << 0 << false;
  }
  void httpBounds() {
    QFETCH(QByteArray, answer);
    QFETCH(int, trickleMs);
    LocalServer server;
    server.Answer = answer;
    server.TrickleMs = trickleMs;
    const int previous = Platform::SetHttpTotalTimeLimit(1000);
    QElapsedTimer clock;
    clock.start();
    QString text = u"stale"_s;
    const bool result = HttpGet(server.Url(u"/"_s), text);
    Platform::SetHttpTotalTimeLimit(previous);
    QTEST(result, "result");
    QCOMPARE(text.isEmpty(), !result);
    QVERIFY2(clock.elapsed() < 3000, "the request was not given up in time");
  }

  // A compressed answer is unpacked only as far as the cap: one that would unpack to a gibibyte
  // is no answer, given up as soon as it passes the cap. Neither time-out could end it here: both
  // are set beyond the life of the test.
  void httpGzipBombStopsAtTheCap() {
    const auto [beginning, piece] = EndlessGzip();
    LocalServer server;
    server.Answer =
        HttpAnswer(200, "OK", beginning + piece.repeated(1023), "Content-Encoding: gzip\r\n");
    const int previous = Platform::SetHttpTotalTimeLimit(std::numeric_limits<int>::max());
    QString text = u"stale"_s;
    const bool result = HttpGet(server.Url(u"/"_s), text, std::numeric_limits<int>::max());
    Platform::SetHttpTotalTimeLimit(previous);
    QVERIFY(!result);
    QCOMPARE(text, QString());
  }

  // A server that sends without end, faster than the answer can be looked at, is stopped once
  // what came passes the cap: what it could send meanwhile is what the connection holds on its
  // way, not what it manages in the time allowed in all. A request that carries a form of its
  // own is held to that as well.
  void httpEndlessBodyStopsAtTheCap_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("compressed");
    QTest::newRow("GET") << u"GET"_s << QString() << false;
    QTest::newRow("POST with a form") << u"POST"_s << u"?a=1&b=2"_s << false;
    QTest::newRow("GET, unpacking without end") << u"GET"_s << QString() << true;
  }
  void httpEndlessBodyStopsAtTheCap() {
    QFETCH(QString, method);
    QFETCH(QString, query);
    QFETCH(bool, compressed);
    const auto [beginning, piece] = EndlessGzip();
    EndlessServer server = compressed
                               ? EndlessServer("Content-Encoding: gzip\r\n", beginning, piece)
                               : EndlessServer();
    QString text = u"stale"_s;
    QVERIFY(!HttpRequestText(method, server.Url() + query, text));
    QCOMPARE(text, QString());
    const qint64 sent = server.Sent();
    QVERIFY2(sent < 32 * 1024 * 1024, qPrintable(u"%1 bytes sent"_s.arg(sent)));
  }
};

QTEST_MAIN(TestWebRoutines)
#include "tst_WebRoutines.moc"
