#pragma once
// A clock the tests set by hand; restores the system clock when it goes. It counts its
// readings, and it can move on by itself after each reading, as a real clock does while the
// program works.
#include "Clock.h"
#include "u_DateTime.h"

class TestClock {
public:
  explicit TestClock(TDateTime start) : FNow(start) {
    Platform::SetClock([this] {
      ++FReads;
      const TDateTime now = FNow;
      if (FStep != 0)
        FNow = DateTime::IncMilliSecond(FNow, FStep);
      return DateTime::ToQDateTime(now);
    });
  }
  ~TestClock() { Platform::SetClock(nullptr); }
  TestClock(const TestClock &) = delete;
  TestClock &operator=(const TestClock &) = delete;

  void Set(TDateTime now) { FNow = now; }
  void AdvanceMSecs(std::int64_t msecs) { FNow = DateTime::IncMilliSecond(FNow, msecs); }
  TDateTime Now() const { return FNow; }
  // Every reading moves the clock on by this many milliseconds afterwards; 0 stops it.
  void StepAfterEachReading(std::int64_t msecs) { FStep = msecs; }
  int Reads() const { return FReads; }

private:
  TDateTime FNow;
  std::int64_t FStep = 0;
  int FReads = 0;
};
