#pragma once
// A blocking HTTP/1.1 request through the system's proxy. The request runs in a local event loop
// on the calling thread, which takes the answer as it arrives while the network thread reads no
// more than a small buffer ahead of it, and gives up when no data moves for the time-out, as soon
// as the answer passes 1 MiB (counted inflated when it came compressed, and inflated no further
// than that) and when it has not come whole within 30 seconds; a request given up, or one whose
// compressed answer cannot be inflated, counts as no answer.
// Redirections are not followed: a status other than 200 is reported as it came. Tests replace
// the network with a scripted transport.
#include <QByteArray>
#include <QString>
#include <functional>

namespace Platform {

struct THttpRequest {
  QString Method; // "GET", "POST", ...
  QString Url;
  QByteArray Body;     // sent only when not empty
  QString ContentType; // of the body
  int TimeoutMs = 5000;
};

struct THttpResponse {
  bool Performed = false; // an answer came from the server
  int Status = 0;         // its HTTP status code
  QByteArray Body;        // the answer's body, also for a status other than 200
};

THttpResponse HttpSend(const THttpRequest &ARequest);

// Replaces the 30 seconds a request may take in all, so tests need not wait that long; returns
// the limit in place before.
int SetHttpTotalTimeLimit(int AMilliseconds);

// Replaces the network; returns the transport in place before (empty: the network).
using HttpTransport = std::function<THttpResponse(const THttpRequest &)>;
HttpTransport SetHttpTransport(HttpTransport ATransport);

} // namespace Platform
