#pragma once

// The note's header inside the rich page (the modern layout): the title, the fields its style
// shows (subtitle, author line, abstract), and a metadata row with the creation date, kind,
// tags, pin, hidden and lock switches and the count of incoming links. It draws the header node
// the pane hands the editor; every change goes back through the inputs, and the pane answers
// with a new node. One widget lives per editor (kept by key across rebuilds), so a title being
// typed survives a rebuild of the block.

#include "core/editor/blocks/note_header_footer.h"
#include "utils/app_api.h"
#include "widgets/editor_kit/component.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

struct NoteHeaderInputs {
    QString paperColorHex;
    std::optional<QString> fontFamily;  // none: the platform default
    double topMargin = 0;
    double fontSize = 16;
    // Only an owner that renames notes gets an editable title.
    bool titleEditable = true;
    std::function<void(const QString& title)> titleChanged;
    std::function<void(QWidget* anchor)> editTags;
    std::function<void(QWidget* anchor)> pickDate;
    std::function<void()> togglePin, toggleHidden, toggleLock;
    std::function<void()> openIncomingLinks;
    std::function<void(const QString&)> subtitleChanged, authorLineChanged, abstractChanged;
    // A header field took the focus: the body's caret hides meanwhile.
    std::function<void()> fieldFocused;
    // Enter, Escape or Down in the title: the caret goes to the body.
    std::function<void()> leaveIntoBody;
};

class SKERROW_APP_API NoteHeaderWidget : public QWidget {
    Q_OBJECT
public:
    explicit NoteHeaderWidget(QWidget* parent = nullptr);

    void setInputs(std::shared_ptr<const NoteHeaderInputs> inputs);
    void setFields(const NoteHeaderFields& fields);

    QLineEdit* titleField() const { return title_; }
    QLineEdit* subtitleField() const { return subtitle_; }
    QLineEdit* authorField() const { return author_; }
    QPlainTextEdit* abstractField() const { return abstract_; }
    QToolButton* dateButton() const { return date_; }
    QToolButton* tagsButton() const { return tags_; }
    QToolButton* pinButton() const { return pin_; }
    QToolButton* hiddenButton() const { return hidden_; }
    QToolButton* lockButton() const { return lock_; }
    QToolButton* backlinksButton() const { return backlinks_; }
    QLabel* kindLabel() const { return kind_; }
    // The focused text field of the header, or none.
    QWidget* activeField() const;
    void focusTitleAtEnd();
    // Commits the title as typed (Enter, leaving the field).
    void commitTitle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLook();
    void commitField(QLineEdit* field, const std::optional<QString>& old, const std::function<void(const QString&)>& out);

    std::shared_ptr<const NoteHeaderInputs> in_;
    NoteHeaderFields fields_;
    bool fieldsSet_ = false;
    QVBoxLayout* layout_ = nullptr;
    QWidget* top_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLineEdit* subtitle_ = nullptr;
    QLineEdit* author_ = nullptr;
    QPlainTextEdit* abstract_ = nullptr;
    QToolButton* date_ = nullptr;
    QLabel* kind_ = nullptr;
    QToolButton* tags_ = nullptr;
    QToolButton* pin_ = nullptr;
    QToolButton* hidden_ = nullptr;
    QToolButton* lock_ = nullptr;
    QToolButton* backlinks_ = nullptr;
};

// The builder of the header block (the node with the header's fixed id).
class SKERROW_APP_API NoteHeaderComponentBuilder : public kit::ComponentBuilder {
public:
    explicit NoteHeaderComponentBuilder(NoteHeaderInputs inputs);

    // New inputs reach the widget at once; the builder itself stays (no rebuild of the page).
    void setInputs(NoteHeaderInputs inputs);
    const NoteHeaderInputs& inputs() const { return *in_; }

    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) override;
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext& context, kit::ViewModel& vm) override;

    // The header widget last built, or none.
    NoteHeaderWidget* widget() const { return widget_; }
    void focusTitleAtEnd();
    // The focused header field (title, subtitle, author line or abstract), or none.
    QWidget* getActiveFieldController() const;

private:
    std::shared_ptr<const NoteHeaderInputs> in_;
    QPointer<NoteHeaderWidget> widget_;
};

}  // namespace skerrow
