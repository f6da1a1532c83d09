#pragma once
// The one source of the current local time. Tests replace it to set the time.
#include <QDateTime>
#include <functional>

namespace Platform {

using ClockFunction = std::function<QDateTime()>;

// The current local date and time, to the millisecond.
QDateTime CurrentLocalDateTime();

struct TLocalClockReading {
  int Year, Month, Day, Hour, Minute, Second, MilliSecond;
};
// The same reading as broken-down local time. Without a replaced clock it asks the C library
// directly: the event list reads the time once per event, so this must stay cheap.
TLocalClockReading CurrentLocalReading();
// Replaces the clock; an empty function brings the system clock back.
void SetClock(ClockFunction clock);

} // namespace Platform
