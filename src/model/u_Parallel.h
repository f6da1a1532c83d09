#pragma once
// Work cut into numbered pieces, done on several threads at once, the calling one among them.
// Long loads and exports use it, so they take about as long as their share of the work on one
// core.
#include <QtGlobal>
#include <cstddef>
#include <functional>

namespace Parallel {

// As many threads as the machine has cores for this process.
int CoreCount();
// How many threads ForEach uses for that many pieces: never more than there are pieces.
size_t ThreadCount(size_t pieces, int threads);
// Calls work(piece, thread) once for every piece below `pieces`, taking the pieces in order, on
// ThreadCount threads numbered from 0 (the calling thread is 0), so a caller can keep state per
// thread. Once an exception escapes work no further piece starts; the first one comes out here
// after every thread has stopped.
void ForEach(size_t pieces, int threads, const std::function<void(size_t, size_t)> &work);

// Tells the allocator to give the memory that is free back to the system, on a thread of its
// own: it walks the whole heap, page by page, and whoever freed the memory need not wait for
// that. Calls while it runs make it run once more when it is done.
void ReturnFreeMemory();

} // namespace Parallel
