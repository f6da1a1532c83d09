/*
 * Sends an entry to the innermost watch of the calling thread or, when that thread has none, to
 * the one sink all threads share. The typed variants turn their value into text and end in the
 * three-argument LogAdd, which makes that choice.
 */
#include "u_Log.h"

namespace {
LogSink &SinkSlot() {
  static LogSink sink;
  return sink;
}

TLogWatch *&CurrentWatch() {
  thread_local TLogWatch *watch = nullptr;
  return watch;
}
} // namespace

void SetLogSink(LogSink sink) {
  SinkSlot() = std::move(sink);
}

// Watches form a stack per thread, so they must end in reverse order on the thread that made them.
TLogWatch::TLogWatch() : FOuter(CurrentWatch()) {
  CurrentWatch() = this;
}

TLogWatch::~TLogWatch() {
  CurrentWatch() = FOuter;
}

void LogAdd(const QString &Module, const QString &Location, const QString &Text) {
  if (TLogWatch *watch = CurrentWatch()) {
    // Only the innermost watch is marked; an outer one does not learn of the entry.
    watch->FNoted = true;
    return;
  }
  if (const LogSink &sink = SinkSlot())
    sink(Module, Location, Text);
}

QString LogAdd(const QString &Module, const QString &Location, const QString &Text,
               const QString &Value) {
  LogAdd(Module, Location, Text + QStringLiteral(": ") + Value);
  return Value;
}

std::int64_t LogAddInt(const QString &Module, const QString &Location, const QString &Text,
                       std::int64_t Value) {
  // With Text "Count" and Value 42 the entry reads "Count: 42".
  LogAdd(Module, Location, Text, QString::number(Value));
  return Value;
}

bool LogAddBool(const QString &Module, const QString &Location, const QString &Text, bool Value) {
  LogAdd(Module, Location, Text, Value ? QStringLiteral("True") : QStringLiteral("False"));
  return Value;
}

TDateTime LogAddDateTime(const QString &Module, const QString &Location, const QString &Text,
                         TDateTime Value) {
  LogAdd(Module, Location, Text,
         DateTime::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz"), Value));
  return Value;
}
