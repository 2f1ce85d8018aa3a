#pragma once

// Attachment cards and image captions: paragraphs that stay editable text of the kit,
// drawn as a card with the file's icon, its name, its size and an open button, or as a
// smaller italic line in a softer ink under an image.

#include "utils/app_api.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

namespace skerrow::rich {

// "1023 B", "1.5 KB", "1.00 MB", "1.00 GB"; nothing for a negative or missing size.
SKERROW_APP_API QString formatAttachmentSize(std::optional<qint64> bytes);

// What a card shows of an asset paragraph's metadata.
struct SKERROW_APP_API AssetCardData {
    QString resourceId;   // empty: the card cannot be opened
    QString displayName;  // "display_name", else the paragraph's text
    QString mime;         // trimmed; empty: none
    std::optional<qint64> sizeBytes;  // "size_bytes", else "size"; whole and not negative
    static AssetCardData read(const kit::Node& node);
};

class SKERROW_APP_API AssetCardComponent : public kit::TextComponent {
public:
    AssetCardComponent(const kit::TextViewModel& vm, AssetCardData data, NoteBlockEnvironmentPtr env, double margin,
                       QRectF columnInset);
    void paint(QPainter& painter, const kit::PaintContext& context) const override;
    bool handlePress(const QPointF& local) override;
    QRectF cardRect() const;
    QRectF iconRect() const;
    QRectF openRect() const;  // empty when the card cannot be opened
    const AssetCardData& data() const { return data_; }

private:
    void open() const;

    AssetCardData data_;
    NoteBlockEnvironmentPtr env_;
    double margin_;
    QRectF inset_;  // the text column: left and right padding of the block
    QString sizeText_;
};

class SKERROW_APP_API AssetBlockComponentBuilder : public kit::ComponentBuilder {
public:
    explicit AssetBlockComponentBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext&, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
};

// The caption's ink: the readable ink of the paper at 65 %.
SKERROW_APP_API QColor captionInk(const QColor& paper);

class SKERROW_APP_API ImageCaptionComponentBuilder : public kit::ComponentBuilder {
public:
    explicit ImageCaptionComponentBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext&, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
};

}  // namespace skerrow::rich
