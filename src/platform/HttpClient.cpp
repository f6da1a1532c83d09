#include "HttpClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <optional>
#include <utility>
// Lets zlib read from a constant buffer.
#define ZLIB_CONST
#include <zlib.h>

namespace Platform {

namespace {

HttpTransport &TransportSlot() {
  static HttpTransport transport;
  return transport;
}

// What the program fetches is a few kilobytes; a server that sends without end or trickles its
// answer byte by byte must not hold the program, whose window waits for the answer. The cap
// counts the body inflated when it came compressed, so a few kilobytes that unpack to megabytes
// are refused too.
constexpr qint64 MaxBodyBytes = 1024 * 1024;
// The encodings we ask for and inflate ourselves: Qt, left to inflate, hands over nothing of an
// answer that unpacks to gigabytes until a time-out ends it, instead of stopping at the cap.
constexpr char AcceptedEncodings[] = "gzip, deflate";
constexpr int InflateWindowBits = MAX_WBITS + 32; // a zlib or a gzip header, whichever comes
// What Qt's network thread takes from the connection ahead of what was read here: beyond it, it
// stops reading the socket until the body is taken, so a fast server is held back by the
// connection instead of piling up its answer in memory.
constexpr qint64 ReadAheadBytes = 64 * 1024;

int &TotalTimeLimitSlot() {
  static int limit = 30000;
  return limit;
}

// The body as it comes off the connection, decoded piece by piece: a compressed answer is
// inflated only as far as the cap lets it grow.
class TBodyDecoder {
public:
  explicit TBodyDecoder(const QByteArray &AContentEncoding) {
    const QByteArray encoding = AContentEncoding.trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity")
      FKind = TKind::Identity;
    else if ((encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") &&
             inflateInit2(&FStream, InflateWindowBits) == Z_OK)
      FKind = TKind::Inflate;
  }
  ~TBodyDecoder() {
    if (FKind == TKind::Inflate)
      inflateEnd(&FStream);
  }
  TBodyDecoder(const TBodyDecoder &) = delete;
  TBodyDecoder &operator=(const TBodyDecoder &) = delete;

  // Appends what AData decodes to, stopping as soon as the body passes AMaxBytes; false when it
  // cannot be decoded.
  bool Feed(const QByteArray &AData, QByteArray &ABody, qint64 AMaxBytes) {
    switch (FKind) {
    case TKind::Identity:
      ABody += AData;
      return true;
    case TKind::Inflate:
      return Inflate(AData, ABody, AMaxBytes);
    case TKind::Unknown:
      break;
    }
    return false;
  }
  // True when the body ended where its encoding says it ends; no body at all has no end to miss.
  bool Complete() const { return FKind == TKind::Identity || FEnded || FStream.total_in == 0; }

private:
  enum class TKind { Unknown, Identity, Inflate };

  bool Inflate(const QByteArray &AData, QByteArray &ABody, qint64 AMaxBytes) {
    FStream.next_in = reinterpret_cast<const Bytef *>(AData.constData());
    FStream.avail_in = static_cast<uInt>(AData.size());
    char out[16 * 1024];
    // A buffer filled to the end may leave output in the stream though all input is taken.
    bool filled = false;
    while ((FStream.avail_in > 0 || filled) && !FEnded && ABody.size() <= AMaxBytes) {
      FStream.next_out = reinterpret_cast<Bytef *>(out);
      FStream.avail_out = sizeof out;
      const int result = inflate(&FStream, Z_NO_FLUSH);
      if (result == Z_BUF_ERROR) // nothing more until more input comes
        break;
      if (result != Z_OK && result != Z_STREAM_END)
        return false;
      FEnded = result == Z_STREAM_END;
      filled = FStream.avail_out == 0;
      ABody.append(out, static_cast<qsizetype>(sizeof out - FStream.avail_out));
    }
    // What follows the end of the compressed data is no part of the answer.
    return !FEnded || FStream.avail_in == 0;
  }

  TKind FKind = TKind::Unknown;
  z_stream FStream{};
  bool FEnded = false;
};

THttpResponse SendOverNetwork(const THttpRequest &ARequest) {
  // The proxy settings are read anew for every request, so a change on the desktop counts at
  // once; the manager lives only for this request.
  QNetworkProxyFactory::setUseSystemConfiguration(true);
  QNetworkAccessManager manager;
  QNetworkRequest request(QUrl(ARequest.Url, QUrl::TolerantMode));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(ARequest.TimeoutMs);
  // Over HTTP/2 Qt grants the server more data as soon as it arrives, not as it is read, so the
  // read buffer below would not hold a fast server back.
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  if (!ARequest.ContentType.isEmpty())
    request.setHeader(QNetworkRequest::ContentTypeHeader, ARequest.ContentType);
  // Named here, the encodings are no longer Qt's to inflate.
  request.setRawHeader("Accept-Encoding", AcceptedEncodings);

  // The reply belongs to the manager and goes with it.
  QNetworkReply *reply =
      manager.sendCustomRequest(request, ARequest.Method.toLatin1(), ARequest.Body);
  // Qt starts a request that carries a body from the event loop, and until it has started, the
  // network thread does not hear of a read buffer size: the request is started here, so the
  // limit is in place before the first byte of the answer comes.
  QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
  reply->setReadBufferSize(ReadAheadBytes);
  bool givenUp = false;
  const auto giveUp = [&givenUp, reply] {
    givenUp = true;
    reply->abort();
  };
  // The body is taken as it arrives and counted here, which also frees the read buffer for the
  // network thread to go on. The headers have come before the first byte of the body.
  QByteArray body;
  std::optional<TBodyDecoder> decoder;
  bool undecodable = false;
  const auto take = [&body, &decoder, &undecodable, reply, giveUp] {
    if (!decoder)
      decoder.emplace(reply->rawHeader("Content-Encoding"));
    undecodable = undecodable || !decoder->Feed(reply->readAll(), body, MaxBodyBytes);
    if (undecodable || body.size() > MaxBodyBytes)
      giveUp();
  };
  QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
  QTimer::singleShot(TotalTimeLimitSlot(), reply, giveUp);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished())
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  take();

  // Qt reports an error status (400 and up) as an error numbered from 200 on; that answer came
  // whole. Any other error broke the answer off: the connection or the proxy failed (a time-out
  // among them). A compressed body that stops short of its end came broken off too.
  THttpResponse response;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  const bool statusError = status.toInt() >= 400 && error >= 200;
  response.Performed = !givenUp && status.isValid() &&
                       (error == QNetworkReply::NoError || statusError) && decoder->Complete();
  response.Status = status.toInt();
  if (response.Performed)
    response.Body = body;
  return response;
}

} // namespace

THttpResponse HttpSend(const THttpRequest &ARequest) {
  if (const HttpTransport &transport = TransportSlot())
    return transport(ARequest);
  return SendOverNetwork(ARequest);
}

int SetHttpTotalTimeLimit(int AMilliseconds) {
  return std::exchange(TotalTimeLimitSlot(), AMilliseconds);
}

HttpTransport SetHttpTransport(HttpTransport ATransport) {
  return std::exchange(TransportSlot(), std::move(ATransport));
}

} // namespace Platform
