// The page tab's presets segment: eight built-in looks and the user's own, each applied in one
// tap (a second tap on the one applied last goes back), saved from the current look and
// removed through a context menu.

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/toolbox/tabs/page_tab/page_tab.h"
#include "widgets/toolbox/tabs/page_tab_painters.h"

#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace skerrow::page_tab {

namespace {

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

class PresetCard : public QToolButton {
public:
    PresetCard(const pagestyle::EditorThemePreset& preset, PageTab& tab, QWidget* parent)
        : QToolButton(parent), preset_(preset) {
        active_ = tab.model().presetActive(preset);
        modified_ = tab.model().presetModified(preset);
        fg_ = tab.foreground();
        accent_ = tab.accent();
        chinese_ = tab.model().inputs().chinese;
        setObjectName(QStringLiteral("preset_") + preset.id);
        setAccessibleName(preset.name);
        setCheckable(true);
        setChecked(active_);
        setFixedHeight(76);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        if (active_ && tab.model().canRevert(preset.id))
            setToolTip(localized(QStringLiteral("Click again to revert to previous style"),
                                 QStringLiteral("再次点击恢复之前的样式")));
    }
    const pagestyle::EditorThemePreset& preset() const { return preset_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(active_ ? withOpacity(accent_, 0.07) : withOpacity(fg_, 0.05));
        p.drawRoundedRect(r, 12, 12);
        if (active_) {
            p.setBrush(accent_);
            p.drawRoundedRect(QRectF(0, 0, 3, height()), 1.5, 1.5);
        }
        const QRectF thumb(10, (height() - 56) / 2.0, 44, 56);
        p.setBrush(QVcolorFromHex(preset_.paperColorHex));
        p.drawRoundedRect(thumb, 6, 6);
        p.save();
        p.translate(thumb.topLeft());
        paintPaperThumbnail(
            p, thumb.size(),
            PaperThumbnail{preset_.paperStyle, QVcolorFromHex(preset_.lineColorHex),
                           QVcolorFromHex(preset_.fontColorHex), preset_.lined, preset_.lineStyle, true});
        p.restore();
        QFont f = font();
        f.setPixelSize(13);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(active_ ? accent_ : fg_);
        const double x = 66, wText = width() - x - 36;
        p.drawText(QRectF(x, 10, wText, 18), Qt::AlignLeft | Qt::AlignVCenter, preset_.name);
        f.setPixelSize(10);
        f.setWeight(QFont::Normal);
        p.setFont(f);
        const QString sub = preset_.isBuiltIn ? pagestyle::builtInPresetDesc(preset_.id, chinese_)
                                              : localized(QStringLiteral("Custom"), QStringLiteral("自定义"));
        p.setPen(withOpacity(fg_, preset_.isBuiltIn ? 0.55 : 0.4));
        p.drawText(QRectF(x, 30, wText, 30), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, sub);
        if (modified_) {
            f.setPixelSize(9);
            f.setWeight(QFont::DemiBold);
            p.setFont(f);
            const QString badge = localized(QStringLiteral("Modified"), QStringLiteral("已修改"));
            const QRectF b(x, height() - 18, p.fontMetrics().horizontalAdvance(badge) + 8, 14);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(accent_, 0.15));
            p.drawRoundedRect(b, 4, 4);
            p.setPen(accent_);
            p.drawText(b, Qt::AlignCenter, badge);
        }
        const QPointF mark(width() - 20, height() / 2.0);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(active_ ? accent_ : withOpacity(fg_, 0.15), 1.5));
        p.drawEllipse(mark, 8, 8);
        if (active_) p.drawPolyline(QPolygonF({mark + QPointF(-4, 0), mark + QPointF(-1, 3), mark + QPointF(4, -3)}));
    }

private:
    pagestyle::EditorThemePreset preset_;
    bool active_ = false, modified_ = false, chinese_ = false;
    QColor fg_, accent_;
};

void applyPreset(PageTab& tab, const pagestyle::EditorThemePreset& preset) {
    const PageStyleModel::PresetApplied applied = tab.editableModel().applyPreset(preset);
    tab.commit(applied.write);
    // The header style and the drop cap belong to the note whatever the scope.
    if (tab.inputs().headerStyleChanged) tab.inputs().headerStyleChanged(applied.headerStyle);
    if (tab.inputs().dropCapChanged) tab.inputs().dropCapChanged(applied.dropCap);
}

QCoro::Task<void> saveCurrent(QPointer<PageTab> tab) {
    if (!tab || !tab->inputs().askName) co_return;
    const QString title = localized(QStringLiteral("Name Your Preset"), QStringLiteral("命名预设"));
    const QString hint = localized(QStringLiteral("e.g. My Writing Style"), QStringLiteral("例如：我的写作风格"));
    // A blank name asks again.
    for (;;) {
        auto ask = tab->inputs().askName;
        const std::optional<QString> name = co_await ask(title, hint);
        if (!tab || !name) co_return;
        const PageStyleWrite write =
            tab->editableModel().saveCurrentAsPreset(*name, QDateTime::currentMSecsSinceEpoch() * 1000);
        if (!write.isNone()) {
            tab->commit(write);
            co_return;
        }
    }
}

QCoro::Task<void> deletePreset(QPointer<PageTab> tab, QString id, QString name) {
    if (!tab || !tab->inputs().confirm) co_return;
    auto confirm = tab->inputs().confirm;
    const bool yes = co_await confirm(
        localized(QStringLiteral("Delete"), QStringLiteral("删除")),
        localized(QStringLiteral("Delete preset \"%1\"?"), QStringLiteral("删除预设「%1」？")).arg(name),
        localized(QStringLiteral("Delete"), QStringLiteral("删除")),
        localized(QStringLiteral("Cancel"), QStringLiteral("取消")));
    if (tab && yes) tab->commit(tab->editableModel().deleteCustomPreset(id));
}

}  // namespace

QWidget* buildPresetsSegment(PageTab& tab) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 8, 0, 16);
    col->setSpacing(8);
    col->addWidget(sectionTitle(tab, localized(QStringLiteral("Presets"), QStringLiteral("快速预设"))));
    QPointer<PageTab> self(&tab);
    for (const pagestyle::EditorThemePreset& preset : tab.model().themePresets()) {
        auto* card = new PresetCard(preset, tab, w);
        QObject::connect(card, &QToolButton::clicked, &tab, [self, preset] {
            if (self) applyPreset(*self, preset);
        });
        if (!preset.isBuiltIn) {
            card->setContextMenuPolicy(Qt::CustomContextMenu);
            QObject::connect(card, &QWidget::customContextMenuRequested, &tab, [self, card, preset](const QPoint& at) {
                if (!self) return;
                QMenu menu(card);
                QAction* del = menu.addAction(localized(QStringLiteral("Delete"), QStringLiteral("删除")));
                if (menu.exec(card->mapToGlobal(at)) == del) {
                    auto t = deletePreset(self, preset.id, preset.name);
                    Q_UNUSED(t);
                }
            });
        }
        col->addWidget(card);
    }
    auto* add = new QToolButton;
    add->setObjectName(QStringLiteral("savePreset"));
    add->setText(QStringLiteral("+  ") +
                 localized(QStringLiteral("Save Current Style"), QStringLiteral("保存当前样式")));
    add->setAccessibleName(localized(QStringLiteral("Save Current Style"), QStringLiteral("保存当前样式")));
    add->setFixedHeight(40);
    add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    add->setStyleSheet(
        QStringLiteral("QToolButton{border:1px solid %1;border-radius:10px;background:%2;color:%3;font-size:12px;}")
            .arg(css(withOpacity(tab.foreground(), 0.2)), css(withOpacity(tab.foreground(), 0.03)),
                 css(withOpacity(tab.foreground(), 0.5))));
    QObject::connect(add, &QToolButton::clicked, &tab, [self] {
        auto t = saveCurrent(self);
        Q_UNUSED(t);
    });
    col->addWidget(add);
    col->addStretch();
    return w;
}

}  // namespace skerrow::page_tab
