// The fill tap's detection and outcome, and the eyedropper's one-pixel sample, on large
// drawings: each prints one line (median and worst milliseconds, the peak memory it added).
#pragma once

namespace skerrow {

// A fill tap inside a clear ring on a 2000 x 1500 drawing among `strokes` scribbles.
void benchInkFill(int strokes, int taps);
// A fill tap inside a ring whose searched grid is just under the detector's limit of cells.
void benchInkBigFill(int taps);
// Samples on a 10000 x 10000 drawing of `strokes` strokes, fills and a translucent layer.
void benchInkEyedropper(int strokes, int taps);

}  // namespace skerrow
