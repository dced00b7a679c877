#pragma once

namespace platform {

// Marks the calling thread as batch work (SCHED_BATCH): it keeps its share of the
// processors, but a thread that hands it work and wakes it no longer loses its processor
// to it on the spot. A walk that hands many small jobs to a pool of such threads goes on
// at its own pace rather than waiting, at each hand-over, for the worker it woke. Threads
// that the calling thread starts afterwards inherit the mark. Cheap after the first call
// on a thread.
void MarkThreadAsBatchWork();

} // namespace platform
