#include "HttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <utility>

namespace Platform {

namespace {

HttpTransport &TransportSlot() {
  static HttpTransport transport;
  return transport;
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
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished())
    loop.exec(QEventLoop::ExcludeUserInputEvents);

  // Errors below 200 are those of the connection and the proxy (a time-out among them); the
  // others report an HTTP status, which came with a whole answer.
  THttpResponse response;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  response.Performed = status.isValid() && (error == QNetworkReply::NoError || error >= 200);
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

HttpTransport SetHttpTransport(HttpTransport ATransport) {
  return std::exchange(TransportSlot(), std::move(ATransport));
}

} // namespace Platform
