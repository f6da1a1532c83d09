#pragma once
// Tells when the wall clock jumps: a resume from suspend, the user or a time service setting
// the clock. Qt's timers count monotonic time and notice none of these, so a reminder that a
// jump has made due would wait for the next tick.
//
// The kernel cancels a real-time timerfd armed with TFD_TIMER_CANCEL_ON_SET whenever the clock
// is set or jumps, resumes included; its descriptor then turns readable. Where no such timer
// can be had, nothing is reported, and the callers' own timers remain the fallback.
//
// A time service may set the clock many times a second by a fraction of a millisecond to catch
// up with its source; each setting cancels the timer, but only a clock that moved by
// MinJumpMSecs or more against the monotonic one since the last report is a jump. Small settings
// add up, so a clock that drifts that far in small steps is reported once.
#include <QObject>

class QSocketNotifier;

class TClockStepWatcher : public QObject {
  Q_OBJECT
public:
  explicit TClockStepWatcher(QObject *parent = nullptr);
  ~TClockStepWatcher() override;
  TClockStepWatcher(const TClockStepWatcher &) = delete;
  TClockStepWatcher &operator=(const TClockStepWatcher &) = delete;

  static constexpr qint64 MinJumpMSecs = 1000;

  // Whether jumps are reported on this system.
  bool Watching() const { return FNotifier != nullptr; }

  // Reports a jump to every watcher, as the kernel does; for a clock that tests set by hand.
  static void Announce();

signals:
  void ClockStepped();

private:
  bool Arm();
  void DescriptorReadable();

  int FDescriptor = -1;
  QSocketNotifier *FNotifier = nullptr;
  // The wall clock's lead on the monotonic one at the last report, in nanoseconds.
  qint64 FReportedLead = 0;
};
