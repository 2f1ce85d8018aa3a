#pragma once

// The editor pane of one note, in its plain-text form until the rich editor
// exists: every text block of the note's document is one line. An edited line
// keeps its block (id, type and attributes; its inline formatting is dropped),
// unchanged lines keep their blocks whole, new lines become paragraphs. A
// document holding anything that is not one line of text (tables, images, code
// with several lines) opens read-only, so nothing the pane cannot show is ever
// written back. Saves go through the note service (debounced primary-document
// writes); all state here belongs to this pane alone.

#include "utils/app_api.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QPlainTextEdit;

namespace skerrow {

class NoteEntry;

class SKERROW_APP_API EditorPane : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        // Called with the Markdown form (front matter and body) when a note that is not a
        // vault note is saved; vault notes save through the note service.
        std::function<void(const QString& markdown)> onMarkdownSave;
        // Called on every change of the content.
        std::function<void()> onChanged;
    };

    EditorPane(std::shared_ptr<NoteEntry> note, Inputs inputs, QWidget* parent = nullptr);
    ~EditorPane() override;

    // Reads the note's document through the note service and shows it.
    QCoro::Task<void> load();
    bool isLoaded() const { return loaded_; }
    bool isReadOnly() const;
    QString text() const;
    QPlainTextEdit* textEdit() const { return edit_; }
    const NoteEntry& note() const { return *note_; }
    void setFocusMode(bool on);
    // The note was renamed elsewhere (the list): the pane shows and saves the new title.
    void setTitle(const QString& title);

    // Hands the newest content to the note service and asks it to write the note's
    // pending save now; returns without waiting.
    void flushSaveChain();
    // The same, then waits for the write, at most timeoutMs of clock time: true when the
    // content is on disk (or nothing needed writing).
    QCoro::Task<bool> flushAndWait(qint64 timeoutMs);

    // Puts a history snapshot's content in the pane and writes it like an edit, waiting for the
    // write (at most kRestoreLimitMs). Fails, changing nothing, when the pane cannot take it.
    static constexpr qint64 kRestoreLimitMs = 5000;
    QCoro::Task<void> restoreContent(json::Object content);

    // The document map for a text (one block per line), from the pane's current blocks.
    static json::Object documentFor(const QStringList& lines, const json::Object& previous);
    // The lines of a document map; nothing when it holds a block that is not one line of text.
    static std::optional<QStringList> linesOf(const json::Object& docMap);

signals:
    void changed();

private:
    bool isVaultNote() const;
    void onTextChanged();
    void recordSave();
    void showReadOnly(const QString& reason);
    void showTitle();

    std::shared_ptr<NoteEntry> note_;
    Inputs inputs_;
    QLabel* title_;
    QLabel* banner_;
    QPlainTextEdit* edit_;
    json::Object docMap_;  // the last document handed to the note service (or loaded)
    bool loaded_ = false;
    bool readOnly_ = false;
    bool applying_ = false;  // setting text programmatically
    bool dirty_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
