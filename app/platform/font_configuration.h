#pragma once

// The system's font configuration (fontconfig on Linux) reads its configuration files and font
// caches on the first font request, some milliseconds that the first screen's text would wait
// for. Started on a worker at the program's start, it is read while the application object
// connects to the display, which does not need it. The program's own rule is added to it: the
// colour emoji face before faces that are merely installed (see the source).

#include <QFuture>

namespace skerrow {

// Starts reading the font configuration on a pool thread; nothing where the platform has none
// to read or the library is missing. Call once, before the application object. Wait for the
// reading before the first use of fonts (Qt's font database, on any thread): making its
// configuration current frees the library's one before it, and a font added or asked for
// meanwhile worked in the freed one (the program crashed so now and then under load).
QFuture<void> startReadingFontConfiguration();

}  // namespace skerrow
