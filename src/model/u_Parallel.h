#pragma once
// Work cut into numbered pieces, done on several threads at once, the calling one among them.
// Long loads and exports use it, so they take about as long as their share of the work on one
// core.
#include <QtGlobal>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <vector>

namespace Parallel {

// As many threads as the machine has cores for this process.
int CoreCount();
// How many threads ForEach uses for that many pieces: never more than there are pieces.
size_t ThreadCount(size_t pieces, int threads);
// What the work leaves on the heap. Most work allocates little that outlives a piece; a load
// fills the heap with what it read, and each fresh page of that costs the system a fault: the
// helper threads then ask for large pages (see ForEach).
enum class THeapUse { Light, Filling };

// Calls work(piece, thread) once for every piece below `pieces`, taking the pieces in order, on
// ThreadCount threads numbered from 0 (the calling thread is 0), so a caller can keep state per
// thread. Once an exception escapes work no further piece starts; the first one comes out here
// after every thread has stopped.
//
// The helper threads are those StartHelpers started, waiting, or else threads started for the
// call. Work that fills the heap runs its helper threads on large pages, in a program whose heaps
// grow in large steps (GrowHeapsInLargeSteps): each asks the system for them on its own heap
// before its first piece (a waiting helper did so as it started), and when it is done, its heap
// takes small pages again, so the system never joins half-empty pages later. What the large
// pages leave unused at the end of each heap goes back with ReturnFreeMemory.
void ForEach(size_t pieces, int threads, const std::function<void(size_t, size_t)> &work,
             THeapUse use = THeapUse::Light);

// Sorts the range as std::stable_sort does, on up to `threads` threads: it is cut into runs that
// are sorted side by side, and neighbouring runs are then merged in rounds, the merges of a round
// side by side too. A range too short to be worth a thread is sorted on the calling one.
inline constexpr size_t MinSortRun = 4096;
template <typename Iterator, typename Less>
void StableSort(Iterator first, Iterator last, Less less, int threads) {
  const size_t count = static_cast<size_t>(std::distance(first, last));
  const size_t runs = ThreadCount(count / MinSortRun, threads);
  std::vector<Iterator> bounds;
  for (size_t run = 0; run <= runs; ++run)
    bounds.push_back(first + static_cast<std::ptrdiff_t>(count * run / runs));
  ForEach(runs, threads,
          [&](size_t run, size_t) { std::stable_sort(bounds[run], bounds[run + 1], less); });
  for (size_t width = 1; width < runs; width *= 2)
    ForEach((runs + 2 * width - 1) / (2 * width), threads, [&](size_t pair, size_t) {
      const size_t from = pair * 2 * width;
      std::inplace_merge(bounds[from], bounds[std::min(from + width, runs)],
                         bounds[std::min(from + 2 * width, runs)], less);
    });
}

// Touches every page of a large block that was just allocated and holds no object yet, on every
// core, by writing a zero byte into it: the first touch of a fresh page costs the system a fault,
// which one thread filling the block would pay page after page.
void FaultIn(void *block, size_t bytes);
// Gives the vector n elements, value-initialised, the fresh pages of their storage touched on
// every core first.
template <typename T> void ResizeFresh(std::vector<T> &items, size_t n) {
  if (n <= items.size())
    return items.resize(n);
  items.reserve(n);
  FaultIn(items.data() + items.size(), (n - items.size()) * sizeof(T));
  items.resize(n);
}

// Lets the heap of every thread grow in large steps. The allocator grows a thread's heap by
// little more than each allocation needs, every step a call into the system that holds up the
// page faults of every other thread, so a load of many events on every core would spend much of
// its time waiting. Memory that is only reserved costs nothing. For a program's start.
void GrowHeapsInLargeSteps();

// Starts helper threads, one fewer than there are cores, that wait for the work of ForEach, so a
// load at the program's start finds them ready, their heaps on large pages where the heaps grow
// in large steps (call GrowHeapsInLargeSteps first). They are made on a thread of their own: the
// caller goes on at once. For a program's start; more calls do nothing.
void StartHelpers();

// Tells the allocator to give the memory that is free back to the system, a moment later and on
// a thread of its own: it walks the whole heap, page by page, and whoever freed the memory need
// not wait for that; the unused ends of the heaps that work filling the heap left on large pages
// go back too. Calls while it waits or runs make it run once more when it is done.
void ReturnFreeMemory();

} // namespace Parallel
