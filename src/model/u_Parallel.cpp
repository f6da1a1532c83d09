#include "u_Parallel.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <malloc.h>
#include <mutex>
#include <thread>
#include <vector>

namespace Parallel {

int CoreCount() {
  return QThread::idealThreadCount();
}

size_t ThreadCount(size_t pieces, int threads) {
  return std::max<size_t>(1, std::min(pieces, static_cast<size_t>(std::max(threads, 1))));
}

void ForEach(size_t pieces, int threads, const std::function<void(size_t, size_t)> &work) {
  std::atomic<size_t> next{0};
  std::atomic<bool> stopped{false};
  std::mutex errorLock;
  std::exception_ptr error;
  const auto run = [&](size_t thread) {
    for (size_t piece = next++; piece < pieces && !stopped; piece = next++) {
      try {
        work(piece, thread);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(errorLock);
        if (!error)
          error = std::current_exception();
        stopped = true;
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (size_t thread = 1; thread < ThreadCount(pieces, threads); ++thread)
      helpers.emplace_back(run, thread);
    run(0);
  }
  if (error)
    std::rethrow_exception(error);
}

void GrowHeapsInLargeSteps() {
  mallopt(M_TOP_PAD, 16 << 20);
}

namespace {

// Requests since the running return began, or none running at 0.
std::atomic<int> ReturnRequests{0};
constexpr std::chrono::milliseconds ReturnDelay(500);

} // namespace

// One thread at a time does it, going round again while requests came in meanwhile. It waits a
// moment first: the allocator's locks are held while it walks the heap, and what follows a load
// (the first refresh) allocates a lot. It is not waited for: memory the process gives up at its
// end goes back to the system anyway.
void ReturnFreeMemory() {
  if (ReturnRequests++ > 0)
    return;
  std::thread([] {
    for (int served = ReturnRequests;; served = ReturnRequests) {
      std::this_thread::sleep_for(ReturnDelay);
      malloc_trim(0);
      if (ReturnRequests.compare_exchange_strong(served, 0))
        return;
    }
  }).detach();
}

} // namespace Parallel
