#pragma once
// The log kept for the test to read, for every test area.
#include "u_Log.h"

#include <QStringList>

// Keeps every log entry as "Module|Location|Text".
class LogCapture {
public:
  LogCapture() {
    SetLogSink([this](const QString &module, const QString &location, const QString &text) {
      Entries << module + QLatin1Char('|') + location + QLatin1Char('|') + text;
    });
  }
  ~LogCapture() { SetLogSink({}); }
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  int CountStartingWith(const QString &prefix) const {
    int count = 0;
    for (const QString &entry : Entries)
      count += entry.startsWith(prefix) ? 1 : 0;
    return count;
  }

  QStringList Entries;
};
