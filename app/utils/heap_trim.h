#pragma once

// Large passes over a vault (the derived index loaded or rebuilt, the link index, the list of a
// big vault) free most of what they allocated on the way, but the C library keeps the freed
// pages of every thread's arena. This hands them back to the system a second after the last
// request, so that a burst of work trims once. Safe from any thread; without a running event
// loop it does nothing.

namespace skerrow {

void releaseFreedMemorySoon();

// Trims at once on a thread of its own, so that the caller's thread goes on: for the end of a bulk
// load whose freed pages would otherwise stay resident through the next steps.
void releaseFreedMemoryNow();

// At start-up, before the first worker thread: blocks of 256 KB or more are mapped of their own
// (returned when freed) and an arena's free top past 1 MB goes back at once. Left alone, the C
// library raises both limits after the first large block freed (up to 32 and 64 MB), and the
// free top of a worker's arena, which a trim does not reach, stays resident.
void limitFreedMemoryKept();

}  // namespace skerrow
