#pragma once

// The formatting tools' own configuration beside the editor's: the AI writing launch, and
// the block records and title look-ups the link dialog works with.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow::rich {

// One block of another note as the link dialog's block list shows it.
struct NoteBlockInfo {
    QString id;
    QString preview;
    QString kind;  // "heading", "heading2", "code", "list", "paragraph", ...
    bool operator==(const NoteBlockInfo&) const = default;
};

// What the editor configuration does not carry yet: the AI writing entry of the toolbar.
struct FormattingConfig {
    // An AI chat provider is configured (the toolbar then offers AI writing).
    bool aiChatConfigured = false;
    // Launches an AI writing action on the selection: "continueWriting", "rewrite", "translate",
    // "summarize", "explain" or "customInstruction".
    std::function<void(const QString& action)> onAiWritingAction;
    // The format painter let go of its format (applied once, or cancelled).
    std::function<void()> onFormatPainterDisarmed;
};

// Where the link dialog finds note titles and a note's blocks.
struct LinkSources {
    std::function<QStringList(const QString& query)> queryTitles;
    std::function<QCoro::Task<std::vector<NoteBlockInfo>>(QString title)> fetchBlocks;
};

}  // namespace skerrow::rich
