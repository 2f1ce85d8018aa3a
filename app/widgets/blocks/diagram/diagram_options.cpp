// The diagram block's options: theme (with the accent and layout of "custom"), render width,
// templates and the fullscreen editor's round trip. Each choice is taken by the surface first
// (the next render uses it), stored through the editor, and rendered.

#include "widgets/blocks/diagram/diagram_surface.h"

#include "config/s.h"
#include "core/diagram/diagram_themes.h"
#include "core/diagram/render_options.h"
#include "core/editor/blocks/diagram_kind.h"
#include "widgets/common/block_questions.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>

namespace skerrow::rich {

namespace {

constexpr QChar kZw(0x200B);
const QString kDefaultAccent = QStringLiteral("#3B82F6");

struct ThemeText {
    const char* id;
    const char* en;
    const char* zh;
    const char* descEn;
    const char* descZh;
};
constexpr ThemeText kThemeTexts[] = {
    {"modern", "Modern", "现代", "Rounded corners, soft fills, smooth curves", "圆角、柔和填充、平滑曲线"},
    {"minimal", "Minimal", "极简", "Thin lines, no fills, monochrome", "细线条、无填充、黑白色调"},
    {"blueprint", "Blueprint", "蓝图", "Deep navy background, technical style", "深蓝底色、工程图风格"},
    {"pastel", "Pastel", "柔彩", "Candy colors, rounded and playful", "糖果色系、圆润活泼"},
    {"custom", "Custom", "自定义", "Choose your own accent color", "选择自定义主题色"},
};

const ThemeText* themeText(const QString& id) {
    for (const ThemeText& t : kThemeTexts)
        if (id == QLatin1String(t.id)) return &t;
    return nullptr;
}

// Below the control, its left edge kept inside the window.
QPoint below(QWidget* anchor, int menuWidth) {
    QWidget* window = anchor->window();
    const QPoint at = anchor->mapTo(window, QPoint(0, anchor->height() + 4));
    const int left = std::clamp(at.x(), 8, std::max(8, window->width() - menuWidth - 8));
    return window->mapToGlobal(QPoint(left, at.y()));
}

}  // namespace

QString DiagramSurface::themeLabel(const QString& id) {
    const ThemeText* t = themeText(id);
    return t ? localizedOrEnglish(QString::fromUtf8(t->en), QString::fromUtf8(t->zh)) : id;
}

QString DiagramSurface::themeDescription(const QString& id) {
    const ThemeText* t = themeText(id);
    return t ? localizedOrEnglish(QString::fromUtf8(t->descEn), QString::fromUtf8(t->descZh)) : QString();
}

json::Object DiagramSurface::renderOptions() const {
    DiagramMeta meta;
    json::Object options;
    options["theme"] = theme_.toStdString();
    if (accent_) options["accentColor"] = accent_->toStdString();
    const std::optional<int> layout[] = {layout_.fontSize, layout_.nodeSpacing, layout_.rankSpacing, layout_.padding};
    for (int i = 0; i < 4; ++i)
        if (layout[i]) options[diagram::kLayoutRanges[i].key] = std::int64_t(*layout[i]);
    meta.options = options;
    if (renderWidth_) meta.renderWidth = *renderWidth_;
    const QString paperHex = env_ ? env_->paperHex : QString();
    const QString inkHex = env_ ? env_->inkHex : QString();
    return diagram::buildRenderOptions(meta, paperHex, inkHex, theme_);
}

std::optional<QVariantMap> DiagramSurface::currentLayoutMap() const {
    QVariantMap m;
    const std::optional<int> layout[] = {layout_.fontSize, layout_.nodeSpacing, layout_.rankSpacing, layout_.padding};
    for (int i = 0; i < 4; ++i)
        if (layout[i]) m.insert(QString::fromLatin1(diagram::kLayoutRanges[i].key), *layout[i]);
    if (m.isEmpty()) return std::nullopt;
    return m;
}

void DiagramSurface::rerender() {
    const QString code = codeText();
    if (code.isEmpty()) return;
    auto rendering = triggerRender(code);
    Q_UNUSED(rendering);
}

void DiagramSurface::chooseTheme(const QString& id) {
    if (id.isEmpty() || id == theme_) return;
    theme_ = id;
    renderKey_ = renderKey();
    if (id != QLatin1String("custom")) {
        if (callbacks_.onThemeChanged) callbacks_.onThemeChanged(nodeId_, id, std::nullopt, std::nullopt);
        rerender();
    } else {
        if (!accent_) accent_ = kDefaultAccent;
        renderKey_ = renderKey();
        if (callbacks_.onThemeChanged) callbacks_.onThemeChanged(nodeId_, id, accent_, currentLayoutMap());
        rerender();
        afterFrame([this] {
            if (isVisible()) openAccentPicker();
        });
    }
    refreshChrome();
}

QCoro::Task<void> DiagramSurface::showThemeMenu() {
    if (!themeChip_ || !themeChip_->isVisible()) co_return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("diagramThemeMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(localizedOrEnglish(QStringLiteral("Diagram Theme"), QStringLiteral("图表主题")));
    menu->setFixedWidth(220);
    for (const diagram::DiagramTheme& t : diagram::diagramThemes()) {
        QAction* a = menu->addAction(themeLabel(t.id) + QStringLiteral("\n") + themeDescription(t.id));
        a->setData(t.id);
        a->setCheckable(true);
        a->setChecked(t.id == theme_);
        if (t.id == theme_) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
        }
    }
    std::weak_ptr<bool> alive = alive_;
    connect(menu, &QMenu::triggered, this, [this, alive](QAction* a) {
        if (auto l = alive.lock(); l && *l) chooseTheme(a->data().toString());
    });
    menu->popup(below(themeChip_, 220));
    co_return;
}

void DiagramSurface::storeTheme() {
    if (callbacks_.onThemeChanged)
        callbacks_.onThemeChanged(nodeId_, QStringLiteral("custom"), accent_, currentLayoutMap());
}

void DiagramSurface::applyAccentColor(const QString& hex) {
    const std::optional<QString> accent = normalizedAccent(hex);
    if (!accent) return;
    accent_ = accent;
    theme_ = QStringLiteral("custom");
    renderKey_ = renderKey();
    storeTheme();
    rerender();
    refreshChrome();
}

void DiagramSurface::applyLayoutValue(const QString& key, int value) {
    std::optional<int>* fields[] = {&layout_.fontSize, &layout_.nodeSpacing, &layout_.rankSpacing, &layout_.padding};
    for (int i = 0; i < 4; ++i) {
        const diagram::LayoutRange& r = diagram::kLayoutRanges[i];
        if (key != QLatin1String(r.key)) continue;
        *fields[i] = std::clamp(value, r.min, r.max);
        storeTheme();
        rerender();
        return;
    }
}

void DiagramSurface::openAccentPicker() {
    const DiagramSurfaceHooks& hooks = diagramSurfaceHooks();
    if (!hooks.openAccentPicker || !isVisible()) return;
    DiagramAccentRequest request;
    request.currentHex = accent_.value_or(kDefaultAccent);
    request.layout = layout_;
    request.kind = diagram::diagramKindOf(codeText());
    request.paper = paper();
    request.ink = ink();
    // The picker may outlive the block: its choices then go nowhere.
    std::weak_ptr<bool> alive = alive_;
    QPointer<DiagramSurface> self(this);
    DiagramSurfaceHooks::AccentCallbacks callbacks;
    callbacks.onAccent = [alive, self](QString hex) {
        if (auto a = alive.lock(); a && *a && self) self->applyAccentColor(hex);
    };
    callbacks.onLayout = [alive, self](QString key, int value) {
        if (auto a = alive.lock(); a && *a && self) self->applyLayoutValue(key, value);
    };
    hooks.openAccentPicker(accentEdit_ && accentEdit_->isVisible() ? static_cast<QWidget*>(accentEdit_) : this, request, callbacks);
}

void DiagramSurface::persistRenderWidth(std::optional<int> width) {
    if (callbacks_.onMetadataChanged)
        callbacks_.onMetadataChanged(nodeId_, QStringLiteral("diagramRenderWidth"), width ? QVariant(qint64(*width)) : QVariant());
}

void DiagramSurface::chooseRenderWidth(int value) {
    if (value == -2) {
        auto asking = askCustomWidth();
        Q_UNUSED(asking);
        return;
    }
    const std::optional<int> next = value == -1 ? std::nullopt : std::optional<int>(value);
    if (next == renderWidth_) return;
    renderWidth_ = next;
    renderKey_ = renderKey();
    persistRenderWidth(next);
    rerender();
    refreshChrome();
}

QCoro::Task<void> DiagramSurface::showWidthMenu() {
    if (!widthChip_ || !widthChip_->isVisible()) co_return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("diagramWidthMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(localizedOrEnglish(QStringLiteral("Render Width"), QStringLiteral("渲染宽度")));
    menu->setFixedWidth(160);
    const int current = renderWidth_.value_or(-1);
    auto add = [&](const QString& text, int value) {
        QAction* a = menu->addAction(text);
        a->setData(value);
        a->setCheckable(value != -2);
        a->setChecked(value == current);
    };
    add(localizedOrEnglish(QStringLiteral("Auto"), QStringLiteral("自适应")), -1);
    for (int w : {600, 800, 1200, 1600}) add(QString::number(w) + QStringLiteral("px"), w);
    add(QStringLiteral("Custom..."), -2);
    std::weak_ptr<bool> alive = alive_;
    connect(menu, &QMenu::triggered, this, [this, alive](QAction* a) {
        if (auto l = alive.lock(); l && *l) chooseRenderWidth(a->data().toInt());
    });
    menu->popup(below(widthChip_, 160));
    co_return;
}

std::optional<int> DiagramSurface::parseCustomWidth(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < diagram::kMinRenderWidth || v > diagram::kMaxRenderWidth) return std::nullopt;
    return v;
}

QCoro::Task<void> DiagramSurface::askCustomWidth() {
    const std::shared_ptr<bool> alive = alive_;
    // Without the host's questions the width is not asked.
    const std::shared_ptr<BlockQuestions> questions = env_ ? env_->questions : nullptr;
    if (!questions) co_return;
    TextQuestion request;
    request.title = localizedOrEnglish(QStringLiteral("Custom render width"), QStringLiteral("自定义渲染宽度"));
    request.label = localizedOrEnglish(QStringLiteral("Width (px)"), QStringLiteral("宽度（px）"));
    request.hint = QStringLiteral("400 – 4000");
    request.text = renderWidth_ ? QString::number(*renderWidth_) : QString();
    request.maxLength = 4;
    // An invalid width asks again with what was typed; cancelling ends it.
    for (;;) {
        const std::optional<QString> answer = co_await questions->askText(this, request);
        if (!*alive || !answer) co_return;
        if (const std::optional<int> w = parseCustomWidth(*answer)) {
            if (!isVisible() && !parentWidget()) co_return;
            renderWidth_ = *w;
            renderKey_ = renderKey();
            persistRenderWidth(*w);
            rerender();
            refreshChrome();
            co_return;
        }
        request.text = *answer;
        request.detail = localizedOrEnglish(QStringLiteral("Enter a whole number from 400 to 4000."),
                                            QStringLiteral("请输入 400 到 4000 之间的整数。"));
    }
}

void DiagramSurface::applyTemplate(const QString& code) {
    code_->setPlainText(code);  // a change like typing: dirty, pending, timer
    code_->moveCursor(QTextCursor::End);
    auto rendering = triggerRender(codeText());
    Q_UNUSED(rendering);
    renderPending_ = false;
    refreshChrome();
    emit heightChanged();
}

void DiagramSurface::openTemplatePicker() {
    const DiagramSurfaceHooks& hooks = diagramSurfaceHooks();
    if (!hooks.openTemplatePicker || !templateButton_ || !templateButton_->isVisible()) return;
    std::weak_ptr<bool> alive = alive_;
    QPointer<DiagramSurface> self(this);
    hooks.openTemplatePicker(templateButton_, paper(), [alive, self](QString code) {
        if (auto a = alive.lock(); a && *a && self) self->applyTemplate(code);
    });
}

QCoro::Task<void> DiagramSurface::openFullscreen() {
    const DiagramSurfaceHooks& hooks = diagramSurfaceHooks();
    if (!hooks.openFullscreen) co_return;
    const auto open = hooks.openFullscreen;
    const std::shared_ptr<bool> alive = alive_;
    commitCode();
    DiagramFullscreenInput input;
    input.values.code = codeText();
    input.values.theme = theme_;
    input.values.accentColor = accent_;
    input.values.renderWidth = renderWidth_;
    input.values.layout = layout_;
    input.language = values_.language;
    input.paperColorHex = env_ ? env_->paperHex : QString();
    input.inkColorHex = env_ ? env_->inkHex : QString();
    const QString sent = input.values.code;
    const std::optional<DiagramFullscreenResult> answer = co_await open(window(), input);
    if (!*alive) co_return;
    if (callbacks_.onFocusReturn) callbacks_.onFocusReturn();
    if (answer) applyFullscreenResult(*answer, sent);
}

void DiagramSurface::applyFullscreenResult(const DiagramFullscreenResult& r, const QString& codeSent) {
    const bool codeChanged = r.code != codeSent;
    const bool themeChanged = r.theme != theme_ || r.accentColor != accent_ || r.layout != layout_;
    const bool widthChanged = r.renderWidth != renderWidth_;
    if (codeChanged) {
        settingText_ = true;
        code_->setPlainText(r.code);
        code_->moveCursor(QTextCursor::End);
        settingText_ = false;
        codeDirty_ = true;
        commitCode();
    }
    if (themeChanged) {
        theme_ = r.theme;
        accent_ = r.accentColor ? normalizedAccent(*r.accentColor) : std::nullopt;
        layout_ = r.layout;
        if (callbacks_.onThemeChanged) {
            const bool custom = theme_ == QLatin1String("custom");
            callbacks_.onThemeChanged(nodeId_, theme_, custom ? accent_ : std::nullopt, custom ? currentLayoutMap() : std::nullopt);
        }
    }
    if (widthChanged) {
        renderWidth_ = r.renderWidth ? std::optional<int>(std::clamp(*r.renderWidth, diagram::kMinRenderWidth, diagram::kMaxRenderWidth))
                                     : std::nullopt;
        persistRenderWidth(renderWidth_);
    }
    if (codeChanged || themeChanged || widthChanged) {
        renderKey_ = renderKey();
        rerender();
        refreshChrome();
        emit heightChanged();
    }
}

}  // namespace skerrow::rich
