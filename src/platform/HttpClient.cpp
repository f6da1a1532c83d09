#include "HttpClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>
#include <utility>
#include <zlib.h>

namespace Platform {

namespace {

HttpTransport &TransportSlot() {
  static HttpTransport transport;
  return transport;
}

// What the program fetches is a few kilobytes; a server that sends without end or trickles its
// answer byte by byte must not hold the program, whose window waits for the answer. The cap
// counts the body as it is handed over, inflated when it came compressed, so a few kilobytes
// that unpack to megabytes are refused too.
constexpr qint64 MaxBodyBytes = 1024 * 1024;
// The status line and the header fields.
constexpr qint64 MaxHeadBytes = 64 * 1024;
// What the connection holds unread at most: beyond it the system stops taking data from the
// server, so whatever the server sends, no more than this lies here ahead of the count.
constexpr qint64 SocketBufferBytes = 64 * 1024;

int &TotalTimeLimitSlot() {
  static int limit = 30000;
  return limit;
}

// A compressed body inflated piece by piece, its output counted against the cap as it grows.
class TInflater {
public:
  explicit TInflater(bool ACompressed) : FCompressed(ACompressed) {
    // 32 added to the window bits takes a zlib or a gzip header, whichever the body has.
    FStarted = FCompressed && inflateInit2(&FStream, MAX_WBITS + 32) == Z_OK;
    FFailed = FCompressed && !FStarted;
  }
  ~TInflater() {
    if (FStarted)
      inflateEnd(&FStream);
  }
  TInflater(const TInflater &) = delete;
  TInflater &operator=(const TInflater &) = delete;

  // False when the data cannot be inflated or the body passes the cap.
  bool Add(QByteArrayView AData, QByteArray &ABody) {
    if (!FCompressed) {
      ABody.append(AData);
      return ABody.size() <= MaxBodyBytes;
    }
    FStream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(AData.data()));
    FStream.avail_in = static_cast<uInt>(AData.size());
    char out[16384];
    while (!FFailed && !FEnded && FStream.avail_in > 0) {
      FStream.next_out = reinterpret_cast<Bytef *>(out);
      FStream.avail_out = sizeof out;
      const int result = inflate(&FStream, Z_NO_FLUSH);
      FEnded = result == Z_STREAM_END;
      FFailed = result != Z_OK && !FEnded;
      ABody.append(out, static_cast<qsizetype>(sizeof out - FStream.avail_out));
      FFailed = FFailed || ABody.size() > MaxBodyBytes;
    }
    return !FFailed;
  }
  // Whether the body ended where its compressed stream does.
  bool Whole() const { return !FCompressed || FEnded; }

private:
  bool FCompressed;
  bool FStarted = false;
  bool FFailed = false;
  bool FEnded = false;
  z_stream FStream{};
};

// One request on a connection of its own, its answer read on this thread as it arrives: every
// piece is counted against the cap before the next one is read, so a server that sends without
// end is stopped at the cap, however fast it sends. Qt's network access manager reads on a thread
// of its own that runs ahead of the reader and holds back the signal telling of new data while
// more is on its way, and its read buffer limit does not hold from the first byte: a fast endless
// answer was read on there for seconds and hundreds of megabytes before the cap could be applied.
class TExchange {
public:
  explicit TExchange(const THttpRequest &ARequest) : FRequest(ARequest) {}

  THttpResponse Run() {
    const QUrl url(FRequest.Url, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
      return {};
    const bool secure = scheme == QLatin1String("https");
    const quint16 port = static_cast<quint16>(url.port(secure ? 443 : 80));
    // The proxy settings are read anew for every request, so a change on the desktop counts at
    // once. A plain address goes to a web proxy whole; anything else is tunnelled through it.
    const QNetworkProxy proxy = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url))
                                    .value(0, QNetworkProxy::NoProxy);
    const bool viaWebProxy = !secure && (proxy.type() == QNetworkProxy::HttpProxy ||
                                         proxy.type() == QNetworkProxy::HttpCachingProxy);
    FSocket.setReadBufferSize(SocketBufferBytes);
    FSocket.setProxy(viaWebProxy ? QNetworkProxy(QNetworkProxy::NoProxy) : proxy);
    const QByteArray head = Head(url, viaWebProxy);
    QObject::connect(&FSocket, &QSslSocket::readyRead, [this] { Take(); });
    QObject::connect(&FSocket, &QSslSocket::bytesWritten, [this] { FIdle.start(); });
    QObject::connect(&FSocket, &QSslSocket::disconnected, [this] { Closed(); });
    QObject::connect(&FSocket, &QSslSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
      if (e == QAbstractSocket::RemoteHostClosedError)
        Closed();
      else
        End(false);
    });
    const auto send = [this, head] {
      FIdle.start();
      FSocket.write(head + FRequest.Body);
    };
    if (secure)
      QObject::connect(&FSocket, &QSslSocket::encrypted, send);
    else
      QObject::connect(&FSocket, &QSslSocket::connected, send);
    FIdle.setSingleShot(true);
    FIdle.setInterval(FRequest.TimeoutMs);
    QObject::connect(&FIdle, &QTimer::timeout, [this] { End(false); });
    QTimer::singleShot(TotalTimeLimitSlot(), &FLoop, [this] { End(false); });
    FIdle.start();
    if (viaWebProxy)
      FSocket.connectToHost(proxy.hostName(), proxy.port());
    else if (secure)
      FSocket.connectToHostEncrypted(url.host(), port);
    else
      FSocket.connectToHost(url.host(), port);
    if (!FResult)
      FLoop.exec(QEventLoop::ExcludeUserInputEvents);
    QObject::disconnect(&FSocket, nullptr, nullptr, nullptr);
    FSocket.abort();
    THttpResponse response;
    response.Performed = *FResult;
    response.Status = FStatus;
    if (response.Performed)
      response.Body = FBody;
    return response;
  }

private:
  enum class TFraming { Length, Chunked, UntilClosed, None };

  QByteArray Head(const QUrl &AUrl, bool AAbsolute) const {
    const QByteArray target =
        AAbsolute
            ? AUrl.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment)
            : AUrl.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    QByteArray head = FRequest.Method.toLatin1() + ' ' + (target.isEmpty() ? "/" : target) +
                      " HTTP/1.1\r\nHost: " +
                      AUrl.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() +
                      "\r\nConnection: close\r\nAccept-Encoding: gzip, deflate\r\nUser-Agent: " +
                      QCoreApplication::applicationName().toUtf8() + '/' +
                      QCoreApplication::applicationVersion().toUtf8() + "\r\n";
    if (!FRequest.Body.isEmpty())
      head += "Content-Type: " + FRequest.ContentType.toLatin1() +
              "\r\nContent-Length: " + QByteArray::number(FRequest.Body.size()) + "\r\n";
    return head + "\r\n";
  }

  void End(bool AWhole) {
    if (FResult)
      return;
    FResult = AWhole;
    FLoop.quit();
  }

  void Take() {
    FIdle.start();
    while (!FResult && FSocket.bytesAvailable() > 0) {
      FIn += FSocket.read(SocketBufferBytes);
      if (!(FInflater ? TakeBody() : TakeHead()))
        End(false);
    }
  }

  void Closed() {
    Take();
    End(FInflater && FFraming == TFraming::UntilClosed && FInflater->Whole());
  }

  // The status line and the header fields; true while the answer may still be good.
  bool TakeHead() {
    const qsizetype end = FIn.indexOf("\r\n\r\n");
    if (end < 0)
      return FIn.size() <= MaxHeadBytes;
    const QList<QByteArray> lines = FIn.left(end).split('\n');
    FIn.remove(0, end + 4);
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    bool ok = false;
    FStatus = status.value(1).toInt(&ok);
    if (!status.first().startsWith("HTTP/1.") || !ok)
      return false;
    // An interim answer is followed by the real one.
    if (FStatus >= 100 && FStatus < 200)
      return TakeHead();
    std::optional<qint64> length;
    bool chunked = false, compressed = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      const QByteArray name = lines[i].left(colon).trimmed().toLower();
      const QByteArray value = lines[i].mid(colon + 1).trimmed().toLower();
      if (name == "content-length")
        length = value.toLongLong(&ok);
      if (name == "content-length" && (!ok || *length < 0))
        return false;
      chunked = chunked || (name == "transfer-encoding" && value.contains("chunked"));
      compressed = compressed || (name == "content-encoding" &&
                                  (value.contains("gzip") || value.contains("deflate")));
    }
    FFraming = FStatus == 204 || FStatus == 304 || FRequest.Method == QLatin1String("HEAD")
                   ? TFraming::None
               : chunked ? TFraming::Chunked
               : length  ? TFraming::Length
                         : TFraming::UntilClosed;
    FRemaining = length.value_or(0);
    FInflater = std::make_unique<TInflater>(compressed);
    return TakeBody();
  }

  // The body as its framing cuts it; true while the answer may still be good.
  bool TakeBody() {
    switch (FFraming) {
    case TFraming::None:
      End(true);
      return true;
    case TFraming::UntilClosed:
      return FInflater->Add(std::exchange(FIn, QByteArray()), FBody);
    case TFraming::Length:
      if (!FInflater->Add(QByteArrayView(FIn).first(std::min<qint64>(FRemaining, FIn.size())),
                          FBody))
        return false;
      FRemaining -= std::min<qint64>(FRemaining, FIn.size());
      FIn.clear();
      if (FRemaining == 0)
        End(FInflater->Whole());
      return true;
    case TFraming::Chunked:
      return TakeChunks();
    }
    return false;
  }

  // Each chunk is its size in hexadecimal on a line of its own, then its data and a line end;
  // a chunk of size 0 ends the body.
  bool TakeChunks() {
    while (!FResult) {
      if (FRemaining > 0) {
        const qint64 n = std::min<qint64>(FRemaining, FIn.size());
        if (!FInflater->Add(QByteArrayView(FIn).first(n), FBody))
          return false;
        FIn.remove(0, n);
        FRemaining -= n;
        if (FRemaining > 0)
          return true;
        FChunkEnd = true;
      }
      const qsizetype line = FIn.indexOf("\r\n");
      if (line < 0)
        return FIn.size() <= MaxHeadBytes;
      const QByteArray text = FIn.left(line);
      FIn.remove(0, line + 2);
      if (std::exchange(FChunkEnd, false)) {
        if (!text.isEmpty())
          return false;
        continue;
      }
      bool ok = false;
      FRemaining = text.split(';').first().trimmed().toLongLong(&ok, 16);
      if (!ok || FRemaining < 0)
        return false;
      if (FRemaining == 0)
        End(FInflater->Whole());
    }
    return true;
  }

  const THttpRequest &FRequest;
  QSslSocket FSocket;
  QEventLoop FLoop;
  QTimer FIdle;
  std::optional<bool> FResult;
  int FStatus = 0;
  QByteArray FIn;
  QByteArray FBody;
  TFraming FFraming = TFraming::None;
  qint64 FRemaining = 0;
  bool FChunkEnd = false;
  std::unique_ptr<TInflater> FInflater;
};

} // namespace

THttpResponse HttpSend(const THttpRequest &ARequest) {
  if (const HttpTransport &transport = TransportSlot())
    return transport(ARequest);
  return TExchange(ARequest).Run();
}

int SetHttpTotalTimeLimit(int AMilliseconds) {
  return std::exchange(TotalTimeLimitSlot(), AMilliseconds);
}

HttpTransport SetHttpTransport(HttpTransport ATransport) {
  return std::exchange(TransportSlot(), std::move(ATransport));
}

} // namespace Platform
