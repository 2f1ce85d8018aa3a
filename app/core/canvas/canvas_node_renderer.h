#pragma once

// One renderer per node type, in a process-wide registry with a fallback for
// unknown types. A renderer knows its type's default and minimum size and
// paints one node into the node's on-screen box.

#include "core/canvas/canvas_context.h"
#include "models/canvas_data.h"

#include <QHash>
#include <QPainter>
#include <QSizeF>
#include <QUrl>
#include <memory>

namespace skerrow {

class CanvasNodeRenderer {
public:
    virtual ~CanvasNodeRenderer() = default;
    virtual QSizeF defaultSize() const { return {200, 120}; }
    virtual QSizeF minSize() const { return {60, 40}; }
    // Paints node into rect (screen coordinates: position x zoom + pan, size x zoom).
    virtual void paint(QPainter& painter, const CanvasNode& node, const QRectF& rect, const CanvasContext& context) const = 0;
};

class CanvasNodeRendererRegistry {
public:
    static CanvasNodeRendererRegistry& instance();
    // The registered renderer, else the fallback for unknown types.
    const CanvasNodeRenderer& get(const QString& type) const;
    bool hasRenderer(const QString& type) const { return renderers_.contains(type); }
    void registerRenderer(const QString& type, std::shared_ptr<const CanvasNodeRenderer> renderer);

private:
    CanvasNodeRendererRegistry();
    QHash<QString, std::shared_ptr<const CanvasNodeRenderer>> renderers_;
    std::shared_ptr<const CanvasNodeRenderer> fallback_;
};

// Registers the text, note, group, image and web renderers unless "text" has one already, and
// hands back the registry that holds them.
const CanvasNodeRendererRegistry& registerBuiltInCanvasRenderers();

// Layout decisions of the cards at a given on-screen size, used by the painters.
struct NoteCardLayout {
    double verticalPadding;
    double titleSize;
    double titleLineHeight;
    bool showIcon;
    bool showPreview;
    bool showHint;
};
NoteCardLayout noteCardLayout(double height, bool expanded, bool hasPreviewText);

struct WebCardLayout {
    bool compact;
    double thumbnailHeight;  // 0 without the band
    bool footer;
    int titleLines;
    bool description;
};
WebCardLayout webCardLayout(double width, double height, double fontSize, bool hasThumbnail, bool hasDescription);

// The note card's title: target title, else target id, else "Untitled".
QString noteCardTitle(const CanvasNode& node);
// The web card's title, description and site line.
QString webCardTitle(const CanvasNode& node);
QString webCardSite(const CanvasNode& node);
// The web card's address when its open button may hand it to the browser: http or https only.
std::optional<QUrl> webCardOpenableUrl(const CanvasNode& node);
// What a card whose stored text was cut at reading says of it (shown on the card and to
// assistive tools), or nothing for a card shown whole.
QString cardTextCutNote(const CanvasNode& node);
// Whether an image node shows a picture (no or an "image/" media type) rather than a file card.
bool isImageNode(const CanvasNode& node);

}  // namespace skerrow
