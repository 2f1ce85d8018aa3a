#include "widgets/sticker_picker_dialog.h"

#include "config/s.h"
#include "core/decoration/export/decoration_export.h"
#include "core/decoration/visuals/sticky_note_painter.h"
#include "core/decoration/visuals/visual_common.h"
#include "utils/color_utils.h"
#include "core/sticker/material_library_service.h"
#include "core/sticker/recent_usage_service.h"
#include "utils/next_emission.h"
#include "widgets/sticker_panel_library.h"
#include "widgets/sticker_panel_services.h"
#include "widgets/sticker_tile_grid.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <algorithm>

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

QIcon stickerTileIcon(const StickerSpec& spec, const QString& paperHex, int side) {
    const double dpr = 2;
    QPixmap pixmap(int(side * dpr), int(side * dpr));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (spec.id.startsWith(QLatin1String("sticky-note-"))) {
        paintStickyNoteTilePreview(p, spec.id, visuals::inkColorForPaper(paperHex), QSizeF(side, side));
    } else {
        const Decoration d = previewDecoration(spec);
        const QSizeF base = decorationBaseSizeForExport(d);
        // Fitted into the tile, tape at its full width.
        const double k = std::min((side - 4) / base.width(), (side - 4) / base.height());
        const QSizeF size = base * k;
        p.translate((side - size.width()) / 2, (side - size.height()) / 2);
        paintDecorationVisualForExport(p, d, size, paperHex);
    }
    p.end();
    return QIcon(pixmap);
}

QString stickerGlyph(const QString& id) {
    const QString resolved = catalogueIdOfLegacySticker(id).value_or(id);
    const std::optional<QString> name = iconForResourceId(resolved);
    const std::optional<char32_t> code = name ? stickerGlyphCodePoint(*name) : std::nullopt;
    if (!code) return {};
    return QString::fromUcs4(&*code, 1);
}

namespace {

const char* const kGlyphHistory = "🕘";

QToolButton* stickerTile(QWidget* parent, const StickerSpec& spec, const QString& paperHex) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("sticker_") + spec.id);
    b->setIcon(stickerTileIcon(spec, paperHex));
    b->setIconSize(QSize(44, 44));
    b->setFixedSize(56, 56);
    const QString name = stickerSpecName(spec);
    b->setToolTip(name);
    b->setAccessibleName(name);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

struct StickerPanelSteps {
    // The score order and the recent ids, then the library's names for recent "user-" ids.
    static QCoro::Task<void> refresh(QPointer<StickerPanel> panel) {
        const StickerPanelServices& services = panel->services_;
        const QStringList favourites = panel->inputs_.favoritePackIds;
        QList<StickerPack> packs;
        QStringList recent;
        QHash<QString, QString> names;
        if (services.library) {
            auto starting = services.library->init();
            co_await std::move(starting);
            if (!panel) co_return;
        }
        if (services.library && services.recent) {
            auto ordering = StickerPackRegistry::orderedByScore(favourites, *services.library, *services.recent);
            packs = co_await std::move(ordering);
        } else if (services.library) {
            auto current = StickerPackRegistry::currentAllPacks(*services.library);
            packs = StickerPackRegistry::sortedByScore(co_await std::move(current), favourites, {});
        }
        if (!panel) co_return;
        if (services.recent) {
            auto reading = services.recent->getRecent();
            recent = co_await std::move(reading);
        }
        const bool anyUser = std::any_of(recent.begin(), recent.end(), [](const QString& id) { return id.startsWith(QLatin1String("user-")); });
        if (anyUser && services.library) {
            auto listing = services.library->listItems();
            const QList<MaterialLibraryItem> items = co_await std::move(listing);
            for (const MaterialLibraryItem& i : items) names.insert(i.resourceId, i.displayName);
        }
        if (!panel) co_return;
        if (!packs.isEmpty()) panel->packs_ = packs;
        panel->recent_ = recent;
        panel->userItems_ = names;
        panel->settled_ = true;
        panel->rebuild();
        emit panel->settled();
    }
    static QCoro::Task<void> userTile(QPointer<QToolButton> b, MaterialLibraryService* library, QString id) {
        auto reading = library->readBytes(id);
        const std::optional<QByteArray> bytes = co_await std::move(reading);
        QPixmap pixmap;
        if (b && bytes && pixmap.loadFromData(*bytes)) b->setIcon(QIcon(pixmap));
    }
};

StickerPanel::StickerPanel(const StickerPanelServices& services, StickerPanelInputs inputs, QWidget* parent)
    : QWidget(parent), services_(services), inputs_(std::move(inputs)), chipRow_(new QHBoxLayout), scroll_(new QScrollArea(this)) {
    setObjectName(QStringLiteral("stickerPanel"));
    const QColor paper = QVcolorWithFallback(inputs_.paperColorHex, Qt::white);
    const QColor ink = QVgetHighContrastInkColor(paper);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, inputs_.compact ? 8 : 0, 0, 0);
    if (inputs_.compact) {
        auto* grabber = new QFrame(this);
        grabber->setFixedSize(36, 4);
        grabber->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(withOpacity(ink, 0.3).name(QColor::HexArgb)));
        col->addWidget(grabber, 0, Qt::AlignHCenter);
    }
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 8, 8, 8);
    auto* title = new QLabel(QStringLiteral("✎  ") + localized(QStringLiteral("Decorations"), QStringLiteral("装饰")), this);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.15);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    head->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("stickerPanelClose"));
    close->setText(QStringLiteral("×"));
    close->setToolTip(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    close->setAccessibleName(close->toolTip());
    connect(close, &QToolButton::clicked, this, &StickerPanel::closeRequested);
    head->addWidget(close);
    col->addLayout(head);
    const bool ai = inputs_.note && inputs_.note->mayUseAi && services_.suggester && services_.aiConfigured && services_.aiConfigured();
    if (ai) {
        aiRow_ = new AiSuggestionRow(*services_.suggester, *inputs_.note, inputs_.paperColorHex, [this](StickerSpec s) { pick(s); }, this);
        col->addWidget(aiRow_);
    }
    chipRow_->setContentsMargins(16, 8, 16, 8);
    chipRow_->setSpacing(6);
    col->addLayout(chipRow_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    col->addWidget(scroll_, 1);
    packs_ = StickerPackRegistry::orderedByFavorites(inputs_.favoritePackIds);
    rebuild();
    auto t = StickerPanelSteps::refresh(QPointer<StickerPanel>(this));
    Q_UNUSED(t);
}

QList<StickerPanel::Tab> StickerPanel::assembleTabs() const {
    QList<Tab> tabs;
    if (!recent_.isEmpty()) tabs << Tab{kRecentTab, localized(QStringLiteral("Recently used"), QStringLiteral("最近用过")), QString::fromUtf8(kGlyphHistory), std::nullopt};
    for (const StickerPack& p : packs_)
        if (p.id == kUserLibraryPackId) tabs << Tab{kLibraryTab, localized(QStringLiteral("My Library"), QStringLiteral("我的素材")), stickerGlyph(p.icon), p};
    for (const StickerPack& p : packs_)
        if (p.id != kUserLibraryPackId && !p.items.isEmpty()) tabs << Tab{p.id, p.label ? p.label() : p.id, QString(), p};
    return tabs;
}

QStringList StickerPanel::tabIds() const {
    QStringList out;
    for (const Tab& t : assembleTabs()) out << t.id;
    return out;
}

void StickerPanel::selectTab(const QString& id) {
    chosen_ = id;
    rebuild();
}

void StickerPanel::rebuild() {
    const QList<Tab> tabs = assembleTabs();
    const QWidget* focused = QApplication::focusWidget();
    const bool chipHadFocus = focused && std::any_of(chips_.begin(), chips_.end(), [focused](const QToolButton* c) { return c == focused; });
    for (QToolButton* c : chips_) {
        c->hide();
        c->deleteLater();
    }
    chips_.clear();
    while (QLayoutItem* item = chipRow_->takeAt(0)) delete item;
    if (tabs.isEmpty()) return;
    // The chosen tab; else Recently used; else the first pack; else the first tab.
    const Tab* sel = nullptr;
    for (const Tab& t : tabs)
        if (chosen_ && t.id == *chosen_) sel = &t;
    if (!sel)
        for (const Tab& t : tabs)
            if (t.id == kRecentTab) sel = &t;
    if (!sel)
        for (const Tab& t : tabs)
            if (t.id != kRecentTab && t.id != kLibraryTab && !sel) sel = &t;
    if (!sel) sel = &tabs.first();
    selected_ = sel->id;
    for (const Tab& t : tabs) {
        auto* chip = new QToolButton(this);
        chip->setObjectName(QStringLiteral("chip_") + t.id);
        chip->setText(t.glyph.isEmpty() ? t.label : t.glyph + QLatin1Char(' ') + t.label);
        chip->setAccessibleName(t.label);
        chip->setCheckable(true);
        chip->setChecked(t.id == selected_);
        chip->setFocusPolicy(Qt::StrongFocus);
        chip->installEventFilter(this);
        const QString id = t.id;
        connect(chip, &QToolButton::clicked, this, [this, id] { selectTab(id); });
        chipRow_->addWidget(chip);
        chip->show();  // now, not at the next turn: the keyboard moves onto it at once
        chips_ << chip;
    }
    chipRow_->addStretch();
    QWidget* old = scroll_->takeWidget();
    if (old) old->deleteLater();
    content_ = buildContent(*sel);
    scroll_->setWidget(content_);
    content_->show();
    if (chipHadFocus)
        for (QToolButton* c : chips_)
            if (c->isChecked()) c->setFocus(Qt::TabFocusReason);
}

QWidget* StickerPanel::buildContent(const Tab& tab) {
    if (tab.id == kRecentTab) return buildRecent();
    if (tab.id == kLibraryTab) {
        auto* section = new MaterialLibrarySection(services_, inputs_.paperColorHex, [this](StickerSpec s) { pick(s); },
                                                   inputs_.onOpenBackupSettings);
        section->setContentsMargins(16, 8, 16, 16);
        return section;
    }
    auto* holder = new QWidget;
    auto* col = new QVBoxLayout(holder);
    col->setContentsMargins(16, 8, 16, 16);
    auto* grid = new StickerTileGrid(holder);
    grid->setObjectName(QStringLiteral("stickerGrid"));
    for (const StickerSpec& s : tab.pack->items) {
        QToolButton* b = stickerTile(grid, s, inputs_.paperColorHex);
        connect(b, &QToolButton::clicked, this, [this, s] {
            if (services_.recent) {
                auto t = services_.recent->recordUsage(s.id);
                Q_UNUSED(t);
            }
            pick(s);
        });
        grid->addTile(b);
    }
    col->addWidget(grid);
    col->addStretch();
    return holder;
}

QWidget* StickerPanel::buildRecent() {
    QHash<QString, StickerSpec> known;
    for (const StickerPack& p : StickerPackRegistry::allPacks())
        for (const StickerSpec& s : p.items)
            if (!known.contains(s.id)) known.insert(s.id, s);
    for (const StickerSpec& s : placeholderStickers())
        if (!known.contains(s.id)) known.insert(s.id, s);
    auto* holder = new QWidget;
    auto* col = new QVBoxLayout(holder);
    col->setContentsMargins(16, 8, 16, 16);
    auto* grid = new StickerTileGrid(holder);
    grid->setObjectName(QStringLiteral("recentGrid"));
    int shown = 0;
    for (const QString& id : recent_) {
        if (shown >= 12) break;
        QToolButton* b = nullptr;
        StickerSpec spec;
        if (known.contains(id)) {
            spec = known.value(id);
            b = stickerTile(grid, spec, inputs_.paperColorHex);
        } else if (id.startsWith(QLatin1String("user-")) && userItems_.contains(id)) {
            spec = StickerSpec{id, std::nullopt, StickerCategory::basic, std::nullopt, kUserLibraryPackId};
            b = new QToolButton(grid);
            b->setObjectName(QStringLiteral("sticker_") + id);
            b->setFixedSize(56, 56);
            b->setIconSize(QSize(48, 48));
            b->setAccessibleName(userItems_.value(id));
            b->setToolTip(userItems_.value(id));
            if (services_.library) {
                auto t = StickerPanelSteps::userTile(QPointer<QToolButton>(b), services_.library, id);
                Q_UNUSED(t);
            }
        } else {
            continue;  // gone from the library, or unknown to every pack
        }
        connect(b, &QToolButton::clicked, this, [this, spec] {
            if (services_.recent) {
                auto t = services_.recent->recordUsage(spec.id);
                Q_UNUSED(t);
            }
            pick(spec);
        });
        grid->addTile(b);
        ++shown;
    }
    col->addWidget(grid);
    // Drawings and boards (no note): every pack stays one key away below the recent ones, as
    // their earlier picker showed them all on one page.
    if (!inputs_.note)
        for (const StickerPack& p : packs_) {
            if (p.id == kUserLibraryPackId || p.items.isEmpty()) continue;
            auto* head = new QLabel(p.label ? p.label() : p.id, holder);
            QFont f = head->font();
            f.setBold(true);
            head->setFont(f);
            col->addWidget(head);
            auto* more = new StickerTileGrid(holder);
            for (const StickerSpec& s : p.items) {
                QToolButton* t = stickerTile(more, s, inputs_.paperColorHex);
                connect(t, &QToolButton::clicked, this, [this, s] {
                    if (services_.recent) {
                        auto r = services_.recent->recordUsage(s.id);
                        Q_UNUSED(r);
                    }
                    pick(s);
                });
                more->addTile(t);
            }
            col->addWidget(more);
        }
    col->addStretch();
    return holder;
}

void StickerPanel::pick(const StickerSpec& spec) { emit picked(spec); }

bool StickerPanel::eventFilter(QObject* watched, QEvent* event) {
    auto* chip = qobject_cast<QToolButton*>(watched);
    const int i = chip ? int(chips_.indexOf(chip)) : -1;
    if (i >= 0 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QStringList ids = tabIds();
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
            const int next = std::clamp(i + (key->key() == Qt::Key_Left ? -1 : 1), 0, int(ids.size()) - 1);
            chosen_ = ids.value(next);
            rebuild();
            if (next < chips_.size()) chips_[next]->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (key->key() == Qt::Key_Down) {
            if (auto* grid = content_ ? content_->findChild<StickerTileGrid*>() : nullptr) {
                grid->focusTile(0);
                return true;
            }
        }
        if (key->key() == Qt::Key_V && (key->modifiers() & Qt::ControlModifier) && selected_ == kLibraryTab) {
            if (auto* section = qobject_cast<MaterialLibrarySection*>(content_)) section->pasteFromClipboard();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<std::optional<StickerSpec>> showStickerPickerDialog(QWidget* parent, StickerServices services,
                                                                QStringList favoritePackIds,
                                                                std::function<void()> onOpenBackupSettings, QString paperColorHex,
                                                                std::optional<StickerNoteInfo> note) {
    if (!services) services = std::make_shared<const StickerPanelServices>();
    QPointer<QDialog> dialog = new QDialog(parent);
    // The panel reads them while it lives, which may be past this wait's end.
    QObject::connect(dialog, &QObject::destroyed, [services] {});
    dialog->setObjectName(QStringLiteral("stickerPickerDialog"));
    dialog->setWindowTitle(localized(QStringLiteral("Insert Decoration"), QStringLiteral("插入装饰")));
    dialog->setAccessibleName(dialog->windowTitle());
    const QColor paper = QVcolorWithFallback(paperColorHex, Qt::white);
    const QColor ink = QVgetHighContrastInkColor(paper);
    dialog->setStyleSheet(QStringLiteral("QDialog, QScrollArea, QScrollArea > QWidget > QWidget{background:%1;} QLabel{color:%2;}"
                                         "QToolButton{border:1px solid %3;border-radius:8px;background:transparent;color:%2;padding:3px 8px;}"
                                         "QToolButton:checked{background:%5;font-weight:600;border-color:%2;}"
                                         "QToolButton:hover,QToolButton:focus{background:%4;border-color:%2;}")
                              .arg(paper.name(), ink.name(), withOpacity(ink, 0.18).name(QColor::HexArgb),
                                   withOpacity(ink, 0.06).name(QColor::HexArgb), withOpacity(ink, 0.10).name(QColor::HexArgb)));
    const QWidget* host = parent ? parent->window() : nullptr;
    const QSize window = host ? host->size() : QSize(1200, 800);
    StickerPanelInputs inputs{paperColorHex, std::move(favoritePackIds), window.width() < 600, std::move(note), std::move(onOpenBackupSettings)};
    const bool compact = inputs.compact;
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new StickerPanel(*services, std::move(inputs), dialog);
    outer->addWidget(panel);
    auto chosen = std::make_shared<std::optional<StickerSpec>>();
    QObject::connect(panel, &StickerPanel::picked, dialog, [dialog, chosen](StickerSpec s) {
        *chosen = std::move(s);
        if (dialog) dialog->accept();
    });
    QObject::connect(panel, &StickerPanel::closeRequested, dialog, &QDialog::reject);
    if (compact) {
        dialog->resize(window);
    } else {
        dialog->setMaximumSize(640, std::min(int(window.height() * 0.8), 720));
        dialog->resize(640, std::min(int(window.height() * 0.8), 720));
    }
    dialog->open();
    const int code = co_await nextEmission(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
    if (code != QDialog::Accepted) co_return std::nullopt;
    co_return std::optional<StickerSpec>(*chosen);
}

QCoro::Task<std::optional<StickerSpec>> showStickerPickerDialog(QWidget* parent, StickerServices services,
                                                                QString paperColorHex) {
    auto showing = showStickerPickerDialog(parent, std::move(services), {}, {}, std::move(paperColorHex), std::nullopt);
    co_return co_await std::move(showing);
}

QCoro::Task<std::optional<Decoration>> pickDecorationFromStickerPanel(QWidget* parent, StickerServices services,
                                                                      QString paperColorHex) {
    auto showing = showStickerPickerDialog(parent, std::move(services), std::move(paperColorHex));
    const std::optional<StickerSpec> spec = co_await std::move(showing);
    if (!spec) co_return std::nullopt;
    co_return buildDecorationFromSpec(*spec);
}

}  // namespace skerrow
