#pragma once

// Large passes over a vault (the derived index loaded or rebuilt, the link index, the list of a
// big vault) free most of what they allocated on the way, but the C library keeps the freed
// pages of every thread's arena. This hands them back to the system a second after the last
// request, so that a burst of work trims once. Safe from any thread; without a running event
// loop it does nothing.

namespace skerrow {

void releaseFreedMemorySoon();

}  // namespace skerrow
