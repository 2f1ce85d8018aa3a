#pragma once

// The AI parts of the sticker panel: the dialog that asks the image service for 4, 7 or 10
// stickers (closing it cancels a running request), and the "AI Pick" row of four suggested
// built-in decorations with their reasons.

#include "core/ai/decoration/decoration_suggester.h"
#include "core/ai/decoration/image_sticker_generator.h"
#include "utils/app_api.h"

#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QHBoxLayout;

namespace skerrow {

enum class NoteKind : unsigned char;

// The result the dialog closed with, or none.
SKERROW_APP_API QCoro::Task<std::optional<ImageStickerResult>> showAiStickerDialog(QWidget* parent, QString paperHex,
                                                                                   ImageStickerGenerator& generator);

struct StickerNoteInfo {
    QString title;
    QString content;
    NoteKind kind;
    bool mayUseAi = true;  // false for a note kept from AI: the local score answers
};

class SKERROW_APP_API AiSuggestionRow : public QWidget {
    Q_OBJECT
public:
    enum class Status { idle, loading, results, error };
    AiSuggestionRow(DecorationSuggester& suggester, StickerNoteInfo note, QString paperHex,
                    std::function<void(StickerSpec)> onPicked, QWidget* parent = nullptr);
    Status status() const { return status_; }
    void run();
    void dismiss();

signals:
    void statusChanged();

private:
    friend struct AiRowSteps;
    void build();

    DecorationSuggester& suggester_;
    StickerNoteInfo note_;
    QString paperHex_;
    std::function<void(StickerSpec)> onPicked_;
    Status status_ = Status::idle;
    QList<DecorationSuggestion> suggestions_;
    QHBoxLayout* row_;
    int generation_ = 0;
};

}  // namespace skerrow
