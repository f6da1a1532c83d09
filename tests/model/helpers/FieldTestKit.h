#pragma once
// Test stand-ins for the model's surroundings: a clock set by the test, a log that keeps its
// entries, and message boxes answered from a script.
#include "Clock.h"
#include "MessageBox.h"
#include "u_DateTime.h"
#include "u_Log.h"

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

// Keeps every log entry as "Module|Location|Text".
class LogCapture {
public:
  LogCapture() {
    SetLogSink([this](const QString &module, const QString &location, const QString &text) {
      Entries << module + QLatin1Char('|') + location + QLatin1Char('|') + text;
    });
  }
  ~LogCapture() { SetLogSink({}); }
  QStringList Entries;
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
