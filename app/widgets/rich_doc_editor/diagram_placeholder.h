#pragma once

// A diagram block's card: the picture the render service answers (its PNG; Mermaid's SVG is
// never drawn here, it loses markers and labels), or the source with the diagnostics when
// nothing renders. Its accessible name says which: a rendered diagram of a kind and size, or
// the source with its error.

#include "utils/app_api.h"
#include "core/diagram/diagram_render_result.h"
#include "widgets/blocks/diagram/diagram_picture_names.h"
#include "widgets/rich_doc_editor/placeholder_blocks.h"

#include <QImage>

namespace skerrow::rich {

class SKERROW_APP_API DiagramPlaceholderCard : public PlaceholderCard {
    Q_OBJECT

public:
    DiagramPlaceholderCard(PlaceholderContent content, const kit::Node& node, NoteBlockEnvironmentPtr env,
                           QWidget* parent = nullptr);
    ~DiagramPlaceholderCard() override;

    bool showsPicture() const { return !picture_.isNull(); }
    bool isRendering() const { return rendering_; }
    QSizeF pictureSize() const { return pictureSize_; }  // logical pixels
    int heightForWidth(int width) const override;
    // Shows an answer (the service's, or one remembered).
    void showResult(const diagram::DiagramRenderResult& result);

signals:
    void answered();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF pictureRect(int width) const;

    PlaceholderContent base_;
    QString nodeId_;
    QString code_;
    QString language_;
    QString kind_;
    NoteBlockEnvironmentPtr env_;
    QImage picture_;
    QSizeF pictureSize_;
    bool rendering_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::rich
