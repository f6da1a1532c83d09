#include "u_Parallel.h"

#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <malloc.h>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace Parallel {

int CoreCount() {
  return QThread::idealThreadCount();
}

size_t ThreadCount(size_t pieces, int threads) {
  return std::max<size_t>(1, std::min(pieces, static_cast<size_t>(std::max(threads, 1))));
}

namespace {

// The allocator gives each thread but the first a heap of its own: a range of 64 MB aligned to
// its length, with the allocator's records at its start, used upwards as the thread allocates.
constexpr uintptr_t ThreadHeapSpan = uintptr_t(64) << 20;
constexpr uintptr_t LargePage = uintptr_t(2) << 20;
// From this size on the allocator maps a block apart from the heaps: its default, which stays
// fixed once a top pad is set, and for work that fills the heap, a size above a large page.
constexpr int MapThreshold = 128 << 10;
constexpr int FillingMapThreshold = 4 << 20;

// The top pad GrowHeapsInLargeSteps set; 0 while the allocator keeps its own.
std::atomic<size_t> TopPad{0};

// Blocks of past loads that held the heaps' first large pages, which ReturnFreeMemory frees.
// Never destroyed: the thread that frees them may still be waiting when the process ends.
struct TReserved {
  std::mutex Lock;
  std::vector<void *> Blocks;
};
TReserved &Reserved() {
  static auto *reserved = new TReserved;
  return *reserved;
}

// A helper thread's heap on large pages for one ForEach. Only where the top pad is set, as the
// program sets it: the unused ends of the heaps can then be given back (FreeReserved).
class TLargePageHeap {
public:
  // On the helper thread, before its first piece.
  void Take() {
    if (!TopPad)
      return;
    void *probe = std::malloc(1);
    if (!probe)
      return;
    const uintptr_t at = reinterpret_cast<uintptr_t>(probe);
    std::free(probe);
    const uintptr_t base = at & ~(ThreadHeapSpan - 1);
    if (madvise(reinterpret_cast<void *>(base), ThreadHeapSpan, MADV_HUGEPAGE) != 0)
      return;
    FBase = base;
    // The large page that holds where the thread allocates next has small pages already (the
    // allocator's records, or what the thread allocated before) and keeps them. A block that is
    // never written takes the rest of it, so what the work allocates begins on a large page.
    FReserved = std::malloc((at | (LargePage - 1)) + 1 - at);
  }
  // On the calling thread once every thread has stopped: small pages again, so the system never
  // joins half-empty pages later, and the reserved block waits for ReturnFreeMemory.
  void Release() {
    if (FBase)
      madvise(reinterpret_cast<void *>(FBase), ThreadHeapSpan, MADV_NOHUGEPAGE);
    if (!FReserved)
      return;
    try {
      const std::lock_guard<std::mutex> lock(Reserved().Lock);
      Reserved().Blocks.push_back(FReserved);
    } catch (const std::bad_alloc &) {
      std::free(FReserved);
    }
  }

private:
  uintptr_t FBase = 0;
  void *FReserved = nullptr;
};

// While work fills the heap, blocks up to a large page come from the heaps: the reserving
// blocks, and the buffers of the work, which then lie on large pages too. Only when the top pad
// is set, so the threshold to go back to is known.
class TFillingMapThreshold {
public:
  explicit TFillingMapThreshold(bool filling) : FRaised(filling && TopPad) {
    if (FRaised)
      mallopt(M_MMAP_THRESHOLD, FillingMapThreshold);
  }
  ~TFillingMapThreshold() {
    if (FRaised)
      mallopt(M_MMAP_THRESHOLD, MapThreshold);
  }
  TFillingMapThreshold(const TFillingMapThreshold &) = delete;
  TFillingMapThreshold &operator=(const TFillingMapThreshold &) = delete;

private:
  const bool FRaised;
};

// A thread's heap gives its unused end back only when a large block is freed in it, and keeps
// the top pad; malloc_trim leaves those ends alone. Freed with no pad, the reserved blocks, one
// heap after another, take each heap's end back to the last block in use, and with it what the
// large pages left unused there.
void FreeReserved() {
  std::vector<void *> blocks;
  {
    const std::lock_guard<std::mutex> lock(Reserved().Lock);
    blocks.swap(Reserved().Blocks);
  }
  if (blocks.empty())
    return;
  const size_t pad = TopPad;
  mallopt(M_TOP_PAD, 0);
  for (void *block : blocks)
    std::free(block);
  mallopt(M_TOP_PAD, static_cast<int>(pad));
}

} // namespace

void ForEach(size_t pieces, int threads, const std::function<void(size_t, size_t)> &work,
             THeapUse use) {
  std::atomic<size_t> next{0};
  std::atomic<bool> stopped{false};
  std::mutex errorLock;
  std::exception_ptr error;
  const size_t count = ThreadCount(pieces, threads);
  const bool filling = use == THeapUse::Filling;
  std::vector<TLargePageHeap> heaps(filling ? count : 0);
  const TFillingMapThreshold threshold(filling);
  // Also when a helper could not be started.
  const auto release = qScopeGuard([&heaps] {
    for (TLargePageHeap &heap : heaps)
      heap.Release();
  });
  const auto run = [&](size_t thread) {
    if (thread > 0 && !heaps.empty())
      heaps[thread].Take();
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
    for (size_t thread = 1; thread < count; ++thread)
      helpers.emplace_back(run, thread);
    run(0);
  }
  if (error)
    std::rethrow_exception(error);
}

void GrowHeapsInLargeSteps() {
  constexpr size_t pad = 16 << 20;
  mallopt(M_TOP_PAD, static_cast<int>(pad));
  TopPad = pad;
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
      FreeReserved();
      malloc_trim(0);
      if (ReturnRequests.compare_exchange_strong(served, 0))
        return;
    }
  }).detach();
}

} // namespace Parallel
