#pragma once

// Opens the tag centre over the home page with the sidebar's notes; a tag it gives back is
// shown in the sidebar's tag hierarchy.

#include <qcoro/qcorotask.h>

namespace skerrow {

class HomePage;

QCoro::Task<void> openTagCentre(HomePage* page);

}  // namespace skerrow
