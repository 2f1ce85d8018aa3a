// The diagram block's chrome: toolbar, error and guidance cards, block menu and its actions.

#include "widgets/blocks/diagram/diagram_surface.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/diagram/diagram_themes.h"
#include "platform/platform_utils.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/color_utils.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/blocks/block_clean_menu.h"
#include "widgets/blocks/diagram/diagram_picture_names.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::rich {

namespace {

constexpr const char* kTag = "DiagramBlock";
const QColor kAmber(0xD9, 0x77, 0x06);
const QColor kRed(0xDC, 0x26, 0x26);

QColor alpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QToolButton* toolButton(QWidget* parent, const QString& objectName) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A card that is as tall as its content at a width.
class Card : public QWidget {
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return layout() ? layout()->totalHeightForWidth(w) : 0; }
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (onTap && e->button() == Qt::LeftButton) onTap();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(property("border").value<QColor>());
        p.setBrush(property("fill").value<QColor>());
        const double r = property("radius").toDouble();
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
};

QLabel* cardLabel(const QString& text, const QColor& c, int px, bool bold, QWidget* parent, bool mono = false) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;%3%4")
                         .arg(rgba(c))
                         .arg(px)
                         .arg(bold ? QStringLiteral(" font-weight: 600;") : QString())
                         .arg(mono ? QStringLiteral(" font-family: 'JetBrains Mono', Consolas, 'Courier New', monospace;") : QString()));
    return l;
}

QPushButton* chip(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(text);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %2; border-radius: 4px; padding: 3px 8px;"
                                    " font-size: 11px; font-weight: 500; background: transparent; }"
                                    "QPushButton:focus { border-color: %3; }")
                         .arg(rgba(alpha(kAmber, 0.85)), rgba(alpha(kAmber, 0.3)), rgba(kAmber)));
    return b;
}

}  // namespace

// ---- toolbar ---------------------------------------------------------------------------------

void DiagramSurface::buildToolbar() {
    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(QStringLiteral("diagramToolbar"));
    auto* row = new QHBoxLayout(toolbar_);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);
    title_ = new QLabel(QStringLiteral("◇ Mermaid"), toolbar_);
    row->addWidget(title_);
    templateButton_ = toolButton(toolbar_, QStringLiteral("diagramTemplate"));
    templateButton_->setText(QStringLiteral("▦"));
    connect(templateButton_, &QToolButton::clicked, this, [this] { openTemplatePicker(); });
    themeChip_ = toolButton(toolbar_, QStringLiteral("diagramTheme"));
    themeChip_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(themeChip_, &QToolButton::clicked, this, [this] {
        auto choosing = showThemeMenu();
        Q_UNUSED(choosing);
    });
    accentEdit_ = toolButton(toolbar_, QStringLiteral("diagramAccent"));
    accentEdit_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(accentEdit_, &QToolButton::clicked, this, [this] { openAccentPicker(); });
    widthChip_ = toolButton(toolbar_, QStringLiteral("diagramRenderWidth"));
    connect(widthChip_, &QToolButton::clicked, this, [this] {
        auto choosing = showWidthMenu();
        Q_UNUSED(choosing);
    });
    helpButton_ = toolButton(toolbar_, QStringLiteral("diagramHelp"));
    helpButton_->setText(QStringLiteral("?"));
    connect(helpButton_, &QToolButton::clicked, this, [] { safeLaunchUrl(QStringLiteral("https://mermaid.js.org/intro/")); });
    renderButton_ = toolButton(toolbar_, QStringLiteral("diagramRender"));
    connect(renderButton_, &QToolButton::clicked, this, [this] { manualRender(); });
    viewToggle_ = toolButton(toolbar_, QStringLiteral("diagramViewToggle"));
    connect(viewToggle_, &QToolButton::clicked, this, [this] {
        switchState(state_ == DiagramViewState::split ? DiagramViewState::edit : DiagramViewState::split);
    });
    auto separator = [this, row] {
        auto* s = new QWidget(toolbar_);
        s->setFixedSize(1, 16);
        s->setObjectName(QStringLiteral("diagramSeparator"));
        row->addWidget(s);
    };
    for (QWidget* w : std::initializer_list<QWidget*>{templateButton_, themeChip_, accentEdit_, widthChip_, helpButton_}) row->addWidget(w);
    separator();
    row->addWidget(renderButton_);
    separator();
    row->addWidget(viewToggle_);
    row->addStretch(1);
    // Room on the right for the fullscreen button.
    row->addSpacing(40);
}

void DiagramSurface::updateToolbar() {
    if (!toolbar_) return;
    const QColor inkC = ink();
    const QString muted = rgba(alpha(inkC, 0.55));
    toolbar_->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; border-radius: 4px; padding: 2px 6px; background: transparent; }"
                                           "QToolButton:hover, QToolButton:focus { background: %2; }"
                                           "QToolButton#diagramTheme, QToolButton#diagramRenderWidth { border: 1px solid %3; }"
                                           "QLabel { color: %4; font-size: 11px; font-weight: 500; background: transparent; }"
                                           "QWidget#diagramSeparator { background: %5; }")
                                .arg(muted, rgba(alpha(inkC, 0.08)), rgba(alpha(inkC, 0.15)), rgba(alpha(inkC, 0.5)),
                                     rgba(alpha(inkC, 0.12))));
    auto name = [](QToolButton* b, const QString& text) {
        b->setToolTip(text);
        b->setAccessibleName(text);
    };
    name(templateButton_, localizedOrEnglish(QStringLiteral("Template"), QStringLiteral("模板")));
    name(themeChip_, localizedOrEnglish(QStringLiteral("Diagram Theme"), QStringLiteral("图表主题")));
    themeChip_->setText(themeLabel(theme_) + QStringLiteral(" ▾"));
    themeChip_->setAccessibleDescription(themeLabel(theme_));
    const bool custom = theme_ == QLatin1String("custom");
    accentEdit_->setVisible(custom);
    if (custom) {
        QPixmap swatch(10, 10);
        swatch.fill(Qt::transparent);
        QPainter p(&swatch);
        p.setRenderHint(QPainter::Antialiasing);
        const std::optional<QString> hex = accent_ ? normalizedAccent(*accent_) : std::nullopt;
        p.setPen(Qt::NoPen);
        p.setBrush(hex ? QColor::fromString(*hex) : QColor(0x3B, 0x82, 0xF6));
        p.drawEllipse(QRectF(0, 0, 10, 10));
        p.end();
        accentEdit_->setIcon(QIcon(swatch));
        accentEdit_->setText(QStringLiteral("✎"));
        name(accentEdit_, localizedOrEnglish(QStringLiteral("Accent Color"), QStringLiteral("主题色")));
        accentEdit_->setAccessibleDescription(accent_.value_or(QStringLiteral("#3B82F6")));
    }
    name(widthChip_, localizedOrEnglish(QStringLiteral("Render Width"), QStringLiteral("渲染宽度")));
    widthChip_->setText(QStringLiteral("⤢ ") + (renderWidth_ ? QString::number(*renderWidth_) + QStringLiteral("px")
                                                              : localizedOrEnglish(QStringLiteral("Auto"), QStringLiteral("自适应"))) +
                        QStringLiteral(" ▾"));
    widthChip_->setAccessibleDescription(widthChip_->text());
    name(helpButton_, localizedOrEnglish(QStringLiteral("Mermaid Docs"), QStringLiteral("Mermaid 文档")));
    name(renderButton_, localizedOrEnglish(QStringLiteral("Render preview (Ctrl+Enter)"), QStringLiteral("渲染预览 (Ctrl+Enter)")));
    renderButton_->setEnabled(!rendering_);
    if (rendering_) {
        renderButton_->setText(QStringLiteral("◌"));
        renderButton_->setStyleSheet(QString());
    } else if (renderPending_) {
        renderButton_->setText(QStringLiteral("▶ ") + localizedOrEnglish(QStringLiteral("Render"), QStringLiteral("渲染")));
        const QColor primary = palette().color(QPalette::Highlight);
        renderButton_->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; font-size: 11px; font-weight: 600;"
                                                    " padding: 3px 8px; border-radius: 4px; }")
                                         .arg(primary.name(), palette().color(QPalette::HighlightedText).name()));
    } else {
        renderButton_->setText(QStringLiteral("▶"));
        renderButton_->setStyleSheet(QString());
    }
    if (state_ == DiagramViewState::split) {
        viewToggle_->setText(QStringLiteral("</>"));
        name(viewToggle_, localizedOrEnglish(QStringLiteral("Edit"), QStringLiteral("编辑")));
    } else {
        viewToggle_->setText(QStringLiteral("◫"));
        name(viewToggle_, localizedOrEnglish(QStringLiteral("Split View"), QStringLiteral("分屏")));
    }
}

// ---- cards -----------------------------------------------------------------------------------

void DiagramSurface::updateCard() {
    QList<diagram::DiagramDiagnostic> errors;
    if (result_)
        for (const diagram::DiagramDiagnostic& d : result_->diagnostics)
            if (d.level == diagram::DiagramDiagnosticLevel::error) errors << d;
    QString text;
    if (!errors.isEmpty() && state_ == DiagramViewState::preview) {
        QStringList lines;
        for (const diagram::DiagramDiagnostic& d : result_->diagnostics)
            lines << QStringLiteral("[") + (d.level == diagram::DiagramDiagnosticLevel::error ? QStringLiteral("error") : QStringLiteral("info")) +
                         QStringLiteral("] ") + d.message;
        text = lines.join(QLatin1Char('\n'));
    }
    // The card shown stays while it would say the same: hiding it under the pointer sends this
    // surface an enter event, and a card made again on every refresh fed that back for ever.
    const QString key = text.isEmpty() ? QString()
                                       : localizedOrEnglish(QStringLiteral("en"), QStringLiteral("zh")) +
                                             (errorExpanded_ ? QStringLiteral("+") : QStringLiteral("-")) + text;
    if (card_ && key == cardKey_) return;
    if (card_) {
        card_->hide();
        card_->deleteLater();
        card_ = nullptr;
    }
    cardKey_ = key;
    if (text.isEmpty()) return;
    auto* card = new Card(this);
    cardIsGuidance_ = isBackendInitFailure(errors.front().message);
    auto* col = new QVBoxLayout(card);
    if (cardIsGuidance_) {
        card->setObjectName(QStringLiteral("diagramGuidanceCard"));
        card->setProperty("fill", alpha(kAmber, 0.06));
        card->setProperty("border", alpha(kAmber, 0.2));
        card->setProperty("radius", 6.0);
        col->setContentsMargins(10, 10, 10, 10);
        col->setSpacing(6);
        auto* head = new QHBoxLayout;
        const QString title = localizedOrEnglish(QStringLiteral("No diagram renderer available"), QStringLiteral("无可用的图表渲染器"));
        head->addWidget(cardLabel(QStringLiteral("⚠ ") + title, alpha(kAmber, 0.9), 12, true, card), 1);
        QPushButton* retry = chip(QStringLiteral("↻ ") + localizedOrEnglish(QStringLiteral("Retry"), QStringLiteral("重试")), card);
        retry->setAccessibleName(localizedOrEnglish(QStringLiteral("Retry"), QStringLiteral("重试")));
        connect(retry, &QPushButton::clicked, this, [this] {
            const QString code = codeText();
            if (code.isEmpty()) return;
            auto rendering = triggerRender(code);
            Q_UNUSED(rendering);
        });
        head->addWidget(retry);
        col->addLayout(head);
        card->setAccessibleName(title);
#ifdef Q_OS_WIN
        if (text.contains(QLatin1String("WebView"))) {
            col->addWidget(cardLabel(localizedOrEnglish(QStringLiteral("Microsoft Edge WebView2 Runtime is required to render diagrams on Windows."),
                                                        QStringLiteral("在 Windows 上渲染图表需要 Microsoft Edge WebView2 Runtime。")),
                                     alpha(kAmber, 0.75), 11, false, card));
            QPushButton* install = chip(localizedOrEnglish(QStringLiteral("Install WebView2"), QStringLiteral("安装 WebView2")), card);
            connect(install, &QPushButton::clicked, this,
                    [] { safeLaunchUrl(QStringLiteral("https://developer.microsoft.com/microsoft-edge/webview2/")); });
            col->addWidget(install, 0, Qt::AlignLeft);
        }
#endif
        col->addWidget(cardLabel(localizedOrEnglish(QStringLiteral("Alternatively, install Mermaid CLI via npm:"),
                                                    QStringLiteral("或者，通过 npm 安装 Mermaid CLI：")),
                                 alpha(kAmber, 0.65), 11, false, card));
        QLabel* command = cardLabel(QStringLiteral("npm install -g @mermaid-js/mermaid-cli"), alpha(kAmber, 0.8), 11, false, card, true);
        command->setTextInteractionFlags(Qt::TextSelectableByMouse);
        command->setObjectName(QStringLiteral("diagramInstallCommand"));
        col->addWidget(command);
        if (text.contains(QLatin1String("[1]")) || text.contains(QLatin1String("diag:")) || text.contains(QLatin1String("Attempt"))) {
            QLabel* debug = cardLabel(text, alpha(kAmber, 0.7), 9, false, card, true);
            debug->setObjectName(QStringLiteral("diagramDiagnostics"));
            debug->setTextInteractionFlags(Qt::TextSelectableByMouse);
            auto* scroll = new QScrollArea(card);
            scroll->setWidget(debug);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setMaximumHeight(160);
            scroll->setMinimumHeight(std::min(160, debug->sizeHint().height() + 12));
            scroll->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(alpha(kAmber, 0.04))));
            col->addWidget(scroll);
        }
    } else {
        card->setObjectName(QStringLiteral("diagramErrorCard"));
        card->setProperty("fill", alpha(kRed, 0.08));
        card->setProperty("border", alpha(kRed, 0.25));
        card->setProperty("radius", 4.0);
        col->setContentsMargins(8, 4, 8, 4);
        const QString message = errors.front().message;
        const bool expandable = message.size() > 120 || message.contains(QLatin1Char('\n'));
        QString shown = message;
        if (!errorExpanded_ && expandable) {
            const QStringList ls = message.split(QLatin1Char('\n'));
            shown = ls.size() > 4 ? ls.mid(0, 4).join(QLatin1Char('\n')) + QStringLiteral("…")
                                  : (message.size() > 320 ? message.left(320) + QStringLiteral("…") : message);
        }
        auto* row = new QHBoxLayout;
        row->addWidget(cardLabel(QStringLiteral("⊘ ") + shown, alpha(kRed, 0.9), 11, false, card), 1);
        if (expandable) {
            row->addWidget(cardLabel(errorExpanded_ ? QStringLiteral("⌃") : QStringLiteral("⌄"), alpha(kRed, 0.6), 16, false, card));
            card->setCursor(Qt::PointingHandCursor);
            card->onTap = [this] {
                errorExpanded_ = !errorExpanded_;
                refreshChrome();
                emit heightChanged();
            };
        }
        card->setProperty("expandable", expandable);
        col->addLayout(row);
        card->setAccessibleName(message);
    }
    card_ = card;
    card->show();
}

// ---- block menu ------------------------------------------------------------------------------

std::vector<BlockMenuItem> DiagramSurface::menuItems() const {
    auto item = [](const char* id, BlockIcon icon, const QString& en, const QString& zh) {
        return BlockMenuItem{QString::fromLatin1(id), icon, localizedOrEnglish(en, zh), true, false, false, QString()};
    };
    std::vector<BlockMenuItem> items;
    items.push_back(item("edit", BlockIcon::replace, QStringLiteral("Edit"), QStringLiteral("编辑")));
    items.push_back(BlockMenuItem::separator());
    const bool png = lastGood_ && lastGood_->png;
    const bool any = lastGood_ && lastGood_->hasImage();
    if (png) items.push_back(item("copy_image", BlockIcon::copy, QStringLiteral("Copy Image"), QStringLiteral("复制图片")));
    if (any) {
        items.push_back(item("save_as", BlockIcon::save, QStringLiteral("Save As..."), QStringLiteral("另存为...")));
        items.push_back(BlockMenuItem::separator());
    }
    const std::pair<const char*, BlockIcon> aligns[] = {{"left", BlockIcon::alignLeft}, {"center", BlockIcon::alignCenter},
                                                        {"right", BlockIcon::alignRight}};
    const QString labels[][2] = {{QStringLiteral("Align Left"), QStringLiteral("左对齐")},
                                 {QStringLiteral("Align Center"), QStringLiteral("居中")},
                                 {QStringLiteral("Align Right"), QStringLiteral("右对齐")}};
    for (int i = 0; i < 3; ++i) {
        BlockMenuItem a = item("", aligns[i].second, labels[i][0], labels[i][1]);
        a.id = QStringLiteral("align_") + QString::fromLatin1(aligns[i].first);
        if (values_.align == QLatin1String(aligns[i].first)) a.trailing = QStringLiteral("✓");
        items.push_back(a);
    }
    items.push_back(BlockMenuItem::separator());
    items.push_back(item("copy_code", BlockIcon::copy, QStringLiteral("Copy Code"), QStringLiteral("复制代码")));
    items.push_back(item("duplicate", BlockIcon::copy, QStringLiteral("Duplicate"), QStringLiteral("复制图表块")));
    if (diagramWidth_) items.push_back(item("reset_size", BlockIcon::rotateRight, QStringLiteral("Reset Size"), QStringLiteral("重置大小")));
    items.push_back(BlockMenuItem::separator());
    BlockMenuItem del = item("delete", BlockIcon::deleteOutline, QStringLiteral("Delete"), QStringLiteral("删除"));
    del.danger = true;
    items.push_back(del);
    return items;
}

QCoro::Task<void> DiagramSurface::showContextMenu(QPoint globalPos) {
    if (menu_) menu_->closeWith(std::nullopt);
    const QColor bg = env_ && !env_->paperHex.isEmpty() ? QVcolorFromHex(env_->paperHex) : palette().color(QPalette::Base);
    const QColor menuInk = QVgetHighContrastInkColor(bg);
    std::weak_ptr<bool> alive = alive_;
    menu_ = showBlockCleanMenu(this, menuInk, menuItems(), bg, globalPos, [this, alive](std::optional<QString> id) {
        if (auto a = alive.lock(); !a || !*a || !id) return;
        auto running = runMenuAction(*id);
        Q_UNUSED(running);
    });
    co_return;
}

namespace {

QWidget* questionHost(const NoteBlockEnvironmentPtr& env, QWidget* fallback) {
    if (env && env->editorWidget) return env->editorWidget;
    return fallback->window();
}

}  // namespace

QCoro::Task<void> DiagramSurface::runMenuAction(QString id) {
    const std::shared_ptr<bool> alive = alive_;
    QWidget* host = questionHost(env_, this);
    const NoteBlockEnvironmentPtr env = env_;
    const std::shared_ptr<BlockQuestions> questions = env ? env->questions : nullptr;
    const QColor pagePaper = paper();
    // Over the editor in the page's colours; a bare build has only the host's toast, if any.
    auto toast = [&](const QString& en, const QString& zh) {
        if (!*alive || !env) return;
        const QString text = localizedOrEnglish(en, zh);
        if (env->editorToast)
            env->editorToast(text, pagePaper);
        else if (env->hooks.showToast)
            env->hooks.showToast(text);
    };
    if (id == QLatin1String("edit")) {
        switchState(DiagramViewState::split);
    } else if (id == QLatin1String("copy_image")) {
        if (!lastGood_ || !lastGood_->png) co_return;
        const QImage image = decodeDiagramPng(*lastGood_->png);
        if (image.isNull()) {
            toast(QStringLiteral("The diagram image could not be read"), QStringLiteral("无法读取图表图片"));
            co_return;
        }
        QGuiApplication::clipboard()->setImage(image);
        toast(QStringLiteral("Diagram image copied to clipboard"), QStringLiteral("图表图片已复制到剪贴板"));
    } else if (id == QLatin1String("save_as")) {
        if (!lastGood_ || !lastGood_->hasImage()) co_return;
        const diagram::DiagramRenderResult good = *lastGood_;
        QStringList extensions{QStringLiteral("png")};
        if (good.svg) extensions << QStringLiteral("svg");
        if (!good.png) extensions = {QStringLiteral("svg")};
        const QString proposed = QStringLiteral("diagram_") + QString::number(Clock::current().nowMs()) +
                                 (good.png ? QStringLiteral(".png") : QStringLiteral(".svg"));
        std::optional<QString> path;
        try {
            if (questions)
                path = co_await questions->pickSaveFileIn(
                    this, localizedOrEnglish(QStringLiteral("Save As..."), QStringLiteral("另存为...")), proposed,
                    extensions, chooserFolder(ChooserFolder::diagramExport));
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("the save dialog"), e);
        }
        if (!path || path->isEmpty() || !*alive) co_return;
        rememberChooserFolder(ChooserFolder::diagramExport, *path);
        // The SVG when asked for by name or when it is all there is; else the PNG.
        const bool svg = good.svg && (path->endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) || !good.png);
        const QByteArray bytes = svg ? good.svg->toUtf8() : *good.png;
        const QString target = *path;
        try {
            co_await fileio::writeAtomic(target, bytes);
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("saving the diagram failed: ") + QString::fromUtf8(e.what()));
            const QString why = userMessage(e);
            toast(QStringLiteral("Could not save: ") + why, QStringLiteral("保存失败：") + why);
            co_return;
        }
        toast(QStringLiteral("Saved to: ") + target, QStringLiteral("已保存到: ") + target);
    } else if (id.startsWith(QLatin1String("align_"))) {
        if (callbacks_.onMetadataChanged) callbacks_.onMetadataChanged(nodeId_, QStringLiteral("diagramAlign"), id.mid(6));
    } else if (id == QLatin1String("copy_code")) {
        QGuiApplication::clipboard()->setText(QString(values_.code).remove(QChar(0x200B)));
        toast(QStringLiteral("Diagram code copied to clipboard"), QStringLiteral("图表代码已复制到剪贴板"));
    } else if (id == QLatin1String("duplicate")) {
        if (callbacks_.onDuplicate) callbacks_.onDuplicate(nodeId_);
    } else if (id == QLatin1String("reset_size")) {
        diagramWidth_.reset();
        previewScale_ = 1.0;
        refreshChrome();
        emit heightChanged();
        if (callbacks_.onWidthChanged) callbacks_.onWidthChanged(nodeId_, std::nullopt);
    } else if (id == QLatin1String("delete")) {
        if (!questions) co_return;
        ConfirmQuestion q;
        q.title = localizedOrEnglish(QStringLiteral("Delete this block?"), QStringLiteral("删除此块？"));
        q.text = localizedOrEnglish(QStringLiteral("This action cannot be undone."), QStringLiteral("此操作不可撤销。"));
        q.confirm = localizedOrEnglish(QStringLiteral("Delete"), QStringLiteral("删除"));
        q.cancel = localizedOrEnglish(QStringLiteral("Cancel"), QStringLiteral("取消"));
        const bool yes = co_await questions->confirm(host, q);
        if (yes && *alive && callbacks_.onDelete) callbacks_.onDelete(nodeId_);
    }
}

}  // namespace skerrow::rich
