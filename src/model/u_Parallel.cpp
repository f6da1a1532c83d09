#include "u_Parallel.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <exception>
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

} // namespace Parallel
