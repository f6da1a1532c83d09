#pragma once
// Test stand-ins for the model's surroundings: a clock set by the test and message boxes
// answered from a script. The log kept is every test area's (LogCapture.h).
#include "Clock.h"
#include "LogCapture.h"
#include "MessageBox.h"
#include "u_DateTime.h"

#include <QString>
#include <QStringList>
#include <deque>

inline TDateTime DT(const char *text) {
  return DateTime::StrToDateTime(QString::fromLatin1(text));
}

inline QString Text(TDateTime value) {
  if (value == 0 || value == -1)
    return QString::number(value);
  return DateTime::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz"), value);
}

// Sets "now" for the duration of a test.
class TestClock {
public:
  explicit TestClock(TDateTime now) { Set(now); }
  ~TestClock() { Platform::SetClock({}); }
  void Set(TDateTime now) {
    const QDateTime at = DateTime::ToQDateTime(now);
    Platform::SetClock([at] { return at; });
  }
};

// Answers the boxes in order and keeps what they asked.
class ScriptedBoxes {
public:
  explicit ScriptedBoxes(std::deque<Platform::TMsgResult> answers) : FAnswers(std::move(answers)) {
    Platform::SetMessageBoxHandler([this](const Platform::TMessageRequest &request) {
      Requests.push_back(request);
      const Platform::TMsgResult answer = FAnswers.front();
      FAnswers.pop_front();
      return answer;
    });
  }
  ~ScriptedBoxes() { Platform::SetMessageBoxHandler({}); }
  std::vector<Platform::TMessageRequest> Requests;

private:
  std::deque<Platform::TMsgResult> FAnswers;
};
