#include "Clock.h"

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

void SetClock(ClockFunction clock) {
  ClockSlot() = std::move(clock);
}

} // namespace Platform
