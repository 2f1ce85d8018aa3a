#pragma once

// List items and tasks as notes show them: bullets of five shapes that cycle with the
// depth, numerals of five hierarchy styles with the numbering rules and start numbers of
// the note's side tables, check boxes sized to the text, and a text style that follows
// the note's paragraph style and headings. Both wrap the kit's text component.

#include "utils/app_api.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

#include <optional>

namespace skerrow::rich {

enum class BulletKind { circle, ring, square, triangle, triangleOutline };

// Marker geometry for a line height.
SKERROW_APP_API double bulletSide(double lineHeight);
SKERROW_APP_API double bulletStroke(double side);
SKERROW_APP_API BulletKind bulletKindForLevel(int level);
SKERROW_APP_API double taskBoxSide(double lineHeight);
SKERROW_APP_API double taskSlotWidth(double lineHeight);
// The slot of a numeral of the given width.
SKERROW_APP_API double numeralSlotWidth(double numeralWidth);
// The tick on a filled box: black on a light ink, white on a dark one.
SKERROW_APP_API QColor taskTickColor(const QColor& strongInk);

// The style of a run in a list item or task: the note's paragraph style, headings at their
// size and bold, a font-size mark as a factor, the item's colour unless plain black or white.
SKERROW_APP_API kit::InlineTextStyler composeWithParagraphBaseStyle(kit::InlineTextStyler item, kit::TextStyle paragraphBase,
                                                    std::function<double(int)> headingSize);

class SKERROW_APP_API NoteListItemComponent : public kit::TextComponent {
public:
    // numeral: the text of an ordered item (empty for bullets).
    NoteListItemComponent(const kit::TextViewModel& vm, QString numeral, int bulletLevel, double slotWidth,
                          QColor markerColor, double lineHeight);
    const QString& numeral() const { return numeral_; }
    BulletKind bulletKind() const { return bulletKindForLevel(bulletLevel_); }
    bool ordered() const { return !numeral_.isEmpty(); }
    // The marker's box in the block's coordinates.
    QRectF markerRect() const;

protected:
    void paintLeading(QPainter& painter, const QRectF& area) const override;

private:
    QRectF firstLine() const;

    QString numeral_;
    int bulletLevel_;
    double slot_;
    QColor color_;
    double lineHeight_;
};

// A task's due date as its reminder chip shows it: "⏰ MM-dd HH:mm", the year too when it is
// not the current one.
SKERROW_APP_API QString taskDueChipText(qint64 dueMs, qint64 nowMs);

class SKERROW_APP_API NoteTaskComponent : public kit::TextComponent {
public:
    // The task's reminder control: a chip with its due date at the end of the first line; a
    // click on it asks the due date again. No due date: no chip.
    struct ReminderChip {
        QString text;
        bool overdue = false;
        double fontSize = 12;
        std::function<void()> onPress;
    };
    NoteTaskComponent(const kit::TaskViewModel& vm, double lineHeight, QColor ink, std::optional<ReminderChip> chip = {});
    bool handlePress(const QPointF& local) override;
    void paint(QPainter& painter, const kit::PaintContext& context) const override;
    QRectF boxRect() const;
    // Where the reminder chip is drawn (empty without one).
    QRectF reminderChipRect() const;
    bool completed() const { return completed_; }
    // The chip's width and the gap before it, reserved at the end of the block.
    static double chipSpace(const ReminderChip& chip);

protected:
    void paintLeading(QPainter& painter, const QRectF& area) const override;

private:
    bool completed_;
    std::function<void(bool)> onToggle_;
    double side_;
    QColor ink_;
    std::optional<ReminderChip> chip_;
};

class SKERROW_APP_API ListItemComponentBuilder : public kit::ComponentBuilder {
public:
    explicit ListItemComponentBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext&, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
};

class SKERROW_APP_API TaskComponentBuilder : public kit::ComponentBuilder {
public:
    explicit TaskComponentBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext&, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
};

}  // namespace skerrow::rich
