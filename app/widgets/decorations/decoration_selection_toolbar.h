#pragma once

// The toolbar of one selected decoration, floating above its box in the host widget: edit,
// colour, opacity, optional anchoring, forward and backward (with Shift: to the front and to
// the back) and delete, with the stamp and polaroid editors the edit button opens. It only
// reports through its callbacks; the owner stores and hands new inputs back.

#include "core/decoration/decoration.h"
#include "utils/app_api.h"
#include "widgets/decorations/decoration_color_swatch_panel.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

class QSlider;
class QToolButton;

namespace skerrow {

struct DecorationStampEdit {
    std::optional<QString> font, textPos, shape, text;
};

struct DecorationPolaroidEdit {
    std::optional<QString> caption, filter;
    std::optional<bool> framed;
};

class DecorationPanelCard;
class StampEditPanel;
class PolaroidEditPanel;

class SKERROW_APP_API DecorationSelectionToolbar : public QFrame {
    Q_OBJECT
public:
    enum class EditKind { none, stickyNote, stamp, photo };

    struct Inputs {
        QRectF box;  // the decoration's box (its turned bounds) in the host's coordinates
        // The upright box its handles sit on (the rotate handle above it); empty without handles.
        QRectF handleBox;
        QColor paper = Qt::white;
        EditKind edit = EditKind::none;
        bool showColor = true;
        DecorationColorPurpose colorPurpose = DecorationColorPurpose::stickerTint;
        QString tintColor, bgColor, textColor;
        double opacity = 1;
        // A stamp's text, shape, font and text position.
        QString stampText, stampShape, stampFont, stampTextPos;
        // A photo's caption, frame and filter.
        QString caption, filter;
        bool polaroid = false;
        bool showAnchor = false;

        std::function<void()> onEditStickyNote;
        std::function<void(DecorationColorPickResult)> onColor;
        // The colour panel's swatch being tried (none: back to the stored colour); optional.
        std::function<void(std::optional<DecorationColorPickResult>)> onColorPreview;
        // final is false while the slider is held: the value is shown, not yet stored.
        std::function<void(double opacity, bool final)> onOpacity;
        // The stamp and photo panels: a commit is final, a preview is shown without storing,
        // the clear drops a shown preview when the panel closes.
        std::function<void(DecorationStampEdit)> onStampCommit;
        std::function<void(DecorationStampEdit)> onStampPreview;
        std::function<void()> onStampPreviewClear;
        std::function<void(DecorationPolaroidEdit)> onPolaroidCommit;
        std::function<void(DecorationPolaroidEdit)> onPolaroidPreview;
        std::function<void()> onPolaroidPreviewClear;
        // The stamp or photo panel closed: by Done or any close but Escape (commit), or by
        // Escape. A host that sets it takes the commits before it as a preview to store on commit.
        std::function<void(bool commit)> onEditEnd;
        std::function<void(bool shift)> onForward;
        std::function<void(bool shift)> onBackward;
        std::function<void()> onDelete;
        std::function<void(bool)> onAnchor;
    };

    DecorationSelectionToolbar(QWidget* host, Inputs inputs);
    ~DecorationSelectionToolbar() override;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

    QToolButton* editButton() const { return edit_; }
    QToolButton* colorButton() const { return color_; }
    QSlider* opacitySlider() const { return opacity_; }
    QToolButton* forwardButton() const { return forward_; }
    QToolButton* backwardButton() const { return backward_; }
    QToolButton* deleteButton() const { return delete_; }
    QToolButton* anchorButton() const { return anchor_; }
    // The open stamp or polaroid card (its panel and Done), none while closed.
    QWidget* stampEditor() const;
    QWidget* polaroidEditor() const;
    StampEditPanel* stampPanel() const;
    PolaroidEditPanel* polaroidPanel() const;
    DecorationColorSwatchPanel* colorPanel() const;
    // Closes an open stamp or photo card as Done would (pending text kept); nothing without one.
    void finishEditing();
    // Whether the keyboard is on the bar or one of its panels (the owner takes it back before
    // the bar goes, or it would move on to whatever follows on the page).
    bool holdsFocus() const;
    // Whether the widget is the bar or inside it or one of its panels' cards.
    bool owns(const QWidget* w) const;
    // What the edit button does (a sticky note opens for typing, a stamp or photo its editor).
    void edit();
    // The colour menu at the colour button; returned for tests.
    QWidget* openColorMenu();
    // The colours offered ("#RRGGBB"), the same for every purpose.
    static QStringList palette(DecorationColorPurpose purpose);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the bar and its panels keep clear of: the turned box and the handles' box.
    QRectF clearOf() const;
    void place();
    void applyColors();
    void openEditCard(EditKind kind);
    void closeEditCard(bool commit);
    void closeColorCard(bool restore);

    Inputs inputs_;
    QToolButton* edit_ = nullptr;
    QToolButton* color_ = nullptr;
    QSlider* opacity_ = nullptr;
    QToolButton* anchor_ = nullptr;
    QToolButton* forward_ = nullptr;
    QToolButton* backward_ = nullptr;
    QToolButton* delete_ = nullptr;
    QPointer<DecorationPanelCard> stampEditor_;
    QPointer<DecorationPanelCard> polaroidEditor_;
    QPointer<DecorationPanelCard> colorPanel_;
};

// Which edit the toolbar offers: a sticky note opens for typing, a stamp and a user photo
// their editors, anything else none.
SKERROW_APP_API DecorationSelectionToolbar::EditKind decorationEditKind(const Decoration& d);
// The toolbar's inputs that follow from the decoration itself (the bounds of its box turned, the
// upright box of its handles, its colours, opacity, stamp and photo fields) on the given paper,
// without the anchor button; each host (the note, a drawing, a board) adds its callbacks.
SKERROW_APP_API DecorationSelectionToolbar::Inputs decorationToolbarLook(const Decoration& d, const QRectF& box,
                                                                         const QColor& paper);

}  // namespace skerrow
