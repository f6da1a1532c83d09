#include "ClockStepWatcher.h"

#include <QList>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
QList<TClockStepWatcher *> &Watchers() {
  static QList<TClockStepWatcher *> watchers;
  return watchers;
}

// How far the wall clock is ahead of the monotonic one, which neither settings nor a suspend
// move, in nanoseconds; read as close together as two readings can be.
qint64 WallClockLead() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch() -
                                    steady_clock::now().time_since_epoch())
      .count();
}
} // namespace

TClockStepWatcher::TClockStepWatcher(QObject *parent) : QObject(parent) {
  Watchers().append(this);
  FDescriptor = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (FDescriptor < 0)
    return;
  if (!Arm()) {
    close(FDescriptor);
    FDescriptor = -1;
    return;
  }
  FReportedLead = WallClockLead();
  FNotifier = new QSocketNotifier(FDescriptor, QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TClockStepWatcher::DescriptorReadable);
}

TClockStepWatcher::~TClockStepWatcher() {
  Watchers().removeOne(this);
  delete FNotifier;
  if (FDescriptor >= 0)
    close(FDescriptor);
}

// An absolute expiry at the end of time: the timer never runs out, it only waits to be
// cancelled by a jump.
bool TClockStepWatcher::Arm() {
  itimerspec expiry{};
  expiry.it_value.tv_sec = std::numeric_limits<time_t>::max();
  return timerfd_settime(FDescriptor, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &expiry,
                         nullptr) == 0;
}

void TClockStepWatcher::DescriptorReadable() {
  std::uint64_t expirations = 0;
  const ssize_t got = read(FDescriptor, &expirations, sizeof expirations);
  if (got < 0 && errno != ECANCELED)
    return;
  Arm();
  if (got >= 0)
    return;
  const qint64 lead = WallClockLead();
  if (std::abs(lead - FReportedLead) < MinJumpMSecs * 1000000)
    return;
  FReportedLead = lead;
  emit ClockStepped();
}

void TClockStepWatcher::Announce() {
  for (TClockStepWatcher *watcher : QList<TClockStepWatcher *>(Watchers()))
    emit watcher->ClockStepped();
}
