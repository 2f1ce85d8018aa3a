#pragma once

// The note's links at the end of the rich page (the modern layout): a header row with the
// "Incoming" and "Outgoing" tabs and their counts, and under it, while expanded, the entries of
// the selected direction. The widget is kept by key, so its expansion and tab outlive rebuilds.
// A tapped entry goes to the pane with its note id, title and target block.

#include "core/editor/blocks/note_header_footer.h"
#include "utils/app_api.h"
#include "widgets/common/share_fade.h"
#include "widgets/editor/note_link_rows.h"
#include "widgets/editor_kit/component.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QGraphicsOpacityEffect;

namespace skerrow {

struct NoteFooterInputs {
    QString paperColorHex;
    QString fontColorHex;  // empty: the paper's high-contrast ink
    std::function<void(const BacklinkEntry& entry)> openLink;
    // The footer's height changed (expanded, collapsed, other links): the page lays it out again.
    std::function<void()> heightChanged;
};

// What the footer shows; equal models leave the component alone.
struct SKERROW_APP_API NoteFooterViewModel final : kit::ViewModel {
    QString noteId;
    std::vector<BacklinkEntry> incoming, outgoing;
    QString paperColorHex, inkColorHex;
    bool sameAs(const NoteFooterViewModel& other) const;
};

class SKERROW_APP_API NoteFooterWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kFadeMs = 200;

    explicit NoteFooterWidget(QWidget* parent = nullptr);
    void setInputs(std::shared_ptr<const NoteFooterInputs> inputs);
    void setLinks(const std::vector<BacklinkEntry>& incoming, const std::vector<BacklinkEntry>& outgoing);
    bool isEmpty() const { return incoming_.empty() && outgoing_.empty(); }

    bool expanded() const { return expanded_; }
    LinkDirection direction() const { return direction_; }
    // A tab selects its direction and expands (never collapses); the rest of the header toggles.
    void selectTab(LinkDirection direction);
    void toggle();
    QToolButton* tab(LinkDirection direction) const;
    QToolButton* chevron() const { return chevron_; }
    QWidget* list() const { return list_; }
    // The list's shown share, 0 (collapsed) to 1; moves over kFadeMs while the footer is seen.
    double shown() const { return fade_->value(); }
    bool fading() const { return fade_->running(); }
    // The entry colours: the ink text or the paper's high-contrast ink, and the subtle ink.
    static LinkRowColors colorsFor(const QString& paperHex, const QString& inkHex);

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void rebuildList();
    void retranslate();
    void restyle();
    void startFade();
    void applyShown();
    bool seen() const;
    void resized();

    std::shared_ptr<const NoteFooterInputs> in_;
    std::vector<BacklinkEntry> incoming_, outgoing_;
    bool expanded_ = false;
    LinkDirection direction_ = LinkDirection::incoming;
    QVBoxLayout* layout_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* linkIcon_ = nullptr;
    QToolButton* incomingTab_ = nullptr;
    QToolButton* outgoingTab_ = nullptr;
    QToolButton* chevron_ = nullptr;
    QWidget* list_ = nullptr;
    QGraphicsOpacityEffect* listFade_ = nullptr;
    std::unique_ptr<ShareFade> fade_;
    bool built_ = false;
};

class SKERROW_APP_API NoteFooterComponentBuilder : public kit::ComponentBuilder {
public:
    explicit NoteFooterComponentBuilder(NoteFooterInputs inputs);
    void setInputs(NoteFooterInputs inputs);

    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) override;
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext& context, kit::ViewModel& vm) override;

    NoteFooterWidget* widget() const { return widget_; }

private:
    std::shared_ptr<const NoteFooterInputs> in_;
    QPointer<NoteFooterWidget> widget_;
};

}  // namespace skerrow
