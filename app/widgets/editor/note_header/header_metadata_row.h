#pragma once

// The note header's metadata row: the fold toggle, then what fades (the kind, the tags as
// chips with their dots and a "+N" chip, the count of linking notes, and the actions for the
// note's lock, creation date, pin and hidden flag). Set flags stay as indicators while the row
// shows; the others appear while the pointer is over the actions. In a narrow window the
// actions are one "More" button opening a sheet. It stores nothing: every tap goes out through
// its callbacks.

#include "models/note_model.h"
#include "utils/app_api.h"
#include "widgets/common/modal_overlay.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace skerrow {

class FlowLayout;


struct HeaderMetaState {
    NoteKind kind = NoteKind::note;
    QStringList tags;
    int backlinkCount = 0;
    std::optional<qint64> createdMs;  // none: not known
    bool pinned = false;
    bool hidden = false;
    std::optional<bool> hasNotePassword;  // none: the note cannot have one
    bool metaPinned = true;
    bool shown = true;  // pinned, or the pointer over the header
    bool headerHovered = false;  // the pointer over the header: the date is drawn
    bool narrow = false;
    bool compact = false;  // the newspaper's list
    bool centred = false;  // the academic row: kind and tags only
    bool actionsOnly = false;  // beside the academic title: the link count and the actions
    QColor subtle = Qt::gray;
    bool dark = false;
};

struct HeaderMetaActions {
    std::function<void(QWidget* anchor)> editTags, pickDate, showKindMenu;
    std::function<void()> togglePin, toggleHidden, toggleLock, openLinks, toggleMetaPinned;
    // The dot colour of a tag (its style's), or an invalid colour when there is none.
    std::function<QColor(const QString& tag)> tagColor;
    // The actions' hover changed: the header shows or hides what follows it.
    std::function<void()> hoverChanged;
};

class SKERROW_APP_API HeaderMetadataRow final : public QWidget {
    Q_OBJECT
public:
    explicit HeaderMetadataRow(QWidget* parent = nullptr);

    void setActions(HeaderMetaActions actions) { actions_ = std::move(actions); }
    void setState(const HeaderMetaState& state);
    const HeaderMetaState& state() const { return state_; }
    void retranslate();
    // The tags' styles changed: the dots are drawn again.
    void refreshTagColours();

    bool actionsHovered() const { return actionsHovered_; }
    bool tagsExpanded() const { return tagsExpanded_; }
    // "MM/dd/yyyy" in local time.
    static QString dateText(qint64 ms);

    QToolButton* foldToggle() const { return fold_; }
    QWidget* body() const { return body_; }
    QToolButton* kindButton() const { return kind_; }
    const std::vector<QToolButton*>& tagChips() const { return chips_; }
    QToolButton* tagOverflow() const { return overflow_; }
    QToolButton* emptyTags() const { return emptyTags_; }
    QToolButton* backlinksButton() const { return backlinks_; }
    QWidget* actionsArea() const { return actionsArea_; }
    QToolButton* lockButton() const { return lock_; }
    QToolButton* dateButton() const { return date_; }
    QToolButton* pinButton() const { return pin_; }
    QToolButton* hiddenButton() const { return hidden_; }
    QToolButton* moreButton() const { return more_; }
    // The narrow sheet while open.
    ModalOverlay* sheet() const { return sheet_; }
    void showNarrowSheet();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildTags();
    void applyActions();
    // The pointer or the keyboard is on the actions: the flags not set are drawn too.
    bool actionsRevealed() const;
    QToolButton* chip(const QString& tag, bool upper);

    HeaderMetaState state_;
    HeaderMetaActions actions_;
    bool actionsHovered_ = false;
    bool tagsExpanded_ = false;
    QToolButton* fold_ = nullptr;
    QWidget* body_ = nullptr;
    QToolButton* kind_ = nullptr;
    QWidget* tagsBox_ = nullptr;
    FlowLayout* tagsFlow_ = nullptr;
    std::vector<QToolButton*> chips_;
    QToolButton* overflow_ = nullptr;
    QToolButton* emptyTags_ = nullptr;
    QToolButton* backlinks_ = nullptr;
    QWidget* actionsArea_ = nullptr;
    QToolButton* lock_ = nullptr;
    QToolButton* date_ = nullptr;
    QToolButton* pin_ = nullptr;
    QToolButton* hidden_ = nullptr;
    QToolButton* more_ = nullptr;
    QPointer<ModalOverlay> sheet_;
};

}  // namespace skerrow
