#include "ClockStepWatcher.h"

#include <QList>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
QList<TClockStepWatcher *> &Watchers() {
  static QList<TClockStepWatcher *> watchers;
  return watchers;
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
  if (got < 0)
    emit ClockStepped();
}

void TClockStepWatcher::Announce() {
  for (TClockStepWatcher *watcher : QList<TClockStepWatcher *>(Watchers()))
    emit watcher->ClockStepped();
}
