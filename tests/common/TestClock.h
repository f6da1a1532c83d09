#pragma once
// A clock the tests set by hand; restores the system clock when it goes.
#include "Clock.h"
#include "u_DateTime.h"

class TestClock {
public:
  explicit TestClock(TDateTime start) : FNow(start) {
    Platform::SetClock([this] { return DateTime::ToQDateTime(FNow); });
  }
  ~TestClock() { Platform::SetClock(nullptr); }
  TestClock(const TestClock &) = delete;
  TestClock &operator=(const TestClock &) = delete;

  void Set(TDateTime now) { FNow = now; }
  void AdvanceMSecs(std::int64_t msecs) { FNow = DateTime::IncMilliSecond(FNow, msecs); }
  TDateTime Now() const { return FNow; }

private:
  TDateTime FNow;
};
