#pragma once

// The AI template dialog, a panel over the window (see showAiTemplateDialog): a grid of the
// built-in templates moved through by arrows and chosen by Enter, a topic field, the document
// streamed into an editable preview, then Insert, Copy, New Note (when the host gives one) or
// Back. Only the topic is sent, never the note. A generation that fails before its first piece
// shows its failure in red above the grid with Retry. Closing cancels the running job.

#include "core/ai/pipeline/ai_streamed_job.h"
#include "core/ai/templates/ai_template_catalogue.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QFrame>
#include <QPointer>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace skerrow {

class ModalOverlay;

class SKERROW_APP_API AiTemplateDialog : public QFrame {
    Q_OBJECT

public:
    static constexpr int kColumns = 3;
    static constexpr int kMaxWidth = 600;
    static constexpr int kMaxHeight = 520;
    static constexpr qint64 kCopiedMs = 1000;

    // Starts a template's job (raising as AiTemplateService::generate does); cancels a job by id.
    using Generate = std::function<AiJobHandle(bool chinese, const QString& templateId, const QString& topic)>;
    using Cancel = std::function<void(const QString& jobId)>;

    enum class Stage { choosing, generating, result };

    // onNewNote empty: no "New Note with Content" button.
    AiTemplateDialog(QColor ink, QColor surface, Generate generate, Cancel cancel,
                     std::function<void(const QString&)> onNewNote, QWidget* parent = nullptr);
    ~AiTemplateDialog() override;

    // The text to insert: trimmed, and the content alone when the whole text is one fenced block.
    static QString unwrapFence(const QString& text);
    // 0xFF6366F1 on a light surface, 0xFF818CF8 on a dark one.
    static QColor accentFor(const QColor& surface);

    Stage stage() const { return stage_; }
    std::optional<AiTemplate> selectedTemplate() const;
    // The failure shown in red (empty without one).
    QString errorText() const;
    const QString& jobId() const { return jobId_; }

    void selectTemplate(int index);
    void generate();
    void back();
    void copy();
    void insert();
    void newNote();
    // Closes the overlay holding the dialog (or hides it), with no result.
    void close();

    QList<QToolButton*> cards() const { return cards_; }
    QLineEdit* topicField() const { return topic_; }
    QPushButton* generateButton() const { return generate_; }
    QPlainTextEdit* preview() const { return preview_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* newNoteButton() const { return newNote_; }
    QPushButton* insertButton() const { return insert_; }
    QLabel* copiedLabel() const { return copied_; }

signals:
    // Insert: exactly the preview's text.
    void inserted(const QString& text);
    void stageChanged(AiTemplateDialog::Stage stage);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setStage(Stage stage);
    void setError(const QString& message);
    void refreshControls();
    void moveCard(int from, int dx, int dy);
    void stopListening();
    void cancelJob();

    Generate generate_fn_;
    Cancel cancel_fn_;
    std::function<void(const QString&)> onNewNote_;
    bool chinese_ = false;
    QColor ink_, surface_, accent_;
    Stage stage_ = Stage::choosing;
    int selected_ = -1;
    QString result_;
    QString jobId_;
    std::shared_ptr<AiTextStream> stream_;
    QMetaObject::Connection piece_, finished_, failed_;
    Timer copiedTimer_;

    QList<QToolButton*> cards_;
    QStackedWidget* body_ = nullptr;
    QStackedWidget* bottom_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* errorRow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
    QLineEdit* topic_ = nullptr;
    QPushButton* generate_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* newNote_ = nullptr;
    QPushButton* insert_ = nullptr;
    QLabel* copied_ = nullptr;
    QToolButton* close_ = nullptr;
};

// Shows the dialog over host's window (it becomes the overlay's panel) and returns the overlay.
SKERROW_APP_API ModalOverlay* showAiTemplateDialog(QWidget* host, AiTemplateDialog* dialog);

}  // namespace skerrow
