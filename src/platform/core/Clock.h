#pragma once
// The one source of the current local time. Tests replace it to set the time.
#include <QDateTime>
#include <functional>

namespace Platform {

using ClockFunction = std::function<QDateTime()>;

// The current local date and time, to the millisecond.
QDateTime CurrentLocalDateTime();
// Replaces the clock; an empty function brings the system clock back.
void SetClock(ClockFunction clock);

} // namespace Platform
