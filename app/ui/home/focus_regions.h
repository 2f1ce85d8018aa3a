#pragma once

// The main window's regions that F6 and Shift+F6 walk, in order (the note list, the tab strip,
// the editor, the toolbox). Tab stays the editor's own (it indents there), so F6 is the way out
// of it by keyboard. A region takes part while its widget shows and something in it takes the
// keyboard; one that is hidden (the sidebar collapsed, the toolbox closed) is passed over.

#include "utils/app_api.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace skerrow {

class SKERROW_APP_API FocusRegions {
public:
    struct Region {
        QString id;
        // The widget holding the region, or nullptr while it has none.
        std::function<QWidget*()> container;
        // The widget the keyboard goes to in the region (nullptr: its first Tab stop).
        std::function<QWidget*()> entry = [] { return nullptr; };
    };

    void add(Region region) { regions_.push_back(std::move(region)); }
    // The region holding the keyboard focus now (the innermost, when one holds another), or -1.
    int current() const;
    QString currentId() const;
    // Puts the keyboard in the next (or previous) region that can take it, round the end;
    // true when the focus moved there.
    bool cycle(bool forward);

    // The first widget inside container that Tab stops on, or nullptr.
    static QWidget* firstTabStop(QWidget* container);

private:
    bool enter(const Region& region) const;

    std::vector<Region> regions_;
};

}  // namespace skerrow
