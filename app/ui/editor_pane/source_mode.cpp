#include "ui/editor_pane/source_mode.h"

#include "ui/editor_pane/source_highlighter.h"

#include "config/s.h"
#include "core/paste/html_to_markdown.h"
#include "markdown/source_math.h"
#include "ui/editor_pane/source_preview.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/rich_doc_editor/latex_preview.h"
#include "widgets/rich_doc_editor/link_dialog.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/toolbar/search_toolbar.h"
#include "widgets/toolbar/source_selection_toolbar.h"

#include <QApplication>
#include <QColor>
#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace skerrow {

using markdown::MdActions;
using markdown::MdValue;

namespace {

const QString kTag = QStringLiteral("SourceMode");

// The body: the field or the preview, with the find bar kept at its top right.
class SourceBody final : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (onResize) onResize();
    }
};

bool isHighSurrogateAt(const QString& s, qsizetype i) { return i > 0 && i <= s.size() && s.at(i - 1).isHighSurrogate(); }

}  // namespace

SourceMode::SourceMode(PaneState& state, QPlainTextEdit* field, QWidget* parent)
    : QObject(parent), state_(state), field_(field) {
    auto* body = new SourceBody(parent);
    body->setObjectName(QStringLiteral("markdownBody"));
    body_ = body;
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    views_ = new QStackedWidget(body_);
    layout->addWidget(views_);
    field_->setParent(views_);
    views_->addWidget(field_);
    preview_ = new MarkdownPreview(views_);
    views_->addWidget(preview_);
    views_->setCurrentWidget(field_);
    body->onResize = [this] { placeBar(); };
    field_->setPlaceholderText(localized(QStringLiteral("Start writing..."), QStringLiteral("开始写作...")));
    field_->setContextMenuPolicy(Qt::CustomContextMenu);
    field_->installEventFilter(this);
    latex_ = new rich::LatexPreview(*field_, [this] { return paperColor(); });
    highlighter_ = new SourceHighlighter(field_->document(), field_->palette().color(QPalette::Text));
    {
        SourceSelectionToolbar::Actions a;
        a.copy = [this] { dispatchCommand(QStringLiteral("copy")); };
        a.cut = [this] { dispatchCommand(QStringLiteral("cut")); };
        a.paste = [this] { dispatchCommand(QStringLiteral("paste")); };
        a.bold = [this] { applyFormat(QStringLiteral("bold")); };
        a.italic = [this] { applyFormat(QStringLiteral("italic")); };
        a.underline = [this] { applyFormat(QStringLiteral("underline")); };
        a.strike = [this] { applyFormat(QStringLiteral("strike")); };
        a.link = [this] {
            auto t = handleLink();
            Q_UNUSED(t);
        };
        selectionBar_ = new SourceSelectionToolbar(field_, std::move(a));
        connect(field_, &QPlainTextEdit::selectionChanged, this, &SourceMode::updateSelectionToolbar);
    }
    fieldViewport_ = field_->viewport();
    fieldViewport_->installEventFilter(this);
    preview_->installEventFilter(this);
    previewViewport_ = preview_->viewport();
    previewViewport_->installEventFilter(this);
    // The preview's rules stay on its lines as it scrolls.
    connect(preview_->verticalScrollBar(), &QScrollBar::valueChanged, preview_->viewport(), qOverload<>(&QWidget::update));
    connect(field_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QPoint global = field_->mapToGlobal(at);
        // After the current task, as a menu of the pane's own.
        QTimer::singleShot(0, this, [this, global] { showContextMenu(global); });
    });
    connect(preview_, &MarkdownPreview::wikiLinkActivated, this, [this](const QString& target) {
        if (onOpenLink) onOpenLink(target);
    });
}

SourceMode::~SourceMode() { *alive_ = false; }

SearchToolbar* SourceMode::searchBar() const { return bar_.data(); }

markdown::MdUiLanguage SourceMode::language() const {
    return localized(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh") ? markdown::MdUiLanguage::chinese
                                                                                          : markdown::MdUiLanguage::english;
}

MdValue SourceMode::value() const {
    const QTextCursor c = field_->textCursor();
    MdValue v;
    v.text = field_->toPlainText();
    v.base = c.anchor();
    v.extent = c.position();
    return v;
}

void SourceMode::setValue(const MdValue& v) {
    const QString old = field_->toPlainText();
    if (old != v.text) {
        // Only the part that changed is replaced: the field's undo keeps one step of it.
        qsizetype p = 0;
        const qsizetype shorter = std::min(old.size(), v.text.size());
        while (p < shorter && old.at(p) == v.text.at(p)) ++p;
        if (isHighSurrogateAt(old, p)) --p;
        qsizetype s = 0;
        while (s < shorter - p && old.at(old.size() - 1 - s) == v.text.at(v.text.size() - 1 - s)) ++s;
        if (s > 0 && old.at(old.size() - s).isLowSurrogate()) --s;
        QTextCursor c(field_->document());
        c.setPosition(int(p));
        c.setPosition(int(old.size() - s), QTextCursor::KeepAnchor);
        c.insertText(v.text.mid(p, v.text.size() - p - s));
    }
    const int n = field_->document()->characterCount() - 1;
    QTextCursor sel(field_->document());
    sel.setPosition(std::clamp(v.base, 0, n));
    sel.setPosition(std::clamp(v.extent, 0, n), QTextCursor::KeepAnchor);
    field_->setTextCursor(sel);
}

void SourceMode::apply(const Action& action) {
    if (field_->isReadOnly() || state_.masked()) return;
    setValue(action(value()));
}

bool SourceMode::applyFormat(const QString& word) {
    if (word == QLatin1String("link") || word == QLatin1String("insertLink")) {
        auto t = handleLink();
        Q_UNUSED(t);
        return true;
    }
    MdValue out;
    if (!MdActions::byCommandWord(word, value(), &out, language())) return false;
    const markdown::MdUiLanguage lang = language();
    apply([word, lang](const MdValue& v) {
        MdValue r;
        MdActions::byCommandWord(word, v, &r, lang);
        return r;
    });
    return true;
}

void SourceMode::setHeading(int level) {
    apply([level](const MdValue& v) { return MdActions::setHeading(v, level); });
}

void SourceMode::handleTabIndent(bool shift) {
    apply(shift ? Action(&MdActions::outdent) : Action(&MdActions::indent));
    if (!field_->hasFocus()) field_->setFocus();
}

// ---- input -------------------------------------------------------------------------------------

bool SourceMode::maybeApplySmartEnterAfterNewline() {
    if (inSmartEnter_) return false;
    const MdValue v = value();
    const QString last = lastText_;
    bool continued = false;
    const int c = v.extent;
    if (v.valid() && v.collapsed() && v.text.size() == last.size() + 1 && c > 0 && v.text.at(c - 1) == QLatin1Char('\n') &&
        QStringView(v.text).left(c - 1) == QStringView(last).left(c - 1) && QStringView(v.text).mid(c) == QStringView(last).mid(c - 1)) {
        const int lineStart = c - 1 <= 0 ? 0 : int(last.lastIndexOf(QLatin1Char('\n'), c - 2) + 1);
        const QString line = last.mid(lineStart, c - 1 - lineStart);
        static const QRegularExpression task(QStringLiteral("^(\\s*)[-*]\\s+\\[( |x|X)\\]\\s+"));
        static const QRegularExpression bullet(QStringLiteral("^(\\s*)[-*+]\\s+"));
        static const QRegularExpression number(QStringLiteral("^(\\s*)(\\d+)\\.\\s+"));
        QString continuation;
        QRegularExpressionMatch m;
        if ((m = task.match(line)).hasMatch())
            continuation = m.captured(1) + QStringLiteral("- [ ] ");
        else if ((m = bullet.match(line)).hasMatch())
            continuation = m.captured(1) + QStringLiteral("- ");
        else if ((m = number.match(line)).hasMatch())
            continuation = m.captured(1) + QString::number(m.captured(2).toLongLong() + 1) + QStringLiteral(". ");
        if (!continuation.isEmpty() && !field_->isReadOnly()) {
            inSmartEnter_ = true;
            // Joined to the Enter's own undo step, so one undo takes both away.
            QTextCursor cursor = field_->textCursor();
            cursor.joinPreviousEditBlock();
            cursor.insertText(continuation);
            cursor.endEditBlock();
            field_->setTextCursor(cursor);
            inSmartEnter_ = false;
            continued = true;
        }
    }
    lastText_ = field_->toPlainText();
    return continued;
}

void SourceMode::dismissOverlays() {
    selectionBar_->remove();
    if (latex_->isShown()) latex_->close();
}

void SourceMode::resetLastText() { lastText_ = field_->toPlainText(); }

void SourceMode::insertTextIntoMarkdownAtCaret(const QString& text) {
    const MdValue v = value();
    if (!v.valid()) {
        setValue(MdActions::insertText(MdValue(v.text, -1, -1), text));
        return;
    }
    state_.suppressTextEcho = true;
    setValue(MdActions::insertText(v, text));
    state_.suppressTextEcho = false;
}

void SourceMode::insertPlainText(const QString& text) {
    const MdValue v = value();
    if (!v.valid() || field_->isReadOnly()) return;
    setValue(MdActions::insertText(v, text));
}

void SourceMode::insertTextAtCursor(const QString& text) {
    apply([text](const MdValue& v) { return MdActions::insertText(v, text); });
}

void SourceMode::dispatchCommand(const QString& command) {
    const MdValue v = value();
    if (!v.valid()) return;
    const QString selected = v.text.mid(v.start(), v.end() - v.start());
    QClipboard* clipboard = QApplication::clipboard();
    if (command == QLatin1String("copy")) {
        if (!selected.isEmpty()) clipboard->setText(selected);
    } else if (command == QLatin1String("cut")) {
        if (selected.isEmpty() || field_->isReadOnly()) return;
        clipboard->setText(selected);
        setValue(MdActions::insertText(v, QString()));
    } else if (command == QLatin1String("paste")) {
        const QString text = clipboard->text();
        if (text.isEmpty() || field_->isReadOnly()) return;
        setValue(MdActions::insertText(v, text));
    } else if (command == QLatin1String("selectAll")) {
        setValue(MdValue(v.text, 0, int(v.text.size())));
    }
}

void SourceMode::pasteUnified() {
    if (field_->isReadOnly() || state_.masked()) return;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data) return;
    if (data->hasHtml()) {
        const QString html = data->html();
        if (!html.trimmed().isEmpty()) {
            try {
                paste::HtmlConversion conversion = paste::convertHtml(html.toUtf8());
                // Web pictures stay as written (the preview shows them as boxes, never fetched);
                // others (inline data, local files) become links to their source.
                std::vector<paste::ImageOutcome> outcomes;
                for (const paste::PastedImage& image : conversion.images) outcomes.push_back({paste::isWebImageSource(image.source), {}});
                QString markdown = paste::conversionMarkdown(std::move(conversion), outcomes);
                while (!markdown.isEmpty() && markdown.back().isSpace()) markdown.chop(1);
                if (!markdown.trimmed().isEmpty()) {
                    insertTextIntoMarkdownAtCaret(markdown);
                    if (onPasted) onPasted();
                    return;
                }
            } catch (const std::exception& e) {
                log::info(kTag, QStringLiteral("rich paste fell back to plain text: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    }
    const QString text = data->hasText() ? data->text() : QString();
    if (text.trimmed().isEmpty()) return;
    insertTextIntoMarkdownAtCaret(text);
    if (onPasted) onPasted();
}

QColor SourceMode::paperColor() const {
    const QString hex = state_.look().editorPaperColorHex;
    return hex.trimmed().isEmpty() ? QColor(Qt::white) : markdown::parseHexColor(hex);
}

QColor SourceMode::inkColor() const {
    const QColor p = paperColor();
    const double luminance = 0.2126 * p.redF() + 0.7152 * p.greenF() + 0.0722 * p.blueF();
    return luminance > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

rich::EditorPaper SourceMode::sourcePaper() const {
    const AppSettings s = state_.look();
    rich::EditorPaperInputs in;
    in.paperStyle = s.editorPaperStyle;
    in.paperColorHex = s.editorPaperColorHex.trimmed().isEmpty() ? QStringLiteral("#FFFFFF") : s.editorPaperColorHex;
    in.lineColorHex = s.editorLineColorHex;
    in.lineStyle = s.editorLineStyle;
    in.lined = s.editorLined;
    in.ink = inkColor();
    const QFontMetricsF fm(field_->font());
    // The field advances by whole pixels a line (its layout rounds each line's height up): the
    // rules take that pitch, or they drift off the lines of a font whose spacing is fractional.
    in.metrics.height = std::ceil(fm.lineSpacing());
    const QTextBlock firstBlock = field_->document()->firstBlock();
    if (firstBlock.layout() && firstBlock.layout()->lineCount() > 0) in.metrics.height = firstBlock.layout()->lineAt(0).height();
    in.metrics.baseline = fm.ascent();
    // The top of the first line in view: the rules follow it as the field scrolls.
    const QTextCursor first = field_->cursorForPosition(QPoint(0, 0));
    const QRect line = field_->cursorRect(first);
    in.firstLineTop = line.top();
    in.devicePixelRatio = field_->devicePixelRatioF();
    return rich::editorPaper(in);
}

QString fmtDate(const QDateTime& at) { return at.toString(QStringLiteral("yyyy年MM月dd日")); }

QString fmtTime(const QDateTime& at) { return at.toString(QStringLiteral("HH:mm")); }

QPoint placeSourceContextMenu(QSize window, QPoint at) {
    constexpr int kWidth = 260, kHeight = 380, kInset = 8;
    int x = at.x(), y = at.y();
    if (x + kWidth + kInset > window.width()) x = window.width() - kWidth - kInset;
    if (y + kHeight + kInset > window.height()) y = window.height() - kHeight - kInset;
    return {std::max(x, kInset), std::max(y, kInset)};
}

void SourceMode::showContextMenu(const QPoint& globalPos) {
    QMenu menu(field_);
    fillContextMenu(menu);
    menu.setMinimumWidth(260);
    selectionBar_->setMenuOpen(true);
    QPointer<SourceSelectionToolbar> bar = selectionBar_;
    QWidget* window = field_->window();
    const QPoint placed = placeSourceContextMenu(window->size(), window->mapFromGlobal(globalPos));
    menu.exec(window->mapToGlobal(placed));
    if (bar) bar->setMenuOpen(false);
}

void SourceMode::updateSelectionToolbar() {
    if (!state_.mounted) return;
    const MdValue v = value();
    std::optional<QRect> rect;
    if (v.valid() && !v.collapsed() && field_->isVisible() && field_->hasFocus()) {
        QTextCursor a(field_->document()), b(field_->document());
        a.setPosition(v.start());
        b.setPosition(v.end());
        QWidget* window = field_->window();
        const QRect ra = field_->cursorRect(a), rb = field_->cursorRect(b);
        const QRect local(QPoint(std::min(ra.left(), rb.left()), std::min(ra.top(), rb.top())),
                          QPoint(std::max(ra.right(), rb.right()), std::max(ra.bottom(), rb.bottom())));
        rect = QRect(field_->viewport()->mapTo(window, local.topLeft()), local.size());
    }
    const bool editable = !field_->isReadOnly() && !state_.masked();
    selectionBar_->update(rect, true, editable, editable && !QApplication::clipboard()->text().isEmpty(), paperColor(),
                          inkColor());
}

void SourceMode::fillContextMenu(QMenu& menu) {
    const MdValue v = value();
    const bool hasSelection = v.valid() && !v.collapsed();
    const bool editable = !field_->isReadOnly() && !state_.masked();
    const bool canPaste = !QApplication::clipboard()->text().isEmpty();
    menu.setObjectName(QStringLiteral("markdownContextMenu"));
    menu.setAccessibleName(localized(QStringLiteral("Markdown context menu"), QStringLiteral("Markdown 右键菜单")));
    // In the note's paper and ink, the ink faded for disabled entries.
    const QColor paper = paperColor(), ink = inkColor();
    QColor faded = ink;
    faded.setAlphaF(0.38);
    QColor hover = ink;
    hover.setAlphaF(0.08);
    menu.setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; }"
                                      "QMenu::item:disabled { color: %3; } QMenu::item:selected { background: %4; }")
                           .arg(paper.name(QColor::HexArgb), ink.name(QColor::HexArgb), faded.name(QColor::HexArgb),
                                hover.name(QColor::HexArgb)));
    auto add = [&](const QString& en, const QString& zh, bool enabled, std::function<void()> run) {
        QAction* a = menu.addAction(localized(en, zh));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, std::move(run));
    };
    add(QStringLiteral("Copy"), QStringLiteral("复制"), hasSelection, [this] { dispatchCommand(QStringLiteral("copy")); });
    add(QStringLiteral("Cut"), QStringLiteral("剪切"), hasSelection && editable, [this] { dispatchCommand(QStringLiteral("cut")); });
    add(QStringLiteral("Paste"), QStringLiteral("粘贴"), canPaste && editable, [this] { dispatchCommand(QStringLiteral("paste")); });
    add(QStringLiteral("Select All"), QStringLiteral("全选"), true, [this] { dispatchCommand(QStringLiteral("selectAll")); });
    menu.addSeparator();
    struct Format {
        const char* en;
        const char* zh;
        const char* word;
    };
    static const Format formats[] = {
        {"Bold", "加粗", "bold"},          {"Italic", "斜体", "italic"},         {"Underline", "下划线", "underline"},
        {"Strikethrough", "删除线", "strike"}, {"Inline Code", "行内代码", "code"}, {"Code Block", "代码块", "fence"},
        {"Blockquote", "引用", "quote"},    {"Bullet List", "无序列表", "bullet"}, {"Numbered List", "有序列表", "ordered"},
        {"Checklist", "任务列表", "task"},
    };
    for (const Format& f : formats) {
        const QString word = QString::fromLatin1(f.word);
        add(QString::fromUtf8(f.en), QString::fromUtf8(f.zh), editable, [this, word] { applyFormat(word); });
    }
    add(QStringLiteral("Link…"), QStringLiteral("超链接…"), editable, [this] {
        auto t = handleLink();
        Q_UNUSED(t);
    });
    menu.addSeparator();
    add(QStringLiteral("Insert current date"), QStringLiteral("插入当前日期"), editable,
        [this] { insertPlainText(fmtDate(Clock::current().now().toLocalTime())); });
    add(QStringLiteral("Insert current time"), QStringLiteral("插入当前时间"), editable,
        [this] { insertPlainText(fmtTime(Clock::current().now().toLocalTime())); });
    // The keyboard's way back to the rich editor (the menu key opens this menu).
    if (onRichModeRequested) {
        menu.addSeparator();
        add(QStringLiteral("Edit as Rich Text"), QStringLiteral("以富文本编辑"), true, [this] {
            if (onRichModeRequested) onRichModeRequested();
        });
    }
}

QCoro::Task<void> SourceMode::handleLink() {
    if (askingLink_ || field_->isReadOnly() || state_.masked()) co_return;
    const MdValue v = value();
    const int start = v.valid() ? v.start() : 0;
    const int end = v.valid() ? v.end() : 0;
    const QString selected = v.text.mid(start, end - start);
    DialogService::LinkRequest request;
    if (!selected.isEmpty()) std::tie(request.text, request.target) = rich::linkrules::prefill(selected);
    if (linkSources) request.sources = linkSources();
    // The source mode links notes by title only.
    request.sources.fetchBlocks = nullptr;
    request.paper = paperColor();
    request.ink = inkColor();
    request.title = localized(QStringLiteral("Insert Link"), QStringLiteral("插入链接"));
    const std::weak_ptr<bool> alive = alive_;
    // A switch to another note raises the generation.
    const quint64 generation = state_.loadGeneration;
    askingLink_ = true;
    std::optional<rich::LinkDialogResult> answer;
    try {
        auto asked = DialogService::instance().askLink(field_, std::move(request));
        answer = co_await std::move(asked);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("link dialog failed: %1").arg(QString::fromUtf8(e.what())));
    }
    const auto a = alive.lock();
    if (!a || !*a) co_return;
    askingLink_ = false;
    if (!answer || !state_.mounted || state_.loadGeneration != generation) co_return;
    const QString link = MdActions::linkMarkdown(answer->type == QLatin1String("wiki"), answer->target, answer->text);
    if (link.isEmpty()) co_return;
    apply([start, end, link](const MdValue& now) { return MdActions::replaceRange(now, start, end, link); });
    focusFieldLater();
}

// ---- keys --------------------------------------------------------------------------------------

bool SourceMode::handleKey(QKeyEvent* k) {
    const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrl = mods == Qt::ControlModifier;
    const bool onField = !previewVisible_;
    if (onField && k->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
        handleTabIndent(false);
        return true;
    }
    if (onField && (k->key() == Qt::Key_Backtab || (k->key() == Qt::Key_Tab && mods == Qt::ShiftModifier))) {
        handleTabIndent(true);
        return true;
    }
    if (onField && ctrl && k->key() == Qt::Key_B) {
        apply(&MdActions::toggleBold);
        return true;
    }
    if (onField && ctrl && k->key() == Qt::Key_I) {
        apply(&MdActions::toggleItalic);
        return true;
    }
    if (ctrl && (k->key() == Qt::Key_F || k->key() == Qt::Key_G)) {
        openFind(k->key() == Qt::Key_G);
        return true;
    }
    if (onField && ((ctrl && k->key() == Qt::Key_V) || (mods == Qt::ShiftModifier && k->key() == Qt::Key_Insert) ||
                    (mods == Qt::MetaModifier && k->key() == Qt::Key_V))) {
        pasteUnified();
        return true;
    }
    return false;
}

bool SourceMode::eventFilter(QObject* watched, QEvent* event) {
    // Compared, never followed: the field may be half torn down when its viewport's last events come.
    if (event->type() == QEvent::Paint && (watched == fieldViewport_ || watched == previewViewport_)) {
        // The paper first; the field or the preview draws its text over it.
        auto* viewport = static_cast<QWidget*>(watched);
        QPainter p(viewport);
        const rich::EditorPaper paper = watched == fieldViewport_ ? sourcePaper() : previewPaper();
        const QSizeF size = viewport->size();
        paper.paper.paint(p, size);
        if (paper.rules) paper.rules->paint(p, size);
        return false;
    }
    if (watched == fieldViewport_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Looked up after the press has moved the caret.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        std::weak_ptr<bool> alive = alive_;
        latex_->pointerDown([this, at, alive]() -> std::optional<rich::LatexPointerHit> {
            if (alive.expired()) return std::nullopt;
            return latexAt(at);
        });
    }
    if (watched == fieldViewport_ && event->type() == QEvent::Leave) latex_->pointerExit();
    // The field's ink comes with its style sheet; the styling follows it.
    if (watched == field_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        highlighter_->setInk(field_->palette().color(QPalette::Text));
    if (watched == field_ && (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide)) selectionBar_->remove();
    // A hidden field (the rich mode, another page) takes its card along, pinned or not.
    if (watched == field_ && event->type() == QEvent::Hide && latex_->isShown()) latex_->close();
    if (watched == field_ || watched == preview_) {
        if (event->type() == QEvent::ShortcutOverride) {
            // The window's shortcuts must not take the keys the source mode binds.
            QKeyEvent probe(QEvent::KeyPress, static_cast<QKeyEvent*>(event)->key(), static_cast<QKeyEvent*>(event)->modifiers());
            const int key = probe.key();
            const bool ours = (probe.modifiers() & Qt::ControlModifier) &&
                              (key == Qt::Key_B || key == Qt::Key_I || key == Qt::Key_F || key == Qt::Key_G || key == Qt::Key_V);
            if (ours) {
                event->accept();
                return true;
            }
        }
        if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event))) return true;
    }
    return QObject::eventFilter(watched, event);
}

std::optional<rich::LatexPointerHit> SourceMode::latexAt(const QPoint& viewportPos) const {
    if (!state_.mounted || !field_->isVisible()) return std::nullopt;
    const QString text = field_->toPlainText();
    std::optional<markdown::SourceMathHit> hit =
        markdown::findMathInSource(text, field_->cursorForPosition(viewportPos).position());
    if (!hit) hit = markdown::findMathInSource(text, field_->textCursor().position());
    if (!hit) return std::nullopt;
    QTextCursor middle(field_->document());
    middle.setPosition(std::clamp((hit->start + hit->end) / 2, 0, int(text.size())));
    const QRect caret = field_->cursorRect(middle);
    QWidget* window = field_->window();
    const QRectF rect(field_->viewport()->mapTo(window, caret.topLeft()), caret.size());
    return rich::LatexPointerHit{rect, hit->latex, hit->display};
}

// ---- find --------------------------------------------------------------------------------------

void SourceMode::rebuildMatches(bool keepIndex) {
    const int remembered = matchIndex_;
    matches_.clear();
    if (!keepIndex) matchIndex_ = 0;
    const QString text = field_->toPlainText();
    if (query_.isEmpty()) {
        matchIndex_ = 0;
        return;
    }
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(query_, from, Qt::CaseSensitive);
        if (at < 0) break;
        matches_.push_back(int(at));
        from = at + query_.size();
    }
    if (keepIndex) matchIndex_ = matches_.empty() ? 0 : std::clamp(remembered, 0, int(matches_.size()) - 1);
}

void SourceMode::selectCurrentMatch() {
    if (query_.isEmpty() || matches_.empty()) return;
    matchIndex_ = std::clamp(matchIndex_, 0, int(matches_.size()) - 1);
    const int at = matches_[size_t(matchIndex_)];
    const int end = at + int(query_.size());
    const QString text = field_->toPlainText();
    if (at < 0 || end > text.size()) return;
    setValue(MdValue(text, at, end));
    field_->centerCursor();
}

void SourceMode::openFind(bool withReplace) {
    searchVisible_ = true;
    replaceVisible_ = withReplace;
    rebuildMatches();
    if (!matches_.empty()) {
        matchIndex_ = 0;
        selectCurrentMatch();
    }
    syncBar();
    if (bar_) bar_->focusQuery();
}

void SourceMode::activateSearchBar() {
    searchVisible_ = true;
    syncBar();
    QPointer<SearchToolbar> bar = bar_;
    QTimer::singleShot(0, this, [bar] {
        if (bar) bar->focusQuery();
    });
}

void SourceMode::closeFind() {
    searchVisible_ = false;
    replaceVisible_ = false;
    replaceText_.clear();
    query_.clear();
    matches_.clear();
    matchIndex_ = 0;
    if (bar_) {
        bar_->hide();
        bar_->deleteLater();
        bar_ = nullptr;
    }
    if (previewVisible_) refreshPreview();
    focusFieldLater();
}

void SourceMode::setQuery(const QString& query) {
    query_ = query;
    rebuildMatches();
    if (!matches_.empty()) {
        matchIndex_ = 0;
        selectCurrentMatch();
    }
    syncBar();
    if (previewVisible_) refreshPreview();
}

void SourceMode::findNext() {
    if (matches_.empty()) return;
    matchIndex_ = (matchIndex_ + 1) % int(matches_.size());
    selectCurrentMatch();
    syncBar();
    if (!previewVisible_) focusFieldLater();
}

void SourceMode::findPrev() {
    if (matches_.empty()) return;
    matchIndex_ = (matchIndex_ - 1 + int(matches_.size())) % int(matches_.size());
    selectCurrentMatch();
    syncBar();
    if (!previewVisible_) focusFieldLater();
}

void SourceMode::replaceOne() {
    if (query_.isEmpty() || matches_.empty() || matchIndex_ < 0 || matchIndex_ >= int(matches_.size()) || field_->isReadOnly())
        return;
    const QString text = field_->toPlainText();
    const int at = matches_[size_t(matchIndex_)];
    if (at < 0 || at + query_.size() > text.size() || QStringView(text).mid(at, query_.size()) != query_) {
        // A stale match is never replaced.
        rebuildMatches();
        syncBar();
        return;
    }
    state_.suppressTextEcho = true;
    MdValue replaced = MdActions::insertText(MdValue(text, at, at + int(query_.size())), replaceText_);
    setValue(replaced);
    rebuildMatches(true);
    if (!matches_.empty()) {
        // The match that followed the replaced one moved into its index.
        selectCurrentMatch();
    } else {
        matchIndex_ = 0;
    }
    state_.suppressTextEcho = false;
    syncBar();
    focusFieldLater();
}

void SourceMode::replaceAll() {
    const QString text = field_->toPlainText();
    if (query_.isEmpty() || !text.contains(query_) || field_->isReadOnly()) return;
    QString next = text;
    next.replace(query_, replaceText_, Qt::CaseSensitive);
    state_.suppressTextEcho = true;
    matches_.clear();
    matchIndex_ = 0;
    setValue(MdValue(next, 0));
    rebuildMatches();
    state_.suppressTextEcho = false;
    syncBar();
    focusFieldLater();
}

void SourceMode::syncBar() {
    if (!searchVisible_) return;
    if (!bar_) {
        bar_ = new SearchToolbar(body_);
        connect(bar_, &SearchToolbar::closeClicked, this, &SourceMode::closeFind);
        connect(bar_, &SearchToolbar::nextClicked, this, &SourceMode::findNext);
        connect(bar_, &SearchToolbar::prevClicked, this, &SourceMode::findPrev);
        connect(bar_, &SearchToolbar::replaceClicked, this, &SourceMode::replaceOne);
        connect(bar_, &SearchToolbar::replaceAllClicked, this, &SourceMode::replaceAll);
        connect(bar_, &SearchToolbar::queryChanged, this, &SourceMode::setQuery);
        connect(bar_, &SearchToolbar::replaceTextChanged, this, &SourceMode::setReplaceText);
        connect(bar_, &rich::FindReplacePanel::openRequested, this, &SourceMode::openFind);
    }
    bar_->update({int(matches_.size()), matchIndex_, query_, replaceVisible_});
    bar_->show();
    bar_->raise();
    placeBar();
}

void SourceMode::placeBar() {
    if (!bar_) return;
    bar_->adjustSize();
    const int width = std::min(360, std::max(bar_->sizeHint().width(), 280));
    bar_->resize(std::min(width, body_->width()), bar_->sizeHint().height());
    bar_->move(std::max(0, body_->width() - bar_->width() - 24), 0);
}

void SourceMode::focusFieldLater() {
    QPointer<QPlainTextEdit> field = field_;
    const bool preview = previewVisible_;
    QTimer::singleShot(0, this, [field, preview] {
        if (field && !preview) field->setFocus();
    });
}

// ---- preview -----------------------------------------------------------------------------------

rich::EditorPaper SourceMode::previewPaper() const {
    const AppSettings s = state_.look();
    rich::EditorPaperInputs in;
    in.paperStyle = s.editorPaperStyle;
    in.paperColorHex = s.editorPaperColorHex.trimmed().isEmpty() ? QStringLiteral("#FFFFFF") : s.editorPaperColorHex;
    in.lineColorHex = s.editorLineColorHex;
    in.lineStyle = s.editorLineStyle;
    in.lined = s.editorLined;
    in.ink = inkColor();
    // "Ag" on a forced strut of the preview's size and line height: the text sits centred in it.
    const markdown::PreviewStyle style = previewStyle();
    QFont font = preview_->font();
    font.setPixelSize(std::max(1, int(std::lround(style.fontSize))));
    const QFontMetricsF fm(font);
    in.metrics.height = style.fontSize * style.lineHeight;
    in.metrics.baseline = (in.metrics.height - fm.height()) / 2 + fm.ascent();
    in.scrollOffset = preview_->verticalScrollBar()->value();
    in.firstLineTop = 8;
    in.devicePixelRatio = preview_->devicePixelRatioF();
    return rich::editorPaper(in);
}

markdown::PreviewStyle SourceMode::previewStyle() const {
    const AppSettings s = state_.look();
    markdown::PreviewStyle style;
    if (s.editorFontFamily && *s.editorFontFamily != QStringLiteral("系统默认")) style.fontFamily = *s.editorFontFamily;
    if (s.editorFontSize > 0) style.fontSize = s.editorFontSize;
    if (s.editorLineHeight > 0) style.lineHeight = s.editorLineHeight;
    style.ink = markdown::parseHexColor(s.editorFontColorHex);
    style.ligatures = s.editorLigatures;
    return style;
}

void SourceMode::setPreviewVisible(bool on) {
    previewVisible_ = on;
    if (on) refreshPreview();
    views_->setCurrentWidget(on ? static_cast<QWidget*>(preview_) : static_cast<QWidget*>(field_));
    if (bar_) bar_->raise();
    if (onPreviewChanged) onPreviewChanged(on);
}

void SourceMode::refreshPreview() {
    // The whole preview is on the note's paper, its insets too, as the field is.
    preview_->setFrameShape(QFrame::NoFrame);
    preview_->setStyleSheet(QStringLiteral("QTextBrowser{background:%1;border:none;}").arg(paperColor().name()));
    preview_->show(field_->toPlainText(), previewStyle(), query_);
}

}  // namespace skerrow
