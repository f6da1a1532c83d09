#pragma once
// Stand-ins for the network and the desktop around the web routines: an address opener that
// records instead of starting a browser, and an HTTP transport that answers from a script.
#include "HttpClient.h"
#include "UrlOpener.h"

#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <vector>

// Records the addresses handed to the desktop and answers with Success.
class UrlRecorder {
public:
  UrlRecorder() {
    FPrevious = Platform::SetUrlOpenHandler([this](const QUrl &url) {
      Opened << QUrl::fromPercentEncoding(url.toEncoded());
      return Success;
    });
  }
  ~UrlRecorder() { Platform::SetUrlOpenHandler(FPrevious); }
  UrlRecorder(const UrlRecorder &) = delete;
  UrlRecorder &operator=(const UrlRecorder &) = delete;

  QStringList Opened;
  bool Success = true;

private:
  Platform::UrlOpenHandler FPrevious;
};

// Answers every request with Response and keeps the requests. With WaitMs set, the answer takes
// that long, and the program's timers run meanwhile, as they do while the network is waited for.
class ScriptedHttp {
public:
  ScriptedHttp() {
    FPrevious = Platform::SetHttpTransport([this](const Platform::THttpRequest &request) {
      Requests.push_back(request);
      if (WaitMs > 0) {
        QEventLoop loop;
        QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
      }
      return Response;
    });
  }
  ~ScriptedHttp() { Platform::SetHttpTransport(FPrevious); }
  ScriptedHttp(const ScriptedHttp &) = delete;
  ScriptedHttp &operator=(const ScriptedHttp &) = delete;

  void Answer(int status, const QByteArray &body) {
    Response.Performed = true;
    Response.Status = status;
    Response.Body = body;
  }

  std::vector<Platform::THttpRequest> Requests;
  Platform::THttpResponse Response; // by default: no server reached
  int WaitMs = 0;

private:
  Platform::HttpTransport FPrevious;
};
