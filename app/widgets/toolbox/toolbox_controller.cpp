#include "widgets/toolbox/toolbox_controller.h"

#include <algorithm>

namespace skerrow {

namespace {
int clampTab(int tab) { return tab < 0 ? 0 : tab >= ToolboxController::kTabs ? ToolboxController::kTabs - 1 : tab; }
}  // namespace

void ToolboxController::open(std::optional<int> tab) {
    open_ = true;
    if (tab) tab_ = clampTab(*tab);
    emit changed();
}

void ToolboxController::openLinks() {
    linksSegment_ = 0;
    open(links);
}

void ToolboxController::toggle() {
    if (open_) close();
    else open();
}

void ToolboxController::close() {
    open_ = false;
    emit changed();
}

void ToolboxController::switchTab(int tab) {
    if (tab < 0 || tab >= kTabs || tab == tab_) return;
    tab_ = tab;
    emit changed();
}

void ToolboxController::markIntroShown() {
    if (introShown_) return;
    introShown_ = true;
    emit changed();
}

void ToolboxController::initFromSettings(bool introShown, int lastTab) {
    introShown_ = introShown;
    tab_ = clampTab(lastTab);
}

}  // namespace skerrow
