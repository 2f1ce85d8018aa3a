#pragma once

// The quick tag popover: a card over the window (above a transparent click layer) in which the
// user sets the tags of one note. From the top: "TAGS" and the tag centre button, the selected
// tags as chips (removable, reordered by dragging, a tag's parents ticked in a second card), a
// search field, every tag filtered by it with a create row, the smart suggestions, and
// Cancel / Done. The selection reaches the caller only on Done; tags created or accepted here
// enter the vault at once and stay whatever way the card closes. One per window.

#include "core/tags/recommendation/tag_recommendation.h"
#include "core/tags/tag_input_logic.h"
#include "utils/app_api.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QFrame;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

class TagServiceV2;
class FlowLayout;

class SKERROW_APP_API TagQuickPopover : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QStringList current;  // the note's tags, in order
        QString noteBody;
        QString noteId;
        QString noteTitle;
        QString paperColorHex;
        // The open vault's tag service, asked at each use; none once the vault closed.
        std::function<TagServiceV2*()> tags;
        // The one recommendation request of this card; none: no suggestions section.
        std::function<QCoro::Task<QList<TagRecommendation>>()> recommend;
        std::function<void(const QStringList& tags)> apply;
        // None: no tag centre button.
        std::function<void()> openTagCentre;
        // Placed at this window point as if the anchor were an empty box there.
        std::optional<QPoint> anchorOffset;
    };

    // Replaces the window's open card (without applying it) and opens one for the anchor;
    // none when the anchor has no box on screen.
    static TagQuickPopover* show(QWidget* anchor, QWidget* host, Inputs inputs);
    // Removes the window's open card, applying nothing.
    static void hide(QWidget* window);
    static TagQuickPopover* current(QWidget* window);

    ~TagQuickPopover() override;

    // ---- what the card holds (tests and the walk) ----
    QLineEdit* searchField() const { return search_; }
    QFrame* card() const { return card_; }
    // The candidate rows in order (the create row is not among them).
    std::vector<QAbstractButton*> rows() const;
    QAbstractButton* createRow() const { return createRow_; }
    QStringList selected() const { return selected_; }
    QStringList allTags() const { return allTags_; }
    const QList<TagRecommendation>& suggestions() const { return suggestions_; }
    bool suggestionsLoading() const { return loading_; }
    std::vector<QAbstractButton*> suggestionChips() const;
    // The selected tags' chips in order.
    std::vector<QWidget*> chips() const;
    QToolButton* tagCentreButton() const { return centre_; }
    QAbstractButton* doneButton() const { return done_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QWidget* grip() const { return grip_; }
    const taginput::PopoverPlacement& placement() const { return placement_; }
    bool isClosing() const { return closing_; }

    // ---- the card's steps ----
    void applyTags();
    void closeAndDispose();
    void toggle(const QString& tagId);
    void removeSelected(const QString& tagId);
    void reorder(int from, int to);
    void openParentPicker(const QString& tagId, QWidget* anchor);
    void setCompactExpanded(bool expanded);
    void setSuggestionsExpanded(bool expanded);
    void resizeBy(int dx, int dy);
    // Creates (or restores, or reuses) the tag and selects it.
    static QCoro::Task<void> createTag(QPointer<TagQuickPopover> self, QString text);
    static QCoro::Task<void> acceptSuggestion(QPointer<TagQuickPopover> self, TagRecommendation r);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    TagQuickPopover(Inputs inputs, QWidget* window);
    void buildCard();
    void retranslate();
    void rebuild();
    void rebuildChips();
    void rebuildList();
    void rebuildSuggestions();
    void relayout();
    void select(const QString& id);
    void showMessage(const QString& text);
    static QCoro::Task<void> fetchSuggestions(QPointer<TagQuickPopover> self);
    TagServiceV2* service() const;

    Inputs in_;
    QPointer<QWidget> restoreFocus_;
    QColor paper_;
    QColor ink_;
    bool dark_ = false;
    QPoint anchorPos_;
    taginput::PopoverPlacement placement_;
    int width_ = 360;
    std::optional<int> heightOverride_;
    QHash<QString, QString> index_;  // lower-cased canonical id → canonical id
    QStringList allTags_;
    QStringList selected_;
    QList<TagRecommendation> suggestions_;
    bool loading_ = false;
    bool requested_ = false;
    bool closing_ = false;
    bool compactExpanded_ = false;
    bool suggestionsExpanded_ = false;

    QFrame* card_ = nullptr;
    QToolButton* centre_ = nullptr;
    QWidget* chipsHolder_ = nullptr;
    FlowLayout* chipsFlow_ = nullptr;
    QLineEdit* search_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QAbstractButton* createRow_ = nullptr;
    QWidget* suggestHolder_ = nullptr;
    QVBoxLayout* suggestLayout_ = nullptr;
    QLabel* message_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    QAbstractButton* done_ = nullptr;
    QWidget* grip_ = nullptr;
    QPointer<QWidget> picker_;
};

// The parent picker: a small card over the window listing the tags that may become parents of
// one tag; each tick changes the vault's tags at once. A click outside or Escape closes it.
class SKERROW_APP_API TagParentPicker : public QWidget {
    Q_OBJECT
public:
    TagParentPicker(QString tagId, QPoint anchor, QColor paper, QColor ink, std::function<TagServiceV2*()> tags,
                    QWidget* window);
    QStringList candidates() const { return candidates_; }
    QStringList selectedParents() const { return selected_; }
    std::vector<QAbstractButton*> boxes() const;
    // Adds or removes id as a manual parent; a cycle is refused with a message.
    void toggleParent(const QString& id);
    QString message() const;

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void rebuild();
    void dismiss();

    QString tagId_;
    QPoint anchor_;
    QColor paper_;
    QColor ink_;
    std::function<TagServiceV2*()> tags_;
    QStringList candidates_;
    QStringList selected_;
    QFrame* card_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* message_ = nullptr;
    quint64 messageTimer_ = 0;
};

}  // namespace skerrow
