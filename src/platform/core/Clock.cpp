/*
 * Each reading asks the replaceable clock in the shared slot first and turns to the system only
 * while that slot is empty, so a replaced clock moves wall time and elapsed time together.
 */
#include "Clock.h"

#include <QElapsedTimer>
#include <ctime>

namespace Platform {

namespace {
ClockFunction &ClockSlot() {
  static ClockFunction clock;
  return clock;
}
} // namespace

QDateTime CurrentLocalDateTime() {
  const ClockFunction &clock = ClockSlot();
  return clock ? clock() : QDateTime::currentDateTime();
}

TLocalClockReading CurrentLocalReading() {
  if (const ClockFunction &clock = ClockSlot()) {
    // A replaced clock may answer in UTC or another zone; the fields must be local.
    const QDateTime now = clock().toLocalTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // tm counts years from 1900 and months from 0; the division cuts, so 999999999 ns gives 999 ms,
  // never 1000.
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(ts.tv_nsec / 1000000)};
}

qint64 CurrentMSecsSinceEpoch() {
  const ClockFunction &clock = ClockSlot();
  return clock ? clock().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

qint64 MonotonicMSecs() {
  if (const ClockFunction &clock = ClockSlot())
    return clock().toMSecsSinceEpoch();
  // Started only to take a reading: the value means something only as a difference between two
  // calls.
  QElapsedTimer timer;
  timer.start();
  return timer.msecsSinceReference();
}

void SetClock(ClockFunction clock) {
  ClockSlot() = std::move(clock);
}

} // namespace Platform
