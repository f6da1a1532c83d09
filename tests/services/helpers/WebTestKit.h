#pragma once
// Stand-ins for the world around the web routines: message boxes answered from a script, an
// address opener that records instead of starting a browser, and an HTTP transport that
// answers from a script instead of the network.
#include "HttpClient.h"
#include "MessageBox.h"
#include "UrlOpener.h"

#include <QStringList>
#include <deque>
#include <vector>

// Answers the boxes from a script (then with the fallback) and keeps what they asked.
class ScriptedBoxes {
public:
  explicit ScriptedBoxes(Platform::TMsgResult fallback = Platform::TMsgResult::OK)
      : FFallback(fallback) {
    FPrevious = Platform::SetMessageBoxHandler([this](const Platform::TMessageRequest &request) {
      Requests.push_back(request);
      if (FAnswers.empty())
        return FFallback;
      const Platform::TMsgResult answer = FAnswers.front();
      FAnswers.pop_front();
      return answer;
    });
  }
  ~ScriptedBoxes() { Platform::SetMessageBoxHandler(FPrevious); }
  ScriptedBoxes(const ScriptedBoxes &) = delete;
  ScriptedBoxes &operator=(const ScriptedBoxes &) = delete;

  void Answer(Platform::TMsgResult answer) { FAnswers.push_back(answer); }

  std::vector<Platform::TMessageRequest> Requests;

private:
  Platform::TMsgResult FFallback;
  std::deque<Platform::TMsgResult> FAnswers;
  Platform::MessageBoxHandler FPrevious;
};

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

// Answers every request with Response and keeps the requests.
class ScriptedHttp {
public:
  ScriptedHttp() {
    FPrevious = Platform::SetHttpTransport([this](const Platform::THttpRequest &request) {
      Requests.push_back(request);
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

private:
  Platform::HttpTransport FPrevious;
};
