#pragma once

// What the allocator keeps after a burst of work (opening a vault reads, parses and drops
// tens of megabytes across worker threads) goes back to the system, so the resident size
// follows what is in use.

namespace skerrow {

// At start-up, before the first worker thread: large blocks are mapped of their own and
// returned when freed, and an arena's free top is returned past a small size. (Left alone,
// the allocator raises both limits after the first large block freed, and keeps tens of
// megabytes per worker arena.)
void limitRetainedMemory();

// After a burst: once no further request came for a short while, the free pages of every
// arena go back to the system (off the UI thread). Callable from any thread.
void releaseRetainedMemorySoon();

// Requests served so far (a release covers every request before it).
int retainedMemoryReleases();

}  // namespace skerrow
