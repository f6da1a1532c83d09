#include "HttpClient.h"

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
// answer byte by byte must not hold the program, whose window waits for the answer.
constexpr qint64 MaxBodyBytes = 1024 * 1024;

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
  if (!ARequest.ContentType.isEmpty())
    request.setHeader(QNetworkRequest::ContentTypeHeader, ARequest.ContentType);

  // The reply belongs to the manager and goes with it.
  QNetworkReply *reply =
      manager.sendCustomRequest(request, ARequest.Method.toLatin1(), ARequest.Body);
  bool givenUp = false;
  const auto giveUp = [&givenUp, reply] {
    givenUp = true;
    reply->abort();
  };
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [giveUp](qint64 received, qint64 announced) {
                     if (received > MaxBodyBytes || announced > MaxBodyBytes)
                       giveUp();
                   });
  QTimer::singleShot(TotalTimeLimitSlot(), reply, giveUp);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished())
    loop.exec(QEventLoop::ExcludeUserInputEvents);

  // Errors below 200 are those of the connection and the proxy (a time-out among them); the
  // others report an HTTP status, which came with a whole answer.
  THttpResponse response;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  response.Performed =
      !givenUp && status.isValid() && (error == QNetworkReply::NoError || error >= 200);
  response.Status = status.toInt();
  if (response.Performed)
    response.Body = reply->readAll();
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
