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
// The same moment as milliseconds since the epoch, without the conversion to local time, for
// taking it where it must cost little and is rarely read.
qint64 CurrentMSecsSinceEpoch();
// Milliseconds on a clock that only runs forward at the pace of real time, for measuring how
// long something takes: steps of the wall clock (a correction, the change to summer time) do not
// move it. A replaced clock drives it too, so tests that set the time set what has elapsed.
qint64 MonotonicMSecs();

// Replaces the clock; an empty function brings the system clock back.
void SetClock(ClockFunction clock);

} // namespace Platform
