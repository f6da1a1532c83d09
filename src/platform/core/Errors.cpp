#include "Errors.h"

#include "Clock.h"

#include <execinfo.h>

namespace {

// Deep enough for any path of the program from its event loop to a raise.
constexpr int MaxRaiseFrames = 128;

} // namespace

// Only the return addresses are taken here, which costs little next to the throw itself; the
// names are looked up when a report shows them. The first frame is this constructor's own.
Exception::Exception(QString message)
    : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()),
      FRaiseTime(Platform::CurrentMSecsSinceEpoch()) {
  void *frames[MaxRaiseFrames];
  const int count = backtrace(frames, MaxRaiseFrames);
  if (count > 1)
    FRaiseStack.assign(frames + 1, frames + count);
}
