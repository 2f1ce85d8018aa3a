#include "widgets/blocks/diagram/diagram_fullscreen_editor.h"
#include "widgets/blocks/diagram/diagram_surface.h"

#include <QApplication>
#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include <qcoro/qcorotask.h>

#include "config/s.h"
#include "core/diagram/service/diagram_render_service.h"
#include "core/diagram/diagram_templates.h"
#include "core/diagram/diagram_themes.h"
#include "core/diagram/render_options.h"
#include "core/editor/blocks/diagram_kind.h"
#include "platform/platform_utils.h"
#include "platform/svg_drawing.h"
#include "utils/color_utils.h"
#include "utils/next_emission.h"
#include "widgets/blocks/diagram/diagram_accent_picker.h"
#include "widgets/blocks/diagram/diagram_code_field.h"
#include "widgets/blocks/diagram/diagram_template_picker.h"
#include "widgets/common/fullscreen_toggle_button.h"
#include "widgets/blocks/diagram/diagram_look.h"

namespace skerrow::rich {

namespace {

const QString kDefaultAccent = QStringLiteral("#3B82F6");

// The glyphs of the themes' icons, among those the application's icon font holds.
QString themeGlyph(const QString& id) {
    static const std::pair<const char*, const char*> glyphs[] = {
        {"modern", "auto_awesome"}, {"minimal", "rounded_corner"}, {"blueprint", "straighten"},
        {"pastel", "palette"},      {"custom", "color_lens"},
    };
    for (const auto& [theme, glyph] : glyphs)
        if (id == QLatin1String(theme)) return QString::fromLatin1(glyph);
    return QStringLiteral("palette");
}

QString widthLabel(const std::optional<int>& width) {
    return width ? QString::number(*width) + QStringLiteral("px") : localized(QStringLiteral("Auto"), QStringLiteral("自适应"));
}

// The picture of the latest good answer, fitted and centred; the wheel zooms (0.3 to 5), a
// drag pans.
class FullscreenPreview : public QWidget {
public:
    explicit FullscreenPreview(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("diagramFullscreenPreview"));
        setAccessibleName(localized(QStringLiteral("Diagram preview"), QStringLiteral("图表预览")));
        errors_ = new QLabel(this);
        errors_->setObjectName(QStringLiteral("diagramFullscreenErrors"));
        errors_->setWordWrap(true);
        errors_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        errors_->setStyleSheet(QStringLiteral("QLabel{background:rgba(229,57,53,20);border:1px solid rgba(229,57,53,64);"
                                              "border-radius:4px;color:#8B1A1A;padding:6px;font-size:10px;}"));
        errors_->hide();
    }
    void show(const std::optional<diagram::DiagramRenderResult>& shown, bool rendering, const QString& errors, QColor ink) {
        ink_ = ink;
        rendering_ = rendering;
        image_ = QImage();
        svg_.load(QByteArray());
        size_ = QSizeF();
        has_ = false;
        if (shown && shown->png) {
            // Within the decoding limit every diagram picture keeps to.
            QBuffer buffer;
            buffer.setData(*shown->png);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, "png");
            reader.setAllocationLimit(int(diagram::kMaxDecodedPictureBytes / (1024 * 1024)));
            image_ = reader.read();
            const double scale = shown->scale.value_or(1.0) > 0 ? shown->scale.value_or(1.0) : 1.0;
            size_ = QSizeF(image_.width() / scale, image_.height() / scale);
            has_ = !image_.isNull();
        } else if (shown && shown->svg) {
            svg_.load(shown->svg->toUtf8());
            size_ = svg_.defaultSize();
            has_ = svg_.isValid();
        }
        errors_->setText(errors);
        errors_->setVisible(!errors.isEmpty());
        placeErrors();
        update();
    }
    bool hasPicture() const { return has_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!has_) {
            QFont f = font();
            f.setPixelSize(14);
            f.setItalic(!rendering_);
            p.setFont(f);
            p.setPen(diagram_look::faded(ink_, 0.4));
            p.drawText(rect(), Qt::AlignCenter,
                       rendering_ ? localized(QStringLiteral("Rendering…"), QStringLiteral("渲染中…"))
                                  : localized(QStringLiteral("Click to add diagram"), QStringLiteral("点击添加流程图")));
            return;
        }
        const QRectF area = QRectF(rect()).adjusted(16, 16, -16, -16);
        // Natural size, narrowed only to the pane's width (a small diagram is never enlarged).
        const double fit = size_.isEmpty() ? 1 : std::min(1.0, area.width() / size_.width());
        const QSizeF drawn = size_ * fit * zoom_;
        // A picture taller than the pane starts at its top; the rest is reached by panning.
        const double top = drawn.height() > area.height() ? area.top() : area.center().y() - drawn.height() / 2;
        const QRectF target(QPointF(area.center().x() - drawn.width() / 2, top) + pan_, drawn);
        if (!image_.isNull()) p.drawImage(target, image_);
        else svg_.render(&p, target);
        if (rendering_) {
            p.setPen(diagram_look::faded(ink_, 0.5));
            p.drawText(QRectF(width() - 32, 8, 24, 16), Qt::AlignCenter, QStringLiteral("…"));
        }
    }
    void wheelEvent(QWheelEvent* e) override {
        const double step = e->angleDelta().y() > 0 ? 1.1 : 1 / 1.1;
        zoom_ = std::clamp(zoom_ * step, 0.3, 5.0);
        update();
        e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override { from_ = e->position(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        pan_ += e->position() - from_;
        from_ = e->position();
        update();
    }
    void resizeEvent(QResizeEvent*) override { placeErrors(); }

private:
    void placeErrors() {
        if (!errors_->isVisible()) return;
        const int w = width() - 16;
        const int h = std::min(errors_->heightForWidth(w), height() / 3);
        errors_->setGeometry(8, height() - 8 - h, w, h);
    }

    QLabel* errors_;
    QImage image_;
    SvgDrawing svg_;
    QSizeF size_;
    QColor ink_;
    QPointF pan_, from_;
    double zoom_ = 1;
    bool has_ = false;
    bool rendering_ = false;
};

class Divider : public QWidget {
public:
    Divider(QWidget* parent, std::function<void(int)> onDrag) : QWidget(parent), onDrag_(std::move(onDrag)) {
        setObjectName(QStringLiteral("diagramFullscreenDivider"));
        setCursor(Qt::SplitHCursor);
        setFixedWidth(DiagramFullscreenEditor::kDividerWidth);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(localized(QStringLiteral("Resize panes"), QStringLiteral("调整窗格")));
    }
    QColor ink;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(width() / 2, 0, 1, height()), diagram_look::faded(ink, hasFocus() ? 0.5 : 0.12));
    }
    void mousePressEvent(QMouseEvent* e) override { x_ = e->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        const double now = e->globalPosition().x();
        onDrag_(int(std::lround(now - x_)));
        x_ = now;
    }
    void keyPressEvent(QKeyEvent* e) override {
        // The keyboard moves the divider 20 px a step.
        if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
            onDrag_(e->key() == Qt::Key_Left ? -20 : 20);
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    std::function<void(int)> onDrag_;
    double x_ = 0;
};

QToolButton* toolButton(QWidget* parent, const QString& icon, const QString& tip, const QColor& ink) {
    auto* b = new QToolButton(parent);
    b->setIcon(diagram_look::glyphIcon(icon, diagram_look::faded(ink, 0.75), 18));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

}  // namespace

QString diagramThemeLabel(const QString& id) { return DiagramSurface::themeLabel(id); }

QCoro::Task<std::optional<DiagramFullscreenResult>> DiagramFullscreenEditor::run(QWidget* host, DiagramFullscreenInput input,
                                                                                 diagram::DiagramRenderService* service) {
    if (!host) co_return std::nullopt;
    QPointer<DiagramFullscreenEditor> editor =
        new DiagramFullscreenEditor(std::move(input), service ? *service : diagram::DiagramRenderService::shared(), host->window());
    editor->open();
    const int code = co_await nextEmission(editor.data(), &QDialog::finished);
    if (!editor) co_return std::nullopt;
    std::optional<DiagramFullscreenResult> answer;
    if (code == QDialog::Accepted) answer = editor->buildResult();
    editor->deleteLater();
    co_return answer;
}

DiagramFullscreenEditor::DiagramFullscreenEditor(DiagramFullscreenInput input, diagram::DiagramRenderService& service,
                                                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), input_(std::move(input)), service_(service) {
    setObjectName(QStringLiteral("diagramFullscreenEditor"));
    setWindowTitle(QStringLiteral("Mermaid — ") + localized(QStringLiteral("Fullscreen Edit"), QStringLiteral("全屏编辑")));
    setAccessibleName(windowTitle());
    setWindowModality(Qt::WindowModal);
    const QWidget& themed = parent ? *parent : *this;
    const QColor primary = diagram_look::primary(themed);
    paper_ = QVcolorWithFallback(input_.paperColorHex,
                                 diagram_look::isDarkTheme(themed) ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white));
    ink_ = QVgetHighContrastInkColor(paper_);
    dark_ = relativeLuminance(paper_) < 0.5;
    theme_ = input_.values.theme;
    accent_ = input_.values.accentColor;
    renderWidth_ = input_.values.renderWidth;
    setStyleSheet(QStringLiteral("#diagramFullscreenEditor{background:%1;} #diagramFullscreenEditor QLabel{color:%2;}"
                                 "#diagramFullscreenEditor QToolButton{color:%2;border:1px solid transparent;"
                                 "border-radius:6px;padding:3px 6px;}"
                                 "#diagramFullscreenEditor QToolButton:focus{border-color:%3;}"
                                 "#diagramFullscreenEditor QToolButton:hover{background:%4;}")
                      .arg(paper_.name(), ink_.name(QColor::HexArgb), primary.name(), diagram_look::faded(ink_, 0.06).name(QColor::HexArgb)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("diagramFullscreenToolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 64, 6);
    row->setSpacing(6);
    auto* icon = new QLabel(bar);
    icon->setPixmap(diagram_look::glyphIcon(QStringLiteral("account_tree"), diagram_look::faded(ink_, 0.7), 18).pixmap(18, 18));
    row->addWidget(icon);
    auto* title = new QLabel(windowTitle(), bar);
    QFont tf = title->font();
    tf.setPixelSize(14);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    row->addWidget(title);
    row->addSpacing(8);
    templateButton_ = toolButton(bar, QStringLiteral("dashboard"), localized(QStringLiteral("Template"), QStringLiteral("模板")), ink_);
    templateButton_->setObjectName(QStringLiteral("diagramFullscreenTemplate"));
    connect(templateButton_, &QToolButton::clicked, this, &DiagramFullscreenEditor::showTemplatePicker);
    row->addWidget(templateButton_);
    themeChip_ = new QToolButton(bar);
    themeChip_->setObjectName(QStringLiteral("diagramFullscreenTheme"));
    themeChip_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    themeChip_->setToolTip(localized(QStringLiteral("Diagram Theme"), QStringLiteral("图表主题")));
    themeChip_->setFocusPolicy(Qt::StrongFocus);
    connect(themeChip_, &QToolButton::clicked, this, &DiagramFullscreenEditor::showThemeMenu);
    row->addWidget(themeChip_);
    accentEdit_ = toolButton(bar, QStringLiteral("edit"), localized(QStringLiteral("Accent Color"), QStringLiteral("主题色")), ink_);
    accentEdit_->setObjectName(QStringLiteral("diagramFullscreenAccent"));
    connect(accentEdit_, &QToolButton::clicked, this, &DiagramFullscreenEditor::openAccentDialog);
    row->addWidget(accentEdit_);
    widthChip_ = new QToolButton(bar);
    widthChip_->setObjectName(QStringLiteral("diagramFullscreenWidth"));
    widthChip_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    widthChip_->setIcon(diagram_look::glyphIcon(QStringLiteral("zoom_out_map"), diagram_look::faded(ink_, 0.75), 16));
    widthChip_->setToolTip(localized(QStringLiteral("Render Width"), QStringLiteral("渲染宽度")));
    widthChip_->setFocusPolicy(Qt::StrongFocus);
    connect(widthChip_, &QToolButton::clicked, this, &DiagramFullscreenEditor::showWidthMenu);
    row->addWidget(widthChip_);
    auto* help = toolButton(bar, QStringLiteral("help"), localized(QStringLiteral("Mermaid Docs"), QStringLiteral("Mermaid 文档")), ink_);
    help->setObjectName(QStringLiteral("diagramFullscreenHelp"));
    connect(help, &QToolButton::clicked, this, [] { safeLaunchUrl(QStringLiteral("https://mermaid.js.org/intro/")); });
    row->addWidget(help);
    auto* sep = new QWidget(bar);
    sep->setFixedSize(1, 20);
    sep->setStyleSheet(QStringLiteral("background:%1;").arg(diagram_look::faded(ink_, 0.15).name(QColor::HexArgb)));
    row->addWidget(sep);
    renderButton_ = new QToolButton(bar);
    renderButton_->setObjectName(QStringLiteral("diagramFullscreenRender"));
    renderButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    renderButton_->setToolTip(localized(QStringLiteral("Render preview (Ctrl+Enter)"), QStringLiteral("渲染预览 (Ctrl+Enter)")));
    renderButton_->setFocusPolicy(Qt::StrongFocus);
    connect(renderButton_, &QToolButton::clicked, this, [this] {
        if (!rendering_) manualRender();
    });
    row->addWidget(renderButton_);
    row->addStretch(1);
    column->addWidget(bar);
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background:%1;").arg(diagram_look::faded(ink_, 0.10).name(QColor::HexArgb)));
    column->addWidget(rule);

    body_ = new QWidget(this);
    body_->installEventFilter(this);
    column->addWidget(body_, 1);
    codePane_ = new QWidget(body_);
    codePane_->setObjectName(QStringLiteral("diagramFullscreenCodePane"));
    codePane_->setAttribute(Qt::WA_StyledBackground);
    codePane_->setStyleSheet(QStringLiteral("#diagramFullscreenCodePane{background:%1;}")
                                 .arg(diagram_look::faded(ink_, dark_ ? 0.04 : 0.025).name(QColor::HexArgb)));
    auto* paneColumn = new QVBoxLayout(codePane_);
    paneColumn->setContentsMargins(0, 0, 0, 0);
    paneColumn->setSpacing(0);
    code_ = new DiagramCodeField(codePane_);
    code_->setFrameShape(QFrame::NoFrame);
    code_->setLineNumbersVisible(true);
    code_->setFontSizeKeysEnabled(true);
    code_->setDark(dark_);
    code_->setInk(ink_);
    code_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;}"));
    code_->setPlainText(input_.values.code);
    code_->moveCursor(QTextCursor::End);
    code_->document()->clearUndoRedoStacks();
    connect(code_, &DiagramCodeField::codeEdited, this, &DiagramFullscreenEditor::onChanged);
    connect(code_, &DiagramCodeField::renderRequested, this, &DiagramFullscreenEditor::manualRender);
    paneColumn->addWidget(code_, 1);
    auto* hint = new QPushButton(codePane_);
    hint->setObjectName(QStringLiteral("diagramFullscreenHint"));
    hint->setAutoDefault(false);
    hint->setFlat(true);
    hint->setText(localized(QStringLiteral("Code modified — press Ctrl+Enter to render preview"),
                            QStringLiteral("代码已修改 — 按 Ctrl+Enter 渲染预览")));
    hint->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;padding:6px 10px;text-align:left;}")
                            .arg(diagram_look::faded(primary, 0.12).name(QColor::HexArgb), primary.name()));
    connect(hint, &QPushButton::clicked, this, [this] {
        if (!rendering_) manualRender();
    });
    hint_ = hint;
    paneColumn->addWidget(hint_);
    errorStrip_ = new QLabel(codePane_);
    errorStrip_->setObjectName(QStringLiteral("diagramFullscreenErrorStrip"));
    errorStrip_->setWordWrap(true);
    errorStrip_->setStyleSheet(QStringLiteral("QLabel{background:rgba(229,57,53,30);color:#C62828;padding:6px 10px;"
                                              "font-family:'JetBrains Mono','Consolas',monospace;}"));
    paneColumn->addWidget(errorStrip_);
    auto* divider = new Divider(body_, [this](int dx) { dragDivider(dx); });
    divider->ink = ink_;
    divider_ = divider;
    preview_ = new FullscreenPreview(body_);

    exit_ = new FullscreenToggleButton({.enter = false, .onPressed = [this] { finish(); }, .background = paper_, .foreground = ink_}, this);
    exit_->setObjectName(QStringLiteral("diagramFullscreenExit"));
    exit_->setAccessibleName(static_cast<FullscreenToggleButton*>(exit_)->tooltipText());

    setTabOrder(code_, templateButton_);
    if (parent) parent->installEventFilter(this);
    fitToWindow();
    refreshChrome();
    refreshPreview();
    startRender(input_.values.code);
}

DiagramFullscreenEditor::~DiagramFullscreenEditor() {
    *alive_ = false;
    debounce_.stop();
}

QString DiagramFullscreenEditor::cleanCode() const { return code_->toPlainText(); }

DiagramFullscreenResult DiagramFullscreenEditor::buildResult() const {
    DiagramFullscreenResult r;
    r.code = code_->toPlainText();
    r.theme = theme_;
    r.accentColor = accent_;
    r.renderWidth = renderWidth_;
    r.layout = input_.values.layout;
    return r;
}

json::Object DiagramFullscreenEditor::renderOptions() const {
    // The block's own builder, so equal choices share the block's cache entries.
    DiagramMeta meta;
    json::Object stored;
    stored["theme"] = json::str(theme_);
    if (accent_) stored["accentColor"] = json::str(*accent_);
    const DiagramLayoutValues& l = input_.values.layout;
    if (l.fontSize) stored["layoutFontSize"] = std::int64_t(*l.fontSize);
    if (l.nodeSpacing) stored["layoutNodeSpacing"] = std::int64_t(*l.nodeSpacing);
    if (l.rankSpacing) stored["layoutRankSpacing"] = std::int64_t(*l.rankSpacing);
    if (l.padding) stored["layoutPadding"] = std::int64_t(*l.padding);
    meta.options = stored;
    if (renderWidth_) meta.renderWidth = *renderWidth_;
    return diagram::buildRenderOptions(meta, input_.paperColorHex, input_.inkColorHex, QString());
}

void DiagramFullscreenEditor::finish() {
    debounce_.stop();
    accept();
}

QCoro::Task<void> DiagramFullscreenEditor::triggerRender(QString code) {
    if (code.trimmed().isEmpty()) {
        result_.reset();
        rendering_ = false;
        refreshChrome();
        refreshPreview();
        co_return;
    }
    const int generation = ++generation_;
    rendering_ = true;
    refreshChrome();
    refreshPreview();
    const QString language = input_.language.isEmpty() ? QStringLiteral("mermaid") : input_.language;
    QPointer<DiagramFullscreenEditor> self = this;
    diagram::DiagramRenderService* service = &service_;
    diagram::DiagramRenderResult r = co_await service->render(code, language, renderOptions());
    // Only the newest request's answer is shown, and none once the editor is gone.
    if (!self || generation != self->generation_) co_return;
    self->rendering_ = false;
    self->renderPending_ = false;
    if (r.hasImage()) self->lastGood_ = r;
    self->result_ = std::move(r);
    self->refreshChrome();
    self->refreshPreview();
    Q_EMIT self->rendered();
}

void DiagramFullscreenEditor::startRender(const QString& code) {
    auto rendering = triggerRender(code);
    Q_UNUSED(rendering);
}

void DiagramFullscreenEditor::manualRender() {
    startRender(code_->toPlainText());
    renderPending_ = false;
    refreshChrome();
}

void DiagramFullscreenEditor::onChanged() {
    renderPending_ = true;
    refreshChrome();
    if (diagram::diagramKindOf(code_->toPlainText()).isEmpty()) {
        debounce_.stop();
        return;
    }
    const std::shared_ptr<bool> alive = alive_;
    debounce_.start(kRenderDebounceMs, [this, alive] {
        if (*alive && renderPending_) manualRender();
    });
}

void DiagramFullscreenEditor::chooseTheme(const QString& id) {
    if (id == theme_) return;
    theme_ = id;
    const bool custom = id == QLatin1String("custom");
    if (custom && !accent_) accent_ = kDefaultAccent;
    refreshChrome();
    if (!code_->toPlainText().trimmed().isEmpty()) startRender(code_->toPlainText());
    if (custom) {
        const std::shared_ptr<bool> alive = alive_;
        QTimer::singleShot(0, this, [this, alive] {
            if (*alive) openAccentDialog();
        });
    }
}

void DiagramFullscreenEditor::chooseAccent(const QString& hex) {
    accent_ = hex;
    refreshChrome();
    if (!code_->toPlainText().trimmed().isEmpty()) startRender(code_->toPlainText());
}

void DiagramFullscreenEditor::chooseRenderWidth(int value) {
    if (value == -2) {
        auto asking = askCustomWidth();
        Q_UNUSED(asking);
        return;
    }
    const std::optional<int> chosen = value == -1 ? std::nullopt : std::optional<int>(value);
    if (chosen == renderWidth_) return;
    renderWidth_ = chosen;
    refreshChrome();
    if (!code_->toPlainText().trimmed().isEmpty()) startRender(code_->toPlainText());
}

QCoro::Task<void> DiagramFullscreenEditor::askCustomWidth() {
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("diagramCustomWidthDialog"));
    dialog->setWindowTitle(localized(QStringLiteral("Custom render width"), QStringLiteral("自定义渲染宽度")));
    dialog->setAccessibleName(dialog->windowTitle());
    auto* column = new QVBoxLayout(dialog);
    auto* heading = new QLabel(dialog->windowTitle(), dialog);
    column->addWidget(heading);
    auto* fieldRow = new QHBoxLayout;
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("diagramCustomWidthField"));
    field->setAccessibleName(dialog->windowTitle());
    field->setPlaceholderText(QStringLiteral("400 – 4000"));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    if (renderWidth_) field->setText(QString::number(*renderWidth_));
    fieldRow->addWidget(field, 1);
    fieldRow->addWidget(new QLabel(QStringLiteral("px"), dialog));
    column->addLayout(fieldRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), dialog);
    auto* ok = new QPushButton(localized(QStringLiteral("OK"), QStringLiteral("确定")), dialog);
    cancel->setAutoDefault(false);
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    int chosen = 0;
    const auto submit = [dialog, field, &chosen] {
        bool isNumber = false;
        const int n = field->text().trimmed().toInt(&isNumber);
        // Anything else keeps the dialog open, without a message.
        if (!isNumber || n < diagram::kMinRenderWidth || n > diagram::kMaxRenderWidth) return;
        chosen = n;
        dialog->accept();
    };
    connect(ok, &QPushButton::clicked, dialog, submit);
    connect(field, &QLineEdit::returnPressed, dialog, submit);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    popup_ = dialog;
    dialog->open();
    field->setFocus();
    const std::shared_ptr<bool> alive = alive_;
    const int code = co_await nextEmission(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
    if (!*alive || code != QDialog::Accepted) co_return;
    renderWidth_ = chosen;
    refreshChrome();
    if (!code_->toPlainText().trimmed().isEmpty()) startRender(code_->toPlainText());
}

void DiagramFullscreenEditor::openAccentDialog() {
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("diagramAccentDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(localized(QStringLiteral("Accent Color"), QStringLiteral("主题色")));
    dialog->setAccessibleName(dialog->windowTitle());
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(dialog->windowTitle(), dialog));
    auto* grid = new QHBoxLayout;
    grid->setSpacing(8);
    QAbstractButton* focus = nullptr;
    for (const QString& hex : diagramAccentPresets()) {
        auto* s = new DiagramAccentSwatch(hex, diagram_look::faded(diagram_look::onSurface(*this), 0.9), dialog);
        s->setChecked(accent_ && *accent_ == hex);
        if (!focus || s->isChecked()) focus = s;
        const std::shared_ptr<bool> alive = alive_;
        connect(s, &QAbstractButton::clicked, dialog, [this, alive, dialog, hex] {
            dialog->accept();
            if (*alive) chooseAccent(hex);
        });
        grid->addWidget(s);
    }
    column->addLayout(grid);
    popup_ = dialog;
    dialog->open();
    if (focus) focus->setFocus();
}

QPoint DiagramFullscreenEditor::menuPosition(QWidget* anchor, int menuWidth) const {
    const QRect box(anchor->mapTo(this, QPoint(0, 0)), anchor->size());
    const int left = std::clamp(box.left(), 8, std::max(8, width() - menuWidth - 8));
    return mapToGlobal(QPoint(left, box.bottom() + 1 + 4));
}

void DiagramFullscreenEditor::showThemeMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("diagramFullscreenThemeMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(kThemeMenuWidth);
    for (const diagram::DiagramTheme& t : diagram::diagramThemes()) {
        QAction* a = menu->addAction(diagram_look::glyphIcon(themeGlyph(t.id), diagram_look::faded(ink_, 0.8), 18), diagramThemeLabel(t.id));
        a->setCheckable(true);
        a->setChecked(t.id == theme_);
        if (t.id == theme_) {
            QFont f = a->font();
            f.setWeight(QFont::DemiBold);
            a->setFont(f);
        }
        const QString id = t.id;
        const std::shared_ptr<bool> alive = alive_;
        connect(a, &QAction::triggered, this, [this, alive, id] {
            if (*alive) chooseTheme(id);
        });
    }
    popup_ = menu;
    menu->popup(menuPosition(themeChip_, kThemeMenuWidth));
}

void DiagramFullscreenEditor::showWidthMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("diagramFullscreenWidthMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(kWidthMenuWidth);
    const int current = renderWidth_.value_or(-1);
    for (int value : {-1, 600, 800, 1200, 1600, -2}) {
        const QString text = value == -2 ? localized(QStringLiteral("Custom..."), QStringLiteral("自定义..."))
                                         : widthLabel(value == -1 ? std::nullopt : std::optional<int>(value));
        QAction* a = menu->addAction(text);
        if (value != -2) {
            a->setCheckable(true);
            a->setChecked(value == current);
            if (value == current) {
                QFont f = a->font();
                f.setWeight(QFont::DemiBold);
                a->setFont(f);
            }
        }
        const std::shared_ptr<bool> alive = alive_;
        connect(a, &QAction::triggered, this, [this, alive, value] {
            if (*alive) chooseRenderWidth(value);
        });
    }
    popup_ = menu;
    menu->popup(menuPosition(widthChip_, kWidthMenuWidth));
}

void DiagramFullscreenEditor::showTemplatePicker() {
    const std::shared_ptr<bool> alive = alive_;
    popup_ = DiagramTemplatePicker::open(templateButton_, input_.paperColorHex, [this, alive](const diagram::DiagramTemplate& t) {
        if (*alive) applyTemplate(t);
    });
}

void DiagramFullscreenEditor::applyTemplate(const diagram::DiagramTemplate& t) {
    code_->replaceAll(t.code);  // runs onChanged: the timer starts and finds the code clean
    startRender(t.code);
    renderPending_ = false;
    refreshChrome();
}

int DiagramFullscreenEditor::codePaneWidthFor(int bodyWidth, double ratio) {
    const int a = bodyWidth - kDividerWidth;
    if (a < 2 * kMinPane) return kMinPane;
    return std::clamp(int(std::lround(a * ratio)), kMinPane, a - kMinPane);
}

int DiagramFullscreenEditor::codePaneWidth() const { return codePane_->width(); }

void DiagramFullscreenEditor::dragDivider(int dx) {
    const int a = std::max(1, body_->width() - kDividerWidth);
    splitRatio_ = std::clamp((splitRatio_ * a + dx) / a, 0.2, 0.8);
    layoutBody();
}

void DiagramFullscreenEditor::layoutBody() {
    const int w = body_->width(), h = body_->height();
    const int code = codePaneWidthFor(w, splitRatio_);
    codePane_->setGeometry(0, 0, code, h);
    divider_->setGeometry(code, 0, kDividerWidth, h);
    preview_->setGeometry(code + kDividerWidth, 0, std::max(0, w - code - kDividerWidth), h);
}

void DiagramFullscreenEditor::refreshChrome() {
    themeChip_->setIcon(diagram_look::glyphIcon(themeGlyph(theme_), diagram_look::faded(ink_, 0.75), 16));
    themeChip_->setText(diagramThemeLabel(theme_) + QStringLiteral("  ▾"));
    themeChip_->setAccessibleName(localized(QStringLiteral("Diagram Theme: "), QStringLiteral("图表主题：")) + diagramThemeLabel(theme_));
    const bool custom = theme_ == QLatin1String("custom") && accent_;
    accentEdit_->setVisible(custom);
    if (custom) {
        QPixmap dot(20, 20);
        dot.fill(Qt::transparent);
        QPainter p(&dot);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QColor c = normalizeAccentHex(*accent_) ? diagram::parseHexColor(*accent_) : QColor(0x21, 0x96, 0xF3);
        p.setBrush(c);
        p.drawEllipse(QRectF(5, 5, 10, 10));
        p.end();
        accentEdit_->setIcon(QIcon(dot));
        accentEdit_->setText(QStringLiteral("✎"));
        accentEdit_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        accentEdit_->setAccessibleName(localized(QStringLiteral("Accent Color "), QStringLiteral("主题色 ")) + *accent_);
    }
    widthChip_->setText(widthLabel(renderWidth_) + QStringLiteral("  ▾"));
    widthChip_->setAccessibleName(localized(QStringLiteral("Render Width: "), QStringLiteral("渲染宽度：")) + widthLabel(renderWidth_));
    if (rendering_) {
        renderButton_->setText(localized(QStringLiteral("Rendering…"), QStringLiteral("渲染中…")));
        renderButton_->setIcon(QIcon());
    } else if (renderPending_) {
        renderButton_->setText(localized(QStringLiteral("Render"), QStringLiteral("渲染")));
        renderButton_->setIcon(diagram_look::glyphIcon(QStringLiteral("preview"), diagram_look::primary(*this), 16));
    } else {
        renderButton_->setText(QString());
        renderButton_->setIcon(diagram_look::glyphIcon(QStringLiteral("preview"), diagram_look::faded(ink_, 0.75), 18));
    }
    renderButton_->setAccessibleName(renderButton_->toolTip());
    const bool failed = result_ && !result_->hasImage();
    hint_->setVisible(renderPending_ && !failed);
    QStringList messages;
    if (failed)
        for (const diagram::DiagramDiagnostic& d : result_->diagnostics) messages << d.message;
    const QString joined = messages.join(QStringLiteral("; "));
    const QFontMetrics fm(errorStrip_->font());
    errorStrip_->setText(fm.elidedText(joined, Qt::ElideRight, std::max(60, codePane_->width() - 20) * 2));
    errorStrip_->setAccessibleName(joined);
    errorStrip_->setVisible(failed);
}

void DiagramFullscreenEditor::refreshPreview() {
    const std::optional<diagram::DiagramRenderResult>& shown = result_ && result_->hasImage() ? result_ : lastGood_;
    QStringList errors;
    if (result_)
        for (const diagram::DiagramDiagnostic& d : result_->diagnostics)
            if (d.level == diagram::DiagramDiagnosticLevel::error) errors << d.message;
    static_cast<FullscreenPreview*>(preview_)->show(shown, rendering_, errors.join(QLatin1Char('\n')), ink_);
}

void DiagramFullscreenEditor::fitToWindow() {
    if (QWidget* p = parentWidget()) setGeometry(QRect(p->mapToGlobal(QPoint(0, 0)), p->size()));
}

void DiagramFullscreenEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape belongs to a text field while one has the focus.
        // The code field has no use of its own for Escape (an input method's composition aside).
        QWidget* f = focusWidget();
        if (f == code_ && code_->isComposing()) return;
        if (f != code_ && (qobject_cast<QPlainTextEdit*>(f) || qobject_cast<QTextEdit*>(f) || qobject_cast<QLineEdit*>(f))) return;
        finish();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool DiagramFullscreenEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == body_ && event->type() == QEvent::Resize) {
        layoutBody();
        refreshChrome();
    }
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) fitToWindow();
    return QDialog::eventFilter(watched, event);
}

void DiagramFullscreenEditor::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutBody();
}

void DiagramFullscreenEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitToWindow();
    // Typing edits the code at once; Escape still closes.
    code_->setFocus(Qt::OtherFocusReason);
}

}  // namespace skerrow::rich
