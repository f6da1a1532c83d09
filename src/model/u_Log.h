#pragma once
// The diagnostic log's entry point. Entries go to whatever sink the log window installed;
// without one (before the window exists, after it is gone, in tests) they are dropped.
#include "u_DateTime.h"

#include <QString>
#include <concepts>
#include <cstdint>
#include <functional>

using LogSink =
    std::function<void(const QString &module, const QString &location, const QString &text)>;

// Installs the sink; an empty function drops the entries again.
void SetLogSink(LogSink sink);

// While one lives on a thread, the entries made on that thread reach no sink and are only
// noted. Work done on a helper thread uses it to find out that something needs the care of the
// thread that owns the log, where it is then done again, with its entries in their order.
class TLogWatch {
public:
  TLogWatch();
  ~TLogWatch();
  TLogWatch(const TLogWatch &) = delete;
  TLogWatch &operator=(const TLogWatch &) = delete;
  bool Noted() const { return FNoted; }

private:
  friend void LogAdd(const QString &, const QString &, const QString &);
  TLogWatch *FOuter;
  bool FNoted = false;
};

void LogAdd(const QString &Module, const QString &Location, const QString &Text);
// "Text: Value"; returns the value so a caller can log it on its way.
QString LogAdd(const QString &Module, const QString &Location, const QString &Text,
               const QString &Value);
std::int64_t LogAddInt(const QString &Module, const QString &Location, const QString &Text,
                       std::int64_t Value);
bool LogAddBool(const QString &Module, const QString &Location, const QString &Text, bool Value);
TDateTime LogAddDateTime(const QString &Module, const QString &Location, const QString &Text,
                         TDateTime Value);

// The overloads pick the form by the value's type: a string literal stays a string, any whole
// number is a 64-bit integer, bool is a Boolean, and a floating value (TDateTime) a date-time.
inline QString LogAdd(const QString &Module, const QString &Location, const QString &Text,
                      const char *Value) {
  return LogAdd(Module, Location, Text, QString::fromUtf8(Value));
}
template <std::integral T>
requires(!std::same_as<T, bool>) T
    LogAdd(const QString &Module, const QString &Location, const QString &Text, T Value) {
  LogAddInt(Module, Location, Text, static_cast<std::int64_t>(Value));
  return Value;
}
template <std::same_as<bool> T>
bool LogAdd(const QString &Module, const QString &Location, const QString &Text, T Value) {
  return LogAddBool(Module, Location, Text, Value);
}
template <std::floating_point T>
T LogAdd(const QString &Module, const QString &Location, const QString &Text, T Value) {
  LogAddDateTime(Module, Location, Text, static_cast<TDateTime>(Value));
  return Value;
}
