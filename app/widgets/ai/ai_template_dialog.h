#pragma once

// The AI template dialog: the user describes a note template, the configured AI writes it as
// Markdown (streamed into an editable preview), and the result is inserted into the note or,
// when the host allows it, becomes a new note. Only the description is sent, never the note.
// Closing or a new generation cancels the running answer.

#include "core/ai/ai_service.h"
#include "utils/app_api.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace skerrow {

class SKERROW_APP_API AiTemplateDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMaxDescriptionChars = 2000;

    // What sends a request and hands back its answer's stream (raising as the AI service does).
    using StartStream = std::function<std::shared_ptr<AiTextStream>(AiRequest)>;

    // onNewNote empty: no "Create as New Note" button.
    AiTemplateDialog(QColor ink, QColor surface, StartStream startStream, std::function<void(const QString&)> onNewNote,
                     QWidget* parent = nullptr);
    ~AiTemplateDialog() override;

    // The request a description sends.
    static AiRequest buildRequest(const QString& description);
    // The text to insert: trimmed, and the content alone when the whole text is one fenced block.
    static QString unwrapFence(const QString& text);

    // The Markdown chosen with "Insert" (empty until then).
    const QString& result() const { return result_; }
    // "idle", "streaming", "done" or "failed: <message>".
    const QString& status() const { return status_; }
    QPlainTextEdit* descriptionField() const { return description_; }
    QPlainTextEdit* previewField() const { return preview_; }
    QPushButton* generateButton() const { return generate_; }
    QPushButton* insertButton() const { return insert_; }
    QPushButton* newNoteButton() const { return newNote_; }
    QPushButton* cancelButton() const { return cancel_; }

    void generate();

signals:
    void statusChanged(const QString& status);

protected:
    void done(int result) override;

private:
    void setStatus(const QString& status);
    void stopStream();

    std::function<void(const QString&)> onNewNote_;
    StartStream startStream_;
    std::shared_ptr<AiTextStream> stream_;
    QString result_;
    QString status_ = QStringLiteral("idle");
    QPlainTextEdit* description_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
    QLabel* state_ = nullptr;
    QPushButton* generate_ = nullptr;
    QPushButton* insert_ = nullptr;
    QPushButton* newNote_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace skerrow
