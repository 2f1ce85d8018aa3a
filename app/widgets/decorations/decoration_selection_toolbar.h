#pragma once

// The toolbar of one selected decoration, floating above its box in the host widget: edit,
// colour, opacity, optional anchoring, forward and backward (with Shift: to the front and to
// the back) and delete, with the stamp and polaroid editors the edit button opens. It only
// reports through its callbacks; the owner stores and hands new inputs back.

#include "core/decoration/decoration.h"
#include "utils/app_api.h"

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

// A colour text ("#RRGGBB"), empty for a reset to the decoration's own colour.
struct DecorationColorPickResult {
    QString color;
    DecorationColorPurpose purpose = DecorationColorPurpose::stickerTint;
};

struct DecorationStampEdit {
    std::optional<QString> font, textPos, shape, text;
};

struct DecorationPolaroidEdit {
    std::optional<QString> caption, filter;
    std::optional<bool> framed;
};

class DecorationStampEditor;
class DecorationPolaroidEditor;

class SKERROW_APP_API DecorationSelectionToolbar : public QFrame {
    Q_OBJECT
public:
    enum class EditKind { none, stickyNote, stamp, photo };

    struct Inputs {
        QRectF box;  // the decoration's box (its turned bounds) in the host's coordinates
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
        // final is false while the slider is held: the value is shown, not yet stored.
        std::function<void(double opacity, bool final)> onOpacity;
        std::function<void(DecorationStampEdit)> onStampEdit;
        std::function<void(DecorationPolaroidEdit)> onPolaroidEdit;
        // The stamp or photo editor closed: by Done (commit) or Escape. A host that sets it takes
        // the edits before it as a preview to store on commit.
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
    // The open stamp or polaroid editor, none while closed.
    QWidget* stampEditor() const;
    QWidget* polaroidEditor() const;
    // Whether the keyboard is on the bar or one of its panels (the owner takes it back before
    // the bar goes, or it would move on to whatever follows on the page).
    bool holdsFocus() const;
    // What the edit button does (a sticky note opens for typing, a stamp or photo its editor).
    void edit();
    // The colour menu at the colour button; returned for tests.
    QWidget* openColorMenu();
    // The colours offered, by purpose ("#RRGGBB").
    static QStringList palette(DecorationColorPurpose purpose);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void applyColors();

    Inputs inputs_;
    QToolButton* edit_ = nullptr;
    QToolButton* color_ = nullptr;
    QSlider* opacity_ = nullptr;
    QToolButton* anchor_ = nullptr;
    QToolButton* forward_ = nullptr;
    QToolButton* backward_ = nullptr;
    QToolButton* delete_ = nullptr;
    QPointer<DecorationStampEditor> stampEditor_;
    QPointer<DecorationPolaroidEditor> polaroidEditor_;
    QPointer<QWidget> colorPanel_;
};

// Which edit the toolbar offers: a sticky note opens for typing, a stamp and a user photo
// their editors, anything else none.
SKERROW_APP_API DecorationSelectionToolbar::EditKind decorationEditKind(const Decoration& d);
// The toolbar's inputs that follow from the decoration itself (the bounds of its box turned,
// its colours, opacity, stamp and photo fields) on the given paper, without the anchor button;
// each host (the note, a drawing, a board) adds its callbacks.
SKERROW_APP_API DecorationSelectionToolbar::Inputs decorationToolbarLook(const Decoration& d, const QRectF& box,
                                                                         const QColor& paper);

}  // namespace skerrow
