#include "widgets/blocks/list_task_builders.h"

#include "core/editor/blocks/text_style_attributions.h"
#include "utils/clock.h"
#include "utils/color_utils.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace skerrow::rich {

namespace {

constexpr double kMarkerInset = 6;
constexpr double kMinSlot = 28;
constexpr double kTaskGap = 8;

std::optional<int> headingLevelOfSet(const kit::AttributionSet& set) {
    for (const auto& a : set)
        if (a.kind() == kit::AttributionKind::named)
            for (int level = 1; level <= 6; ++level)
                if (a.id() == noteattr::headingBody(level)) return level;
    return std::nullopt;
}

// Line height as the list rules measure it: the font size times the height factor.
double lineHeightOf(const kit::TextStyle& s) { return s.fontPixelSize * (s.lineHeight > 0 ? s.lineHeight : 1.25); }

kit::TextStyle styleAtStart(const kit::TextViewModel& vm) {
    kit::AttributionSet set;
    if (vm.text.length() > 0) set = vm.text.attributionsAt(0);
    return vm.styler ? vm.styler(set, vm.style.textStyle) : vm.style.textStyle;
}

double indentWidth(int level, double ruleUnit) { return std::max(0, level) * ruleUnit; }

}  // namespace

double bulletSide(double lineHeight) { return std::clamp(lineHeight * 0.21, 3.0, 32.0); }
double bulletStroke(double side) { return std::clamp(side * 0.14, 1.0, 3.0); }
BulletKind bulletKindForLevel(int level) { return BulletKind(std::max(0, level) % 5); }
double taskBoxSide(double lineHeight) { return std::clamp(lineHeight * 0.78, 16.0, 72.0); }
double taskSlotWidth(double lineHeight) { return std::max(kMinSlot, taskBoxSide(lineHeight) + 6); }
double numeralSlotWidth(double numeralWidth) { return std::max(kMinSlot, numeralWidth + 6); }
QColor taskTickColor(const QColor& strongInk) {
    return relativeLuminance(strongInk) > 0.55 ? QColor(Qt::black) : QColor(Qt::white);
}

kit::InlineTextStyler composeWithParagraphBaseStyle(kit::InlineTextStyler item, kit::TextStyle base,
                                                    std::function<double(int)> headingSize) {
    if (!item) item = kit::defaultInlineStyle;
    return [item, base, headingSize](const kit::AttributionSet& set, const kit::TextStyle& blockStyle) {
        kit::TextStyle s = item(set, blockStyle);
        if (const auto level = headingLevelOfSet(set)) {
            s.fontPixelSize = headingSize(*level);
            s.weight = QFont::Bold;
        } else {
            s.fontPixelSize = base.fontPixelSize > 0 ? base.fontPixelSize : 16;
        }
        for (const auto& a : set)
            if (a.kind() == kit::AttributionKind::fontSize) {
                if (a.scale() > 0.05 && a.scale() < 20) s.fontPixelSize *= a.scale();
                break;
            }
        const QRgb c = s.color.rgba();
        if (!s.color.isValid() || c == qRgba(0, 0, 0, 255) || c == qRgba(255, 255, 255, 255)) s.color = base.color;
        s.lineHeight = base.lineHeight;
        s.fontFamily = base.fontFamily;
        s.letterSpacing = base.letterSpacing;
        return s;
    };
}

// ---- list items ----

NoteListItemComponent::NoteListItemComponent(const kit::TextViewModel& vm, QString numeral, int bulletLevel,
                                             double slotWidth, QColor markerColor, double lineHeight)
    : kit::TextComponent(vm), numeral_(std::move(numeral)), bulletLevel_(bulletLevel), slot_(slotWidth),
      color_(std::move(markerColor)), lineHeight_(lineHeight) {}

QRectF NoteListItemComponent::firstLine() const {
    if (!textLayout()) return QRectF(textOrigin(), QSizeF(0, lineHeight_));
    return textLayout()->caretRect(0).translated(textOrigin());
}

QRectF NoteListItemComponent::markerRect() const {
    const QRectF line = firstLine();
    const double right = textOrigin().x() - kMarkerInset;
    if (ordered()) return QRectF(textOrigin().x() - slot_, line.top(), slot_ - kMarkerInset, line.height());
    const double side = bulletSide(lineHeight_);
    return QRectF(right - side, line.center().y() - side / 2, side, side);
}

void NoteListItemComponent::paintLeading(QPainter& painter, const QRectF&) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = markerRect();
    if (ordered()) {
        kit::TextStyle s = style().textStyle;
        s.weight = QFont::Normal;
        s.underline = s.strikeOut = false;
        painter.setFont(s.font());
        painter.setPen(color_);
        painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, numeral_);
    } else {
        const double stroke = bulletStroke(r.width());
        switch (bulletKind()) {
        case BulletKind::circle:
            painter.setPen(Qt::NoPen);
            painter.setBrush(color_);
            painter.drawEllipse(r);
            break;
        case BulletKind::ring:
            painter.setPen(QPen(color_, stroke));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(r.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
            break;
        case BulletKind::square:
            painter.fillRect(r, color_);
            break;
        case BulletKind::triangle:
        case BulletKind::triangleOutline: {
            QPainterPath path;
            path.moveTo(r.topLeft());
            path.lineTo(r.bottomLeft());
            path.lineTo(r.right(), r.center().y());
            path.closeSubpath();
            if (bulletKind() == BulletKind::triangle) {
                painter.fillPath(path, color_);
            } else {
                QPen pen(color_, stroke);
                pen.setJoinStyle(Qt::RoundJoin);
                painter.strokePath(path, pen);
            }
            break;
        }
        }
    }
    painter.restore();
}

std::unique_ptr<kit::BlockComponent> ListItemComponentBuilder::createComponent(const kit::BuildContext& context,
                                                                              kit::ViewModel& vm) {
    auto* item = dynamic_cast<kit::ListItemViewModel*>(&vm);
    if (!item || !vm.node || vm.node->kind() != kit::NodeKind::listItem) return nullptr;
    const auto& node = static_cast<const kit::ListItemNode&>(*vm.node);
    const kit::TextStyle base = item->style.textStyle;
    auto env = env_;
    item->styler = composeWithParagraphBaseStyle(item->styler, base, [env](int l) { return env->headingSize(l); });
    const kit::TextStyle first = styleAtStart(*item);

    QVListItemOverrides overrides;
    if (env_->side) {
        recordListItemOverrides(context.document, *env_->side, node, env_->listStyle, env_->listBreak);
        overrides = env_->side->listItemOverrides(node.id()).value_or(QVListItemOverrides{});
    }
    QString numeral;
    double slot = kMinSlot;
    int bulletLevel = node.indent();
    if (node.listType() == kit::ListType::ordered) {
        const int ordinal = overrides.ordinal.value_or(item->ordinal > 0 ? item->ordinal : 1);
        numeral = hierarchicalNumeralWithSuffix(overrides.ancestorOrdinals, env_->listStyle, node.indent(), ordinal,
                                                numeralStyleOf(node));
        kit::TextStyle ns = first;
        ns.weight = QFont::Normal;
        slot = numeralSlotWidth(QFontMetricsF(ns.font()).horizontalAdvance(numeral));
    } else {
        bulletLevel = overrides.relativeIndent.value_or(node.indent());
    }
    // The kit left room for its own marker; the leading part is the indent and our slot.
    item->leadingWidth = indentWidth(node.indent(), env_->ruleUnit()) + slot;
    QColor marker = first.color.isValid() ? first.color : env_->ink;
    return std::make_unique<NoteListItemComponent>(*item, numeral, bulletLevel, slot, marker, lineHeightOf(first));
}

// ---- tasks ----

QString taskDueChipText(qint64 dueMs, qint64 nowMs) {
    const QDateTime due = QDateTime::fromMSecsSinceEpoch(dueMs);
    const bool thisYear = due.date().year() == QDateTime::fromMSecsSinceEpoch(nowMs).date().year();
    return QStringLiteral("⏰ ") + due.toString(thisYear ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("yyyy-MM-dd HH:mm"));
}

namespace {

constexpr double kChipGap = 10;
constexpr double kChipPadding = 7;

QFont chipFont(const NoteTaskComponent::ReminderChip& chip) {
    QFont f;
    f.setPixelSize(std::max(9, int(std::lround(chip.fontSize))));
    return f;
}

}  // namespace

double NoteTaskComponent::chipSpace(const ReminderChip& chip) {
    return kChipGap + QFontMetricsF(chipFont(chip)).horizontalAdvance(chip.text) + 2 * kChipPadding;
}

NoteTaskComponent::NoteTaskComponent(const kit::TaskViewModel& vm, double lineHeight, QColor ink, std::optional<ReminderChip> chip)
    : kit::TextComponent(vm), completed_(vm.completed), onToggle_(vm.onToggle), side_(taskBoxSide(lineHeight)),
      ink_(std::move(ink)), chip_(std::move(chip)) {}

QRectF NoteTaskComponent::reminderChipRect() const {
    if (!chip_) return {};
    const QFontMetricsF fm(chipFont(*chip_));
    const double width = fm.horizontalAdvance(chip_->text) + 2 * kChipPadding;
    const double height = fm.height() + 4;
    const QRectF line = textLayout() ? textLayout()->caretRect(0).translated(textOrigin())
                                     : QRectF(textOrigin(), QSizeF(0, lineHeightOf(style().textStyle)));
    return QRectF(size().width() - kTaskGap - width, line.center().y() - height / 2, width, height);
}

void NoteTaskComponent::paint(QPainter& painter, const kit::PaintContext& context) const {
    kit::TextComponent::paint(painter, context);
    if (!chip_) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = reminderChipRect();
    const QColor tone = chip_->overdue ? QColor(0xD3, 0x2F, 0x2F) : ink_;
    painter.setPen(QPen(withOpacity(tone, 0.35), 1));
    painter.setBrush(withOpacity(tone, 0.07));
    painter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
    painter.setFont(chipFont(*chip_));
    painter.setPen(withOpacity(tone, completed_ ? 0.45 : 0.8));
    painter.drawText(r, Qt::AlignCenter, chip_->text);
    painter.restore();
}

QRectF NoteTaskComponent::boxRect() const {
    const QRectF line = textLayout() ? textLayout()->caretRect(0).translated(textOrigin())
                                     : QRectF(textOrigin(), QSizeF(0, lineHeightOf(style().textStyle)));
    const double right = textOrigin().x() - kMarkerInset;
    return QRectF(right - side_, line.center().y() - side_ / 2, side_, side_);
}

bool NoteTaskComponent::handlePress(const QPointF& local) {
    if (chip_ && chip_->onPress && reminderChipRect().adjusted(-2, -2, 2, 2).contains(local)) {
        chip_->onPress();
        return true;
    }
    if (!onToggle_ || !boxRect().adjusted(-3, -3, 3, 3).contains(local)) return false;
    onToggle_(!completed_);
    return true;
}

void NoteTaskComponent::paintLeading(QPainter& painter, const QRectF&) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    const QColor strong = withOpacity(ink_, 0.9);
    const QColor idle = withOpacity(ink_, 0.55);
    const double radius = std::max(2.0, box.width() * 0.12);
    if (completed_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(strong);
        painter.drawRoundedRect(box, radius, radius);
        QPen tick(taskTickColor(strong), std::max(1.5, box.width() * 0.12));
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter.setPen(tick);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF{box.topLeft() + QPointF(box.width() * 0.22, box.height() * 0.52),
                                       box.topLeft() + QPointF(box.width() * 0.42, box.height() * 0.72),
                                       box.topLeft() + QPointF(box.width() * 0.78, box.height() * 0.3)});
    } else {
        painter.setPen(QPen(idle, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    }
    painter.restore();
}

std::unique_ptr<kit::BlockComponent> TaskComponentBuilder::createComponent(const kit::BuildContext&, kit::ViewModel& vm) {
    auto* task = dynamic_cast<kit::TaskViewModel*>(&vm);
    if (!task) return nullptr;
    const kit::TextStyle base = task->style.textStyle;
    auto env = env_;
    task->styler = composeWithParagraphBaseStyle(task->styler, base, [env](int l) { return env->headingSize(l); });
    const kit::TextStyle first = styleAtStart(*task);
    const double slot = taskSlotWidth(lineHeightOf(first));
    task->leadingWidth = indentWidth(task->indent, env_->ruleUnit()) + slot;
    task->style.padding.right = task->style.padding.r() + kTaskGap;
    const QColor ink = first.color.isValid() ? first.color : env_->ink;
    std::optional<NoteTaskComponent::ReminderChip> chip;
    const std::optional<TaskReminderData> reminder = env_->side ? env_->side->taskReminder(task->nodeId) : std::nullopt;
    if (reminder && reminder->dueDateMs) {
        const qint64 now = Clock::current().nowMs();
        NoteTaskComponent::ReminderChip c;
        c.text = taskDueChipText(*reminder->dueDateMs, now);
        c.overdue = !task->completed && *reminder->dueDateMs < now;
        c.fontSize = std::max(10.0, first.fontPixelSize * 0.78);
        if (env_->setTaskReminder) c.onPress = [set = env_->setTaskReminder, id = task->nodeId] { set(id); };
        // Room at the end of the block, so the text wraps before the chip.
        task->style.padding.right = task->style.padding.r() + NoteTaskComponent::chipSpace(c);
        chip = std::move(c);
    }
    return std::make_unique<NoteTaskComponent>(*task, lineHeightOf(first), ink, std::move(chip));
}

}  // namespace skerrow::rich
