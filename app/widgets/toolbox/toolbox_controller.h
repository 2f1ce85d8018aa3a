#pragma once

// The toolbox drawer's state for one editor pane: whether it is open, which of its five tabs
// shows (0 outline, 1 properties, 2 links, 3 templates, 4 style), whether the edge handle's
// introduction ran, and the segment a new links tab starts on. Listeners hear every change.

#include "utils/app_api.h"

#include <QObject>
#include <optional>

namespace skerrow {

class SKERROW_APP_API ToolboxController : public QObject {
    Q_OBJECT
public:
    static constexpr int kTabs = 5;
    enum Tab { outline = 0, properties = 1, links = 2, templates = 3, style = 4 };

    explicit ToolboxController(QObject* parent = nullptr) : QObject(parent) {}

    bool isOpen() const { return open_; }
    int tabIndex() const { return tab_; }
    bool introShown() const { return introShown_; }
    int linksSegment() const { return linksSegment_; }

    // Opens (on the tab, clamped to 0..4, when given); tells the listeners even when open.
    void open(std::optional<int> tab = std::nullopt);
    void openProperties() { open(properties); }
    // The links tab on its incoming links.
    void openLinks();
    void toggle();
    void close();
    // Another tab within 0..4; nothing for the current one or one out of range.
    void switchTab(int tab);
    void markIntroShown();
    // The start values of a new pane, without telling anyone.
    void initFromSettings(bool introShown, int lastTab);

signals:
    void changed();

private:
    bool open_ = false;
    int tab_ = 0;
    bool introShown_ = false;
    int linksSegment_ = 0;
};

}  // namespace skerrow
