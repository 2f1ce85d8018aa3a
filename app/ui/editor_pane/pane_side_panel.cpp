#include "ui/editor_pane/pane_side_panel.h"

#include "config/s.h"

#include <QHBoxLayout>
#include <tuple>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace skerrow {

namespace {

// The drawer's see-through scrim: a press beside the panel closes it.
class Scrim final : public QWidget {
public:
    Scrim(std::function<void()> close, QWidget* parent) : QWidget(parent), close_(std::move(close)) {
        setObjectName(QStringLiteral("editorPaneOutlineDrawer"));
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        // Closed after the press: the scrim goes with it.
        QTimer::singleShot(0, this, [this] { close_(); });
    }

private:
    std::function<void()> close_;
};

}  // namespace

PaneSidePanel::PaneSidePanel(Host host, QWidget* pane) : QObject(pane), host_(std::move(host)), pane_(pane) {
    column_ = new QWidget(pane);
    column_->setObjectName(QStringLiteral("editorPaneOutlineColumn"));
    column_->setFixedWidth(OutlinePanel::kWidth);
    auto* layout = new QVBoxLayout(column_);
    layout->setContentsMargins(0, 0, 0, 0);
    column_->hide();
    drawer_ = new Scrim([this] { closeDrawer(); }, pane);
    auto* row = new QHBoxLayout(drawer_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    drawer_->hide();
}

OutlinePanel* PaneSidePanel::makePanel(QWidget* parent) {
    OutlinePanel::Inputs in;
    in.entry = host_.note ? host_.note() : nullptr;
    if (in.entry) in.storedFile = host_.storedFile ? host_.storedFile(*in.entry) : in.entry->looseFile();
    in.bodyChars = host_.bodyChars;
    in.onChanged = [this] {
        if (host_.metaChanged) host_.metaChanged();
    };
    if (host_.headings) in.headings = host_.headings();
    in.onHeadingTap = [this](int offset) {
        if (host_.jumpToHeading) host_.jumpToHeading(offset);
        // In the narrow layout the drawer gives the page back.
        if (!wide_) QTimer::singleShot(0, this, [this] { closeDrawer(); });
    };
    in.onClose = [this] {
        QTimer::singleShot(0, this, [this] {
            if (wide_) {
                visible_ = false;
                tab_ = SideBarTab::outline;
                sync();
            } else {
                closeDrawer();
            }
        });
    };
    in.paperColorHex = paper_;
    in.currentOffset = offset_;
    in.initialTab = tab_;
    if (host_.backlinks) std::tie(in.backlinks, in.backlinkCount) = host_.backlinks();
    in.onOpenBacklink = host_.openBacklink;
    in.onToggleLock = host_.toggleLock;
    return new OutlinePanel(std::move(in), parent);
}

void PaneSidePanel::dropPanel() {
    if (!panel_) return;
    panel_->hide();
    panel_->deleteLater();
    panel_ = nullptr;
}

void PaneSidePanel::relayout(bool wide, const QRect& body, const QString& paperColorHex) {
    const bool widened = wide && !wide_;
    wide_ = wide;
    body_ = body;
    paper_ = paperColorHex;
    // Widening the window puts the column in the drawer's place.
    if (widened) drawerOpen_ = false;
    if (!wide && column_->isVisible()) dropPanel();
    sync();
}

void PaneSidePanel::sync() {
    const bool inColumn = wide_ && visible_;
    const bool inDrawer = !wide_ && drawerOpen_;
    QWidget* home = inColumn ? column_ : inDrawer ? drawer_ : nullptr;
    if (!home) {
        dropPanel();
        column_->hide();
        drawer_->hide();
        return;
    }
    if (panel_ && panel_->parentWidget() != home) dropPanel();
    if (!panel_) {
        panel_ = makePanel(home);
        home->layout()->addWidget(panel_);
        if (inDrawer) {
            const int w = std::min(kDrawerWidth, body_.width());
            panel_->setFixedWidth(w);
        }
    }
    panel_->setPaperColorHex(paper_);
    column_->setVisible(inColumn);
    drawer_->setVisible(inDrawer);
    if (inDrawer) {
        drawer_->setGeometry(body_);
        panel_->setFixedWidth(std::min(kDrawerWidth, body_.width()));
        drawer_->raise();
    }
    panel_->show();
}

void PaneSidePanel::toggle() {
    if (wide_) {
        visible_ = !visible_;
        sync();
    } else {
        openDrawer();
    }
}

void PaneSidePanel::openBacklinks() {
    tab_ = SideBarTab::backlinks;
    visible_ = true;
    // A panel on screen turns to it too.
    if (panel_) panel_->setCurrentTab(tab_);
    sync();
}

void PaneSidePanel::openDrawer() {
    if (wide_) return;
    drawerOpen_ = true;
    sync();
    if (panel_) panel_->setFocus();
}

void PaneSidePanel::closeDrawer() {
    if (!drawerOpen_) return;
    drawerOpen_ = false;
    sync();
}

void PaneSidePanel::headingsChanged() {
    if (!panel_) return;
    if (host_.headings) panel_->setHeadings(host_.headings());
    // The outline's refresh also brings the text's new length.
    if (host_.bodyChars) panel_->refreshInfo();
}

void PaneSidePanel::caretMoved(int offset) {
    if (offset == offset_) return;
    offset_ = offset;
    // The active heading follows the caret only while the panel is on screen.
    if (panel_) panel_->setCurrentOffset(offset);
}

void PaneSidePanel::refresh() {
    if (!panel_) return;
    if (host_.backlinks) {
        auto [entries, count] = host_.backlinks();
        panel_->setBacklinks(std::move(entries), count);
    }
    panel_->refreshInfo();
}

void PaneSidePanel::noteChanged() {
    offset_ = 0;
    if (!panel_) return;
    dropPanel();
    sync();
}

}  // namespace skerrow
