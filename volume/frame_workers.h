#pragma once
// Work on every frame of a series spread over worker threads while the calling thread (the UI
// thread) stays in charge: it shows how far the workers got and keeps the program alive between
// their reports, as it would between frames of its own.

#include <cstddef>
#include <cstdint>
#include <functional>

// How many workers to start for `items` pieces of work when `asked` were asked for (0: one a core,
// at most 8): never more than there is work.
unsigned FrameWorkerCount(unsigned asked, size_t items);

// Runs work(i) once for every i from 0 to count - 1 on up to `threads` workers (0: one a core, at
// most 8), each taking the next i in turn. Meanwhile the calling thread calls progress(done) with
// the number of items done whenever it changed, and at least every few milliseconds; the last call
// has done == count. Without a worker to be had, the calling thread does the work itself, one item
// between two progress calls. `work` must be safe on any thread; it must not throw.
void RunOnFrameWorkers(uint32_t count, const std::function<void(uint32_t)>& work,
                       const std::function<void(uint32_t done)>& progress, unsigned threads = 0);
