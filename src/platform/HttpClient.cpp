#include "HttpClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace Platform {

namespace {

HttpTransport &TransportSlot() {
  static HttpTransport transport;
  return transport;
}

// What the program fetches is a few kilobytes; a server that sends without end or trickles its
// answer byte by byte must not hold the program, whose window waits for the answer. The cap
// counts the body as Qt hands it over, inflated when it came compressed, so a few kilobytes that
// unpack to megabytes are refused too.
constexpr qint64 MaxBodyBytes = 1024 * 1024;
// What Qt's network thread takes from the connection ahead of what was read here: beyond it, it
// stops reading the socket until the body is taken, so a fast server is held back by the
// connection instead of piling up its answer in memory.
constexpr qint64 ReadAheadBytes = 64 * 1024;

int &TotalTimeLimitSlot() {
  static int limit = 30000;
  return limit;
}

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
  // network thread to go on.
  QByteArray body;
  const auto take = [&body, reply, giveUp] {
    body += reply->readAll();
    if (body.size() > MaxBodyBytes)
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
  // among them), or the body could not be inflated, which includes Qt refusing a compressed body
  // that unpacks out of all proportion to its size.
  THttpResponse response;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  const bool statusError = status.toInt() >= 400 && error >= 200;
  response.Performed =
      !givenUp && status.isValid() && (error == QNetworkReply::NoError || statusError);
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
