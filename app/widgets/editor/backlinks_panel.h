#pragma once

// The classic layout's links strip under the editor: a header with the incoming and outgoing
// tabs and their counts (the outgoing one marked when a target note is missing) and an arrow
// that folds the body; the body, cross-faded over 250 ms, lists the selected direction's rows
// (incoming rows with the text around their link). Nothing shows while both lists are empty.

#include "core/editor/blocks/note_header_footer.h"
#include "utils/app_api.h"
#include "widgets/common/share_fade.h"
#include "widgets/editor/note_link_rows.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

class SKERROW_APP_API BacklinksPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 250;

    explicit BacklinksPanel(std::function<void(const BacklinkEntry&)> open, QWidget* parent = nullptr);

    void setLinks(std::vector<BacklinkEntry> incoming, std::vector<BacklinkEntry> outgoing);
    // The current note's title, highlighted in the incoming rows' context.
    void setTitle(const QString& title);
    void setPaperColorHex(const QString& hex);
    // The classic layout shows it (while it has links); the modern one draws the footer instead.
    void setShown(bool shown);

    const std::vector<BacklinkEntry>& incoming() const { return incoming_; }
    const std::vector<BacklinkEntry>& outgoing() const { return outgoing_; }
    bool isEmpty() const { return incoming_.empty() && outgoing_.empty(); }
    bool isExpanded() const { return expanded_; }
    LinkDirection direction() const { return direction_; }
    void selectDirection(LinkDirection direction);  // expands a folded body
    void toggleExpanded();
    QToolButton* tabButton(LinkDirection direction) const;
    QToolButton* arrowButton() const { return arrow_; }
    double bodyOpacity() const { return fade_->value(); }
    // "3 backlinks" / "3 个反向链接".
    static QString countText(int count);

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void rebuildHeader();
    void startFade();
    void applyShown();
    bool seen() const;
    QColor ink() const;

    std::function<void(const BacklinkEntry&)> open_;
    std::vector<BacklinkEntry> incoming_, outgoing_;
    QString title_;
    QString paperHex_;
    bool shown_flag_ = true;
    bool expanded_ = true;
    LinkDirection direction_ = LinkDirection::incoming;
    QToolButton* in_ = nullptr;
    QToolButton* out_ = nullptr;
    QToolButton* arrow_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    QGraphicsOpacityEffect* fadeEffect_ = nullptr;
    std::unique_ptr<ShareFade> fade_;
};

}  // namespace skerrow
