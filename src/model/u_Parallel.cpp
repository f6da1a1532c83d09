#include "u_Parallel.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <utility>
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
// How long helper threads keep the large pages they took at their start for a load.
constexpr std::chrono::seconds TakenHeapWait(5);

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
  bool Taken() const { return FBase != 0; }
  // On the helper thread once it is done with the work: small pages again, so the system never
  // joins half-empty pages later, and the reserved block waits for ReturnFreeMemory.
  void Release() {
    if (FBase)
      madvise(reinterpret_cast<void *>(FBase), ThreadHeapSpan, MADV_NOHUGEPAGE);
    FBase = 0;
    void *reserved = std::exchange(FReserved, nullptr);
    if (!reserved)
      return;
    try {
      const std::lock_guard<std::mutex> lock(Reserved().Lock);
      Reserved().Blocks.push_back(reserved);
    } catch (const std::bad_alloc &) {
      std::free(reserved);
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

// One call of ForEach: its pieces, and the threads in it.
struct TJob {
  TJob(size_t pieces, size_t threads, const std::function<void(size_t, size_t)> &work, bool filling)
      : Pieces(pieces), Threads(threads), Work(work), Filling(filling) {}

  // Takes pieces in order until none is left or one failed.
  void Run(size_t thread) {
    for (size_t piece = Next++; piece < Pieces && !Stopped; piece = Next++) {
      try {
        Work(piece, thread);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(ErrorLock);
        if (!Error)
          Error = std::current_exception();
        Stopped = true;
      }
    }
  }
  // On a helper thread, its heap on large pages while work fills it: taken already (see
  // THelpers) or now.
  void Help(size_t thread, TLargePageHeap heap = {}) {
    if (Filling && !heap.Taken())
      heap.Take();
    Run(thread);
    heap.Release();
  }

  const size_t Pieces;
  const size_t Threads;
  const std::function<void(size_t, size_t)> &Work;
  const bool Filling;
  std::atomic<size_t> Next{0};
  std::atomic<bool> Stopped{false};
  std::mutex ErrorLock;
  std::exception_ptr Error;
  // Under the helpers' lock: the threads that took a number, and the helpers still in it.
  size_t Joined = 1;
  size_t Active = 0;
};

// Helper threads started with the program and kept waiting for the calls of ForEach. Each takes
// its heap's large pages as it starts, for the load that follows the program's start: the first
// touch of a large page can cost the system milliseconds, and several threads touching theirs at
// once wait for one another, so that is done while the program starts rather than while the
// user waits for the load. They serve one call at a time; a call that finds them busy, or wants
// more threads than there are, starts threads of its own. Never destroyed: they wait to the end
// of the process.
class THelpers {
public:
  explicit THelpers(size_t count) : FCount(count) {}
  // Every helper is started on a thread of its own, so the caller goes on at once.
  // One that cannot be started leaves its share to the others.
  void Start() {
    std::thread([this] {
      try {
        for (size_t i = 0; i < FCount; ++i)
          std::thread([this] { Serve(); }).detach();
      } catch (const std::system_error &) {
      }
    }).detach();
  }
  // Runs the job with the helpers and the calling thread, or returns false.
  bool Run(TJob &job) {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      if (FJob || job.Threads - 1 > FCount)
        return false;
      FJob = &job;
      ++FPosted;
    }
    FPostedChanged.notify_all();
    job.Run(0);
    std::unique_lock<std::mutex> lock(FLock);
    FJob = nullptr;
    FLeft.wait(lock, [&job] { return job.Active == 0; });
    return true;
  }

private:
  // A load that comes later than TakenHeapWait, or never, does without the large pages taken at
  // the start: they go back, so a program that never loads a long file keeps no memory for it.
  void Serve() {
    TLargePageHeap taken;
    taken.Take();
    const auto giveBack = std::chrono::steady_clock::now() + TakenHeapWait;
    // A helper that was late for a job has no part in it: the job may be over.
    unsigned long seen = 0;
    for (;;) {
      TJob *job = nullptr;
      size_t thread = 0;
      {
        std::unique_lock<std::mutex> lock(FLock);
        const auto posted = [&] { return FPosted != seen; };
        if (!taken.Taken())
          FPostedChanged.wait(lock, posted);
        else if (!FPostedChanged.wait_until(lock, giveBack, posted)) {
          lock.unlock();
          taken.Release();
          ReturnFreeMemory();
          continue;
        }
        seen = FPosted;
        if (!FJob || FJob->Joined == FJob->Threads)
          continue;
        job = FJob;
        thread = job->Joined++;
        ++job->Active;
      }
      job->Help(thread, job->Filling ? std::exchange(taken, {}) : TLargePageHeap());
      const std::lock_guard<std::mutex> lock(FLock);
      if (--job->Active == 0)
        FLeft.notify_all();
    }
  }

  const size_t FCount;
  std::mutex FLock;
  std::condition_variable FPostedChanged;
  std::condition_variable FLeft;
  TJob *FJob = nullptr;
  unsigned long FPosted = 0;
};

std::atomic<THelpers *> Helpers{nullptr};

} // namespace

void ForEach(size_t pieces, int threads, const std::function<void(size_t, size_t)> &work,
             THeapUse use) {
  const bool filling = use == THeapUse::Filling;
  TJob job(pieces, ThreadCount(pieces, threads), work, filling);
  const TFillingMapThreshold threshold(filling);
  THelpers *helpers = Helpers;
  if (job.Threads == 1)
    job.Run(0);
  else if (!helpers || !helpers->Run(job)) {
    std::vector<std::jthread> started;
    for (size_t thread = 1; thread < job.Threads; ++thread)
      started.emplace_back([&job, thread] { job.Help(thread); });
    job.Run(0);
  }
  if (job.Error)
    std::rethrow_exception(job.Error);
}

void StartHelpers() {
  static std::once_flag once;
  std::call_once(once, [] {
    const int cores = CoreCount();
    if (cores < 2)
      return;
    auto helpers = std::make_unique<THelpers>(static_cast<size_t>(cores - 1));
    try {
      helpers->Start();
    } catch (const std::system_error &) {
      return;
    }
    Helpers = helpers.release();
  });
}

void FaultIn(void *block, size_t bytes) {
  constexpr uintptr_t Page = 4096;
  constexpr size_t PagesPerPiece = 64;
  if (bytes == 0)
    return;
  const uintptr_t from = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = from / Page;
  const size_t pages = (from + bytes - 1) / Page - first + 1;
  ForEach((pages + PagesPerPiece - 1) / PagesPerPiece, CoreCount(), [&](size_t piece, size_t) {
    for (size_t page = piece * PagesPerPiece; page < std::min(pages, (piece + 1) * PagesPerPiece);
         ++page)
      *reinterpret_cast<volatile char *>(std::max(from, (first + page) * Page)) = 0;
  });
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
