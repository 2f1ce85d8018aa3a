#pragma once

// The note's links under the rich page: the notes that link here and the notes this note
// links to, one button each (a missing note is shown by its id, struck through, and opens
// nothing), and the count of incoming links for the pane's header. Empty lists hide it.
// The classic layout's strip; the modern layout draws the same rows in the page's footer.

#include "core/editor/blocks/note_header_footer.h"
#include "utils/app_api.h"

#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace skerrow {

class SKERROW_APP_API PaneLinksStrip : public QWidget {
    Q_OBJECT
public:
    explicit PaneLinksStrip(std::function<void(const BacklinkEntry&)> open, QWidget* parent = nullptr);

    void setLinks(std::vector<BacklinkEntry> incoming, std::vector<BacklinkEntry> outgoing);
    void setInk(const QColor& ink);
    // The classic layout shows the strip (while it has links); the modern one draws the links
    // in the page's footer instead.
    void setShown(bool shown);
    const std::vector<BacklinkEntry>& incoming() const { return incoming_; }
    const std::vector<BacklinkEntry>& outgoing() const { return outgoing_; }
    bool isEmpty() const { return incoming_.empty() && outgoing_.empty(); }
    // "3 backlinks" / "3 个反向链接".
    static QString countText(int count);

protected:
    // A language change retranslates the texts in place.
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    std::function<void(const BacklinkEntry&)> open_;
    std::vector<BacklinkEntry> incoming_, outgoing_;
    QColor ink_ = QColor(0x55, 0x55, 0x55);
    bool shown_ = true;
    QVBoxLayout* layout_;
    QWidget* body_ = nullptr;
};

}  // namespace skerrow
