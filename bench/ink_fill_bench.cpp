// The fill and eyedropper tools' engine on large drawings, offscreen: a fill tap's detection
// and outcome, and the eyedropper's one-pixel sample of what is shown.
//
//   ink_fill_bench [--fill] [--eyedropper] [--strokes N] [--taps N]
//
// Without --fill or --eyedropper both run. Prints one line per measure: median and worst
// milliseconds and the peak resident memory the run added.

#include "ink_fill_measures.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: ink_fill_bench [--fill] [--eyedropper] [--strokes N] [--taps N]\n"
    "  --fill          a fill tap inside a closed ring on a 2000 x 1500 drawing among N strokes,\n"
    "                  then inside a ring whose area is about 6 million cells\n"
    "  --eyedropper    samples on a 10000 x 10000 drawing with N strokes, fills and a translucent layer\n"
    "  --strokes N     background strokes (default 2000, 1..200000)\n"
    "  --taps N        taps or samples measured (default 20, 1..1000)\n";

bool readCount(const char* text, int lo, int hi, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool fill = false, eyedropper = false;
    int strokes = 2000, taps = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--fill") fill = true;
        else if (a == "--eyedropper") eyedropper = true;
        else if ((a == "--strokes" || a == "--taps") && i + 1 < argc) {
            if (!readCount(argv[++i], 1, a == "--strokes" ? 200000 : 1000, a == "--strokes" ? strokes : taps)) {
                std::fprintf(stderr, "ink_fill_bench: %s takes a whole number in range, not '%s'\n", a.c_str(), argv[i]);
                return 2;
            }
        } else {
            std::fprintf(stderr, "ink_fill_bench: unknown argument '%s' (see --help)\n", argv[i]);
            return 2;
        }
    }
    if (!fill && !eyedropper) fill = eyedropper = true;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // text and decorations need fonts
    if (fill) {
        benchInkFill(strokes, taps);
        benchInkBigFill(std::min(taps, 10));
    }
    if (eyedropper) benchInkEyedropper(strokes, taps);
    return 0;
}
