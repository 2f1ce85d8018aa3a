#include "widgets/blocks/diagram/diagram_surface.h"

#include "config/s.h"
#include "core/diagram/service/diagram_render_service.h"
#include "core/diagram/render_options.h"
#include "utils/clock.h"
#include "widgets/blocks/diagram/diagram_picture_names.h"
#include "widgets/blocks/diagram/diagram_picture_view.h"
#include "widgets/common/edge_resize_handle.h"
#include "widgets/common/fullscreen_toggle_button.h"
#include "widgets/common/modal_overlay.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace skerrow::rich {

namespace {

constexpr QChar kZw(0x200B);

QString clean(QString s) { return s.remove(kZw); }

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

// The line numbers beside the code, the caret's line marked.
class CodeGutter : public QWidget {
public:
    CodeGutter(QPlainTextEdit* code, QWidget* parent) : QWidget(parent), code_(code) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QColor ink = Qt::black;
    bool dark = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(withAlpha(ink, 0.08));
        p.drawLine(width() - 1, 0, width() - 1, height());
        QFont f = code_->font();
        const int current = code_->textCursor().blockNumber();
        const QPoint origin = code_->viewport()->mapTo(parentWidget(), QPoint(0, 0)) - pos();
        for (QTextBlock b = code_->cursorForPosition(QPoint(0, 0)).block(); b.isValid(); b = b.next()) {
            QTextCursor c(b);
            const QRect r = code_->cursorRect(c);
            const int top = r.top() + origin.y();
            if (top > height()) break;
            const bool here = b.blockNumber() == current;
            f.setWeight(here ? QFont::DemiBold : QFont::Normal);
            p.setFont(f);
            p.setPen(withAlpha(ink, here ? 0.65 : 0.30));
            p.drawText(QRect(0, top, width() - 8, r.height()), Qt::AlignRight | Qt::AlignVCenter, QString::number(b.blockNumber() + 1));
        }
    }

private:
    QPlainTextEdit* code_;
};

QFont codeFont(double size) {
    QFont f(QStringLiteral("JetBrains Mono"));
    f.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("Consolas"), QStringLiteral("Courier New"),
                   QStringLiteral("monospace")});
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(int(std::lround(size)));
    return f;
}

}  // namespace

DiagramCodeField* makeDiagramCodeField(QWidget* parent) {
    auto* field = new DiagramCodeField(parent);
    field->setLineWrapMode(QPlainTextEdit::NoWrap);
    field->setFrameShape(QFrame::NoFrame);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setTabChangesFocus(false);
    return field;
}

double DiagramSurface::editorHeightFor(int lineCount) { return std::clamp(lineCount * 19.5 + 40, 160.0, 480.0); }

bool DiagramSurface::isBackendInitFailure(const QString& message) {
    static const char* const marks[] = {"WebView init failed", "WebView controller not ready", "WebView screenshot returned empty",
                                        "No diagram render backend", "All diagram backends failed", "mmdc not found",
                                        "mmdr not found", "Process error", "not installed", "not available"};
    const QString m = message.toLower();
    for (const char* k : marks)
        if (m.contains(QString::fromLatin1(k).toLower())) return true;
    return false;
}

DiagramSurface::DiagramSurface(QString nodeId, DiagramBlockValues values, QWidget* parent)
    : QWidget(parent), nodeId_(std::move(nodeId)), values_(std::move(values)) {
    setObjectName(QStringLiteral("diagram_") + nodeId_);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);
    // The block's own copies of its options (later inputs do not change them).
    diagramWidth_ = values_.displayWidth;
    renderWidth_ = values_.renderWidth;
    theme_ = values_.theme;
    accent_ = values_.accentColor;
    layout_ = values_.layout;

    code_ = makeDiagramCodeField(this);
    code_->setObjectName(QStringLiteral("diagramCode"));
    code_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; background: transparent; padding: 0; }"));
    code_->setFont(codeFont(codeFontSize_));
    settingText_ = true;
    code_->setPlainText(clean(values_.code));
    code_->moveCursor(QTextCursor::End);
    settingText_ = false;
    code_->installEventFilter(this);
    code_->viewport()->installEventFilter(this);
    gutter_ = new CodeGutter(code_, this);
    // Edits only: the field's textChanged also comes when its colours are laid anew.
    connect(code_, &DiagramCodeField::codeEdited, this, [this] {
        if (!settingText_) onCodeEdited();
        gutter_->update();
    });
    connect(code_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        QTextEdit::ExtraSelection line;
        line.format.setBackground(withAlpha(ink(), 0.04));
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        line.cursor = code_->textCursor();
        line.cursor.clearSelection();
        code_->setExtraSelections({line});
        gutter_->update();
    });
    connect(code_->verticalScrollBar(), &QScrollBar::valueChanged, gutter_, qOverload<>(&QWidget::update));
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old == code_ && now != code_ && !ownsWidget(now)) {
            // Into the document: the keyboard form of a press outside.
            QWidget* doc = callbacks_.documentView;
            if (doc && now && (now == doc || doc->isAncestorOf(now)) && state_ != DiagramViewState::preview)
                endEditingFromOutside();
            else if (callbacks_.onFocusReturn)
                callbacks_.onFocusReturn();
        } else if (now == code_ && old != code_ && !ownsWidget(old) && callbacks_.onEnterEdit) {
            callbacks_.onEnterEdit();
        }
    });

    pendingBar_ = new QWidget(this);
    pendingBar_->setObjectName(QStringLiteral("diagramPendingBar"));
    pendingBar_->setCursor(Qt::PointingHandCursor);
    pendingBar_->installEventFilter(this);
    pendingText_ = new QLabel(pendingBar_);
    errorBar_ = new QWidget(this);
    errorBar_->setObjectName(QStringLiteral("diagramErrorBar"));
    errorBar_->installEventFilter(this);
    errorText_ = new QLabel(errorBar_);
    errorText_->setWordWrap(true);
    errorText_->setFont(codeFont(11));
    errorText_->setTextInteractionFlags(Qt::NoTextInteraction);
    for (QLabel* l : {pendingText_, errorText_}) l->setAttribute(Qt::WA_TransparentForMouseEvents);

    picture_ = new DiagramPictureView(this);
    picture_->setObjectName(QStringLiteral("diagramPicture"));
    divider_ = new QWidget(this);
    divider_->setCursor(Qt::SplitHCursor);
    divider_->installEventFilter(this);
    heightGrip_ = new QWidget(this);
    heightGrip_->setCursor(Qt::SizeVerCursor);
    heightGrip_->installEventFilter(this);
    heightGrip_->setObjectName(QStringLiteral("diagramHeightGrip"));

    EdgeResizeHandle::Inputs handle;
    handle.onPointerDown = [this](QMouseEvent* e) { startWidthDrag(e); };
    handle.length = 48;
    handle.hitThickness = 16;
    handle.gripThickness = 4;
    widthHandle_ = new EdgeResizeHandle(handle, this);
    widthHandle_->installEventFilter(this);
    widthHandle_->hide();

    buildToolbar();
    renderKey_ = renderKey();
    retranslate();
    refreshChrome();
    auto first = triggerRender(codeText());
    Q_UNUSED(first);
}

DiagramSurface::~DiagramSurface() {
    // The editor forgets the block's menu and commit; code still in the field reaches the node.
    if (callbacks_.onRegisterBlockMenu) callbacks_.onRegisterBlockMenu(nodeId_, nullptr);
    if (callbacks_.onRegisterCommit) callbacks_.onRegisterCommit(nodeId_, nullptr);
    if (codeDirty_) {
        codeDirty_ = false;
        if (callbacks_.onCodeChanged) {
            const QString text = codeText();
            callbacks_.onCodeChanged(nodeId_, text.isEmpty() ? QString(kZw) : text);
        }
    }
    if (debounce_) Clock::current().cancel(*debounce_);
    *alive_ = false;
    if (menu_) menu_->deleteLater();
}

void DiagramSurface::setInputs(NoteBlockEnvironmentPtr env, DiagramEditorCallbacks callbacks, const DiagramBlockValues& values) {
    const bool first = !env_;
    env_ = std::move(env);
    const bool hadMenu = bool(callbacks_.onRegisterBlockMenu);
    callbacks_ = std::move(callbacks);
    if (!hadMenu && callbacks_.onRegisterBlockMenu) {
        std::weak_ptr<bool> alive = alive_;
        QPointer<DiagramSurface> self(this);
        callbacks_.onRegisterBlockMenu(nodeId_, [self, alive](QPointF at) {
            if (auto a = alive.lock(); a && *a && self) {
                auto showing = self->showContextMenu(at.toPoint());
                Q_UNUSED(showing);
            }
        });
    }
    if (callbacks_.onRegisterCommit) {
        QPointer<DiagramSurface> self(this);
        callbacks_.onRegisterCommit(nodeId_, [self] {
            if (self) self->commitCode();
        });
    }
    const QString oldCode = values_.code;
    values_ = values;
    if (first) {
        // The first render waited for the service.
        renderKey_ = renderKey();
        auto rendering = triggerRender(codeText());
        Q_UNUSED(rendering);
    } else if (values.code != oldCode && state_ == DiagramViewState::preview) {
        settingText_ = true;
        code_->setPlainText(clean(values.code));
        code_->moveCursor(QTextCursor::End);
        settingText_ = false;
        auto rendering = triggerRender(codeText());
        Q_UNUSED(rendering);
    }
    checkRenderKey();
    refreshChrome();
}

void DiagramSurface::setSelectedInDocument(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QString DiagramSurface::codeText() const { return clean(code_->toPlainText()); }

int DiagramSurface::codeLineCount() const { return int(code_->toPlainText().count(QLatin1Char('\n'))) + 1; }

QColor DiagramSurface::ink() const { return env_ ? env_->ink : palette().color(QPalette::Text); }
QColor DiagramSurface::paper() const { return env_ ? env_->paper : palette().color(QPalette::Base); }

void DiagramSurface::afterFrame(std::function<void()> work) {
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [alive, work = std::move(work)] {
        if (auto a = alive.lock(); a && *a) work();
    });
}

// ---- view states -----------------------------------------------------------------------------

void DiagramSurface::switchState(DiagramViewState next, bool revertOnEscape) {
    const bool wasEditing = state_ != DiagramViewState::preview;
    if (!wasEditing && next != DiagramViewState::preview) codeBeforeEdit_ = codeText();
    if (revertOnEscape && wasEditing && next == DiagramViewState::preview) {
        settingText_ = true;
        code_->setPlainText(codeBeforeEdit_);
        code_->moveCursor(QTextCursor::End);
        settingText_ = false;
        codeDirty_ = false;
        if (callbacks_.onCodeChanged) callbacks_.onCodeChanged(nodeId_, codeBeforeEdit_.isEmpty() ? QString(kZw) : codeBeforeEdit_);
        auto rendering = triggerRender(codeBeforeEdit_);
        Q_UNUSED(rendering);
    } else if (wasEditing && next == DiagramViewState::preview) {
        commitCode();
        if (renderPending_) {
            auto rendering = triggerRender(codeText());
            Q_UNUSED(rendering);
            renderPending_ = false;
        }
    }
    if (debounce_ && next == DiagramViewState::preview) {
        Clock::current().cancel(*debounce_);
        debounce_.reset();
    }
    state_ = next;
    if (next == DiagramViewState::preview) qApp->removeEventFilter(this);
    else if (!wasEditing) qApp->installEventFilter(this);
    refreshChrome();
    emit heightChanged();
    if (next != DiagramViewState::preview) {
        if (callbacks_.onEnterEdit) callbacks_.onEnterEdit();
        afterFrame([this] { code_->setFocus(Qt::OtherFocusReason); });
    } else if (wasEditing) {
        if (code_->hasFocus() && callbacks_.documentView) callbacks_.documentView->setFocus(Qt::OtherFocusReason);
        if (callbacks_.onFocusReturn) callbacks_.onFocusReturn();
    }
}

void DiagramSurface::endEditingFromOutside() { switchState(DiagramViewState::preview); }

void DiagramSurface::commitCode() {
    if (!codeDirty_) return;
    // Nothing is written while an input method composes; the commit waits for it.
    const QTextLayout* layout = code_->textCursor().block().layout();
    if (layout && !layout->preeditAreaText().isEmpty()) {
        afterFrame([this] { commitCode(); });
        return;
    }
    codeDirty_ = false;
    const QString text = codeText();
    if (callbacks_.onCodeChanged) callbacks_.onCodeChanged(nodeId_, text.isEmpty() ? QString(kZw) : text);
}

void DiagramSurface::onCodeEdited() {
    codeDirty_ = true;
    renderPending_ = true;
    if (debounce_) Clock::current().cancel(*debounce_);
    debounce_.reset();
    if (!diagram::diagramKindOf(codeText()).isEmpty()) {
        std::weak_ptr<bool> alive = alive_;
        debounce_ = Clock::current().schedule(kDebounceMs, [this, alive] {
            if (auto a = alive.lock(); !a || !*a) return;
            debounce_.reset();
            if (renderPending_) manualRender();
        });
    }
    const double before = editorHeight();
    refreshChrome();
    if (!manualHeight_ && before != editorHeight()) emit heightChanged();
}

// ---- rendering -------------------------------------------------------------------------------

void DiagramSurface::manualRender() {
    auto rendering = triggerRender(codeText());
    Q_UNUSED(rendering);
    renderPending_ = false;
    refreshChrome();
}

QCoro::Task<void> DiagramSurface::triggerRender(QString code) {
    if (code.trimmed().isEmpty()) {
        result_.reset();
        rendering_ = false;
        refreshChrome();
        co_return;
    }
    if (!env_) co_return;  // rendered when the environment comes
    const int g = ++generation_;
    diagram::DiagramRenderService* service = env_->diagrams;
    if (!service) {
        result_ = diagram::DiagramRenderResult::failure(
            QStringLiteral("placeholder"),
            {diagram::DiagramDiagnostic::info(QStringLiteral("No diagram renderer available. Showing source code preview."))});
        rendering_ = false;
        refreshChrome();
        co_return;
    }
    rendering_ = true;
    refreshChrome();
    const std::shared_ptr<bool> alive = alive_;
    const QString language = values_.language;
    const json::Object options = renderOptions();
    const diagram::DiagramRenderResult answer = co_await service->render(code, language, options);
    if (!*alive || generation_ != g) co_return;
    const double before = heightForWidth(width());
    result_ = answer;
    rendering_ = false;
    renderPending_ = false;
    if (answer.hasImage()) {
        lastGood_ = answer;
        lastGoodImage_ = answer.png ? decodeDiagramPng(*answer.png) : QImage();
    }
    refreshChrome();
    emit rendered();
    if (heightForWidth(width()) != before) emit heightChanged();
}

QString DiagramSurface::renderKey() const {
    const QString paperHex = env_ ? env_->paperHex : QString();
    const QString inkHex = env_ ? env_->inkHex : QString();
    QString key = paperHex + QLatin1Char('|') + inkHex + QLatin1Char('|') + theme_ + QLatin1Char('|') +
                  (renderWidth_ ? QString::number(*renderWidth_) : QStringLiteral("null"));
    if (theme_ == QLatin1String("custom")) key += QLatin1Char('|') + accent_.value_or(QString());
    return key;
}

void DiagramSurface::checkRenderKey() {
    const QString key = renderKey();
    if (key == renderKey_) return;
    renderKey_ = key;
    // A new paper or ink: one render after the frame.
    afterFrame([this] {
        const QString code = codeText();
        if (code.isEmpty()) return;
        auto rendering = triggerRender(code);
        Q_UNUSED(rendering);
    });
}

QImage DiagramSurface::shownImage() const { return lastGoodImage_; }

QSizeF DiagramSurface::pictureSize() const {
    if (lastGoodImage_.isNull() || !lastGood_) return {};
    const double scale = lastGood_->scale && *lastGood_->scale > 0 ? *lastGood_->scale : 1.0;
    QSizeF s(lastGood_->width.value_or(0), lastGood_->height.value_or(0));
    if (s.width() <= 0 || s.height() <= 0) s = QSizeF(lastGoodImage_.width() / scale, lastGoodImage_.height() / scale);
    return s;
}

// ---- geometry ----------------------------------------------------------------------------------

double DiagramSurface::editorHeight() const { return manualHeight_.value_or(editorHeightFor(codeLineCount())); }

int DiagramSurface::heightForWidth(int width) const {
    const int m = env_ ? int(std::lround(env_->lined ? 0.0 : env_->cardMargin())) : kMargin;
    double h = 0;
    if (state_ == DiagramViewState::preview) {
        if (codeText().trimmed().isEmpty()) {
            h = 60;
        } else {
            const QRectF pic = previewPictureRectFor(width);
            h = std::max(60.0, pic.height()) + 16;
            if (card_ && card_->isVisibleTo(const_cast<DiagramSurface*>(this)))
                h += card_->heightForWidth(std::max(100, width - 24)) + 8;
        }
    } else {
        h = kToolbarHeight + editorHeight() + kGrip + 2;
    }
    h += 2 * m;
    return int(std::ceil(env_ ? env_->snapToRule(h) : h));
}

QRectF DiagramSurface::previewPictureRect() const { return previewPictureRectFor(width()); }

QRectF DiagramSurface::previewPictureRectFor(int forWidth) const {
    const int m = env_ ? int(std::lround(env_->lined ? 0.0 : env_->cardMargin())) : kMargin;
    const double avail = std::max(96, forWidth);
    const double maxW = avail - 16;
    QSizeF s;
    if (!lastGoodImage_.isNull()) {
        s = pictureSize();
        const double w = diagramWidth_ ? std::clamp(*diagramWidth_, kMinDiagramWidth, std::max(kMinDiagramWidth, maxW))
                                       : std::min(s.width(), maxW);
        s = QSizeF(w, s.height() * w / s.width());
    } else {
        // The source in a box (no picture anywhere).
        const int lines = std::min(codeLineCount(), 14);
        s = QSizeF(maxW, std::max(60.0, 24.0 + lines * 17.0 + 12));
    }
    double x = 8;
    if (values_.align == QLatin1String("center")) x = (avail - s.width()) / 2;
    else if (values_.align == QLatin1String("right")) x = avail - s.width() - 8;
    return QRectF(x, m + 8, s.width(), s.height());
}

void DiagramSurface::resizeEvent(QResizeEvent*) { relayout(); }

void DiagramSurface::relayout() {
    const int m = env_ ? int(std::lround(env_->lined ? 0.0 : env_->cardMargin())) : kMargin;
    const bool editing = state_ != DiagramViewState::preview;
    toolbar_->setVisible(editing);
    code_->setVisible(editing);
    gutter_->setVisible(editing);
    heightGrip_->setVisible(editing);
    if (fullscreen_) fullscreen_->setVisible(editing);
    picture_->setVisible(state_ == DiagramViewState::split);
    divider_->setVisible(state_ == DiagramViewState::split);
    if (!editing) {
        pendingBar_->hide();
        errorBar_->hide();
        const QRectF pic = previewPictureRect();
        const bool handle = (hovering_ || resizing_) && !lastGoodImage_.isNull();
        widthHandle_->setVisible(handle);
        if (handle) {
            const QSize a = widthHandle_->pointerArea();
            widthHandle_->setGeometry(int(pic.right() + 8 - 6 - a.width() / 2), int(pic.top() + (pic.height() - a.height()) / 2),
                                      a.width(), a.height());
            widthHandle_->raise();
        }
        if (card_) {
            const int w = std::max(100, width() - 24);
            card_->setGeometry(12, int(pic.bottom() + 8), w, card_->heightForWidth(w));
        }
        return;
    }
    widthHandle_->hide();
    if (card_) card_->hide();
    const int inner = width() - 2;
    toolbar_->setGeometry(1, m + 1, inner, kToolbarHeight);
    const int top = m + 1 + kToolbarHeight;
    const int body = int(editorHeight());
    const int gutterW = std::clamp(int(QString::number(codeLineCount()).size()) * 9 + 24, 40, 72);
    int codeW = inner;
    if (state_ == DiagramViewState::split) {
        const double w = inner - kDivider;
        codeW = int(std::clamp(splitRatio_ * w, 120.0, std::max(w - 120, 120.0)));
        divider_->setGeometry(1 + codeW, top, kDivider, body);
        picture_->setGeometry(1 + codeW + kDivider + 8, top + 8, std::max(10, inner - codeW - kDivider - 16), std::max(10, body - 16));
    }
    const bool bar = pendingBar_->isVisibleTo(this) || errorBar_->isVisibleTo(this);
    int barH = 0;
    if (errorBar_->isVisibleTo(this)) {
        errorText_->setFixedWidth(codeW - 48);
        barH = std::clamp(errorText_->heightForWidth(codeW - 48) + 12, 28, body / 2);
        errorBar_->setGeometry(1, top + body - barH, codeW, barH);
        errorText_->setGeometry(30, 6, codeW - 48, barH - 12);
    } else if (pendingBar_->isVisibleTo(this)) {
        barH = 28;
        pendingBar_->setGeometry(1, top + body - barH, codeW, barH);
        pendingText_->setGeometry(30, 0, codeW - 36, barH);
    }
    (void)bar;
    gutter_->setGeometry(1, top, gutterW, body - barH);
    code_->setGeometry(1 + gutterW + 12, top + 8, std::max(20, codeW - gutterW - 20), std::max(20, body - barH - 16));
    heightGrip_->setGeometry(1, top + body, inner, kGrip);
    if (fullscreen_) fullscreen_->raise();
}

void DiagramSurface::refreshChrome() {
    if (auto* g = static_cast<CodeGutter*>(gutter_)) {
        g->ink = ink();
        g->dark = paper().lightnessF() < 0.5;
    }
    QPalette pal = code_->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, withAlpha(ink(), 0.87));
    code_->setPalette(pal);
    code_->viewport()->setAutoFillBackground(false);
    if (state_ != DiagramViewState::preview) {
        // Made when first needed: most blocks are never edited.
        FullscreenToggleButton::Inputs fs;
        fs.enter = true;
        fs.onPressed = [this] {
            auto opening = openFullscreen();
            Q_UNUSED(opening);
        };
        fs.background = paper();
        fs.foreground = ink();
        if (!fullscreen_) {
            fullscreen_ = new FullscreenToggleButton(fs, this);
            fullscreen_->setObjectName(QStringLiteral("diagramFullscreen"));
            fullscreen_->show();
        } else {
            fullscreen_->setInputs(fs);
        }
    }
    EdgeResizeHandle::Inputs handle;
    handle.onPointerDown = [this](QMouseEvent* e) { startWidthDrag(e); };
    handle.accent = ink();
    handle.active = resizing_;
    widthHandle_->setInputs(handle);
    if (state_ == DiagramViewState::split) {
        if (!lastGoodImage_.isNull()) {
            const auto& shown = (result_ && result_->hasImage()) ? result_ : lastGood_;
            const double scale = shown && shown->scale && *shown->scale > 0 ? *shown->scale : 1.0;
            picture_->setImage(lastGoodImage_, QSizeF(lastGoodImage_.width() / scale, lastGoodImage_.height() / scale), ink());
        } else if (!result_) {
            picture_->setMessage(localizedOrEnglish(QStringLiteral("Click to add diagram"), QStringLiteral("点击添加流程图")), ink());
        } else {
            picture_->setMessage(codeText(), ink());
        }
        picture_->setBusy(rendering_);
    }
    updateToolbar();
    updateBars();
    updateCard();
    updateAccessibleName();
    relayout();
    update();
}

void DiagramSurface::updateBars() {
    const bool editing = state_ != DiagramViewState::preview;
    const bool failed = result_ && !result_->hasImage();
    const bool dark = paper().lightnessF() < 0.5;
    if (code_->highlighter().isDark() != dark) code_->setDark(dark);
    const QColor red(0xDC, 0x26, 0x26);
    errorBar_->setVisible(editing && failed);
    pendingBar_->setVisible(editing && !failed && renderPending_);
    if (failed) {
        QStringList messages;
        for (const diagram::DiagramDiagnostic& d : result_->diagnostics) messages << d.message;
        const QString text = messages.join(QStringLiteral("; "));
        const bool expandable = text.size() > 120 || text.contains(QLatin1Char('\n'));
        QString shown = text;
        if (!errorExpanded_) {
            const QStringList lines = text.split(QLatin1Char('\n'));
            if (lines.size() > 4) shown = lines.mid(0, 4).join(QLatin1Char('\n')) + QStringLiteral("…");
            else if (text.size() > 400) shown = text.left(400) + QStringLiteral("…");
        }
        errorText_->setText(shown);
        errorText_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(withAlpha(red, 0.9).name(QColor::HexArgb)));
        errorBar_->setProperty("expandable", expandable);
        errorBar_->setCursor(expandable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        errorBar_->setAccessibleName(text);
        errorBar_->setProperty("tint", withAlpha(red, dark ? 0.15 : 0.08));
    }
    pendingText_->setText(localizedOrEnglish(QStringLiteral("Code modified — press Ctrl+Enter to render preview"),
                                             QStringLiteral("代码已修改 — 按 Ctrl+Enter 渲染预览")));
    const QColor primary = palette().color(QPalette::Highlight);
    pendingText_->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 11px;").arg(primary.name()));
    pendingBar_->setAccessibleName(pendingText_->text());
    pendingBar_->setProperty("tint", withAlpha(primary, dark ? 0.12 : 0.06));
    for (QWidget* b : {pendingBar_, errorBar_}) b->update();
}

void DiagramSurface::updateAccessibleName() {
    const QString kind = diagram::diagramKindOf(codeText());
    if (state_ != DiagramViewState::preview) {
        setAccessibleName(localizedOrEnglish(QStringLiteral("Diagram editor"), QStringLiteral("图表编辑器")));
    } else if (codeText().trimmed().isEmpty()) {
        setAccessibleName(localizedOrEnglish(QStringLiteral("Click to add diagram"), QStringLiteral("点击添加流程图")));
    } else if (!lastGoodImage_.isNull()) {
        setAccessibleName(renderedDiagramName(kind, pictureSize()));
    } else if (result_) {
        QString why = diagramFailureSummary(*result_);
        if (result_->png) why = localizedOrEnglish(QStringLiteral("The rendered picture could not be read"), QStringLiteral("无法读取渲染的图片"));
        else if (result_->svg) why = localizedOrEnglish(QStringLiteral("The renderer gave no picture to show"), QStringLiteral("渲染器没有给出可显示的图片"));
        setAccessibleName(diagramSourceName(values_.language, why));
    } else {
        setAccessibleName(localizedOrEnglish(QStringLiteral("Diagram source, ") + values_.language + QStringLiteral(", rendering"),
                                             QStringLiteral("图表源码，") + values_.language + QStringLiteral("，渲染中")));
    }
    setAccessibleDescription(codeText());
    code_->setAccessibleName(localizedOrEnglish(QStringLiteral("Diagram code"), QStringLiteral("图表代码")));
    divider_->setAccessibleName(localizedOrEnglish(QStringLiteral("Resize panes"), QStringLiteral("调整窗格")));
    heightGrip_->setAccessibleName(localizedOrEnglish(QStringLiteral("Resize height"), QStringLiteral("调整高度")));
    widthHandle_->setAccessibleName(localizedOrEnglish(QStringLiteral("Resize width"), QStringLiteral("调整宽度")));
    picture_->setAccessibleName(lastGoodImage_.isNull() ? localizedOrEnglish(QStringLiteral("Diagram preview"), QStringLiteral("图表预览"))
                                                        : renderedDiagramName(kind, pictureSize()));
}

void DiagramSurface::retranslate() {
    updateAccessibleName();
    updateToolbar();
    updateBars();
    updateCard();
}

void DiagramSurface::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// ---- input -----------------------------------------------------------------------------------

bool DiagramSurface::ownsWidget(QWidget* w) const {
    for (QWidget* p = w; p; p = p->parentWidget())
        if (p == this || (menu_ && p == menu_.data()) || p->property(kDiagramToolProperty).toBool()) return true;
    return false;
}

bool DiagramSurface::event(QEvent* event) {
    return QWidget::event(event);
}

bool DiagramSurface::eventFilter(QObject* watched, QEvent* event) {
    // A press anywhere else in the window ends editing (the overlays' own panels aside).
    if (event->type() == QEvent::MouseButtonPress && state_ != DiagramViewState::preview) {
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWidgetType() && !ownsWidget(w) && w->window() == window() &&
                                                       !ModalOverlay::of(w) && !QApplication::activePopupWidget()) {
            if (QWidget* doc = callbacks_.documentView; !doc || doc == w || doc->isAncestorOf(w)) {
                afterFrame([this] {
                    if (state_ != DiagramViewState::preview) endEditingFromOutside();
                });
            }
        }
    }
    if (watched == code_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool ctrl = k->modifiers() & Qt::ControlModifier;
        if (k->key() == Qt::Key_Escape) {
            switchState(DiagramViewState::preview, true);
            return true;
        }
        if (ctrl && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            manualRender();
            return true;
        }
        if (ctrl && (k->key() == Qt::Key_Equal || k->key() == Qt::Key_Plus || k->key() == Qt::Key_Minus || k->key() == Qt::Key_0)) {
            if (k->key() == Qt::Key_0) codeFontSize_ = 13;
            else codeFontSize_ = std::clamp(codeFontSize_ + (k->key() == Qt::Key_Minus ? -1 : 1), 10.0, 60.0);
            code_->setFont(codeFont(codeFontSize_));
            gutter_->update();
            return true;
        }
    }
    if (watched == code_->viewport() && event->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(event);
        if (w->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
            codeFontSize_ = std::clamp(codeFontSize_ + (w->angleDelta().y() < 0 ? -1 : 1), 10.0, 60.0);
            code_->setFont(codeFont(codeFontSize_));
            gutter_->update();
            return true;
        }
    }
    if ((watched == pendingBar_ || watched == errorBar_) && event->type() == QEvent::Paint) {
        auto* bar = static_cast<QWidget*>(watched);
        QPainter p(bar);
        const QColor tint = bar->property("tint").value<QColor>();
        p.fillRect(bar->rect(), tint);
        QColor line = tint;
        line.setAlphaF(std::min(1.0f, tint.alphaF() * 3));
        p.setPen(line);
        p.drawLine(0, 0, bar->width(), 0);
        // An "i" for the pending bar, an "!" in a circle for errors; a chevron when expandable.
        QColor mark = line;
        mark.setAlphaF(0.85);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(mark, 1.5));
        const QRectF icon(10, bar == errorBar_ ? 7 : (bar->height() - 14) / 2.0, 14, 14);
        p.drawEllipse(icon);
        p.drawText(icon, Qt::AlignCenter, bar == errorBar_ ? QStringLiteral("!") : QStringLiteral("i"));
        if (bar == errorBar_ && bar->property("expandable").toBool()) {
            const double x = bar->width() - 16, y = 14;
            const double d = errorExpanded_ ? -3 : 3;
            p.drawPolyline(QPolygonF{QPointF(x - 4, y - d / 2), QPointF(x, y + d / 2), QPointF(x + 4, y - d / 2)});
        }
        return true;
    }
    if (watched == pendingBar_ && event->type() == QEvent::MouseButtonRelease) {
        manualRender();
        return true;
    }
    if (watched == errorBar_ && event->type() == QEvent::MouseButtonRelease && errorBar_->property("expandable").toBool()) {
        errorExpanded_ = !errorExpanded_;
        refreshChrome();
        return true;
    }
    if (watched == heightGrip_ || watched == divider_) {
        auto* m = dynamic_cast<QMouseEvent*>(event);  // null for the paint and other events
        if (event->type() == QEvent::Paint) {
            auto* w = static_cast<QWidget*>(watched);
            QPainter p(w);
            p.setRenderHint(QPainter::Antialiasing);
            if (w == heightGrip_) {
                p.setPen(Qt::NoPen);
                p.setBrush(withAlpha(ink(), 0.15));
                p.drawRoundedRect(QRectF((w->width() - 32) / 2.0, (w->height() - 3) / 2.0, 32, 3), 1.5, 1.5);
            } else {
                p.fillRect(QRectF((w->width() - 1) / 2.0, 0, 1, w->height()), withAlpha(ink(), 0.12));
            }
            return true;
        }
        if (m && event->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            if (watched == heightGrip_) {
                heightDragY_ = m->globalPosition().y();
                heightDragStart_ = editorHeight();
            } else {
                dividerDragX_ = m->globalPosition().x();
            }
            return true;
        }
        if (m && event->type() == QEvent::MouseMove && watched == heightGrip_ && heightDragY_) {
            manualHeight_ = std::clamp(*heightDragStart_ + m->globalPosition().y() - *heightDragY_, 120.0, 600.0);
            relayout();
            emit heightChanged();
            return true;
        }
        if (m && event->type() == QEvent::MouseMove && watched == divider_ && dividerDragX_) {
            const double w = std::max(1, width() - 2 - kDivider);
            splitRatio_ = std::clamp((splitRatio_ * w + m->globalPosition().x() - *dividerDragX_) / w, 0.2, 0.8);
            dividerDragX_ = m->globalPosition().x();
            relayout();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            heightDragY_.reset();
            dividerDragX_.reset();
            return true;
        }
    }
    if (watched == widthHandle_ && resizing_) {
        auto* m = dynamic_cast<QMouseEvent*>(event);
        if (m && event->type() == QEvent::MouseMove && dragStartX_) {
            const double w = std::clamp(m->globalPosition().x() - *dragStartX_ + *dragStartWidth_, kMinDiagramWidth, kMaxDiagramWidth);
            if (w != diagramWidth_) {
                diagramWidth_ = w;
                relayout();
                update();
                emit heightChanged();
            }
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            dragStartX_.reset();
            dragStartWidth_.reset();
            resizing_ = false;
            refreshChrome();
            if (callbacks_.onWidthChanged) callbacks_.onWidthChanged(nodeId_, diagramWidth_);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DiagramSurface::startWidthDrag(QMouseEvent* event) {
    if (event->buttons() != Qt::LeftButton) return;
    dragStartX_ = event->globalPosition().x();
    // The width the picture shows, so the pointer's travel is added to what is seen.
    dragStartWidth_ = !lastGoodImage_.isNull() ? previewPictureRect().width() : diagramWidth_.value_or(400);
    resizing_ = true;
    diagramWidth_ = dragStartWidth_;
    refreshChrome();
}

void DiagramSurface::mousePressEvent(QMouseEvent* event) {
    if (state_ == DiagramViewState::preview && event->button() == Qt::RightButton) {
        if (callbacks_.skipNextEditorTap) callbacks_.skipNextEditorTap();
        pendingMenuPosition_ = event->globalPosition().toPoint();
        event->accept();
        return;
    }
    if (state_ == DiagramViewState::preview && event->button() == Qt::LeftButton) {
        if (codeText().trimmed().isEmpty()) {
            switchState(DiagramViewState::split);
            return;
        }
        // A tap takes the focus from whatever holds it; it does not start editing.
        if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        if (QInputMethod* im = QGuiApplication::inputMethod()) im->hide();
        event->ignore();
        return;
    }
    if (state_ != DiagramViewState::preview && event->button() == Qt::RightButton) {
        if (callbacks_.skipNextEditorTap) callbacks_.skipNextEditorTap();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DiagramSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && pendingMenuPosition_) {
        if (callbacks_.skipNextEditorTap) callbacks_.skipNextEditorTap();
        const QPoint at = *std::exchange(pendingMenuPosition_, std::nullopt);
        afterFrame([this, at] {
            auto showing = showContextMenu(at);
            Q_UNUSED(showing);
        });
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void DiagramSurface::mouseMoveEvent(QMouseEvent* event) { QWidget::mouseMoveEvent(event); }

void DiagramSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    if (state_ == DiagramViewState::preview && event->button() == Qt::LeftButton) {
        switchState(DiagramViewState::split);
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void DiagramSurface::contextMenuEvent(QContextMenuEvent* event) {
    // The mouse's menu opens on release (above); the keyboard's here, over the block.
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse) return;
    auto showing = showContextMenu(mapToGlobal(rect().center()));
    Q_UNUSED(showing);
}

void DiagramSurface::wheelEvent(QWheelEvent* event) {
    if (state_ == DiagramViewState::preview && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        previewScale_ = std::clamp(std::round((previewScale_ + (event->angleDelta().y() < 0 ? -0.1 : 0.1)) * 10) / 10, 0.25, 4.0);
        update();
        event->accept();
        return;
    }
    event->ignore();
}

// The hover shows the width handle and the hover paint; an enter or leave that changes nothing
// (a child shown or hidden under the pointer sends one) redraws nothing.
void DiagramSurface::enterEvent(QEnterEvent* event) {
    if (!hovering_) {
        hovering_ = true;
        relayout();
        update();
    }
    QWidget::enterEvent(event);
}

void DiagramSurface::leaveEvent(QEvent* event) {
    if (hovering_) {
        hovering_ = false;
        relayout();
        update();
    }
    QWidget::leaveEvent(event);
}

void DiagramSurface::keyPressEvent(QKeyEvent* event) {
    if (state_ != DiagramViewState::preview && event->key() == Qt::Key_Escape) {
        switchState(DiagramViewState::preview, true);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- painting ----------------------------------------------------------------------------------

void DiagramSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor inkC = ink();
    const int m = env_ ? int(std::lround(env_->lined ? 0.0 : env_->cardMargin())) : kMargin;
    if (state_ != DiagramViewState::preview) {
        const QRectF frame = QRectF(rect()).adjusted(0.5, m + 0.5, -0.5, -m - 0.5);
        p.setPen(withAlpha(inkC, 0.15));
        p.setBrush(paper());
        p.drawRoundedRect(frame, 6, 6);
        const bool dark = paper().lightnessF() < 0.5;
        p.fillRect(QRectF(1, m + 1 + kToolbarHeight, code_->geometry().right() + 8, editorHeight()), withAlpha(inkC, dark ? 0.04 : 0.025));
        p.drawLine(QPointF(1, m + 1 + kToolbarHeight), QPointF(width() - 1, m + 1 + kToolbarHeight));
        return;
    }
    if (codeText().trimmed().isEmpty()) {
        QFont f = font();
        f.setItalic(true);
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(withAlpha(inkC, 0.4));
        p.drawText(rect(), Qt::AlignCenter,
                   QStringLiteral("⟡  ") + localizedOrEnglish(QStringLiteral("Click to add diagram"), QStringLiteral("点击添加流程图")));
        return;
    }
    const QRectF pic = previewPictureRect();
    const QRectF frame = pic.adjusted(-8, -8, 8, 8);
    if (hovering_) {
        p.setPen(withAlpha(inkC, 0.3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    if (!lastGoodImage_.isNull()) {
        p.save();
        if (previewScale_ != 1.0) {
            p.translate(pic.center());
            p.scale(previewScale_, previewScale_);
            p.translate(-pic.center());
        }
        p.drawImage(pic, lastGoodImage_);
        p.restore();
    } else {
        // The source, with its label (nothing rendered).
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(inkC, 0.05));
        p.drawRoundedRect(pic, 4, 4);
        QFont label = font();
        label.setPixelSize(10);
        label.setWeight(QFont::DemiBold);
        label.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        p.setFont(label);
        p.setPen(withAlpha(inkC, 0.4));
        p.drawText(pic.adjusted(12, 8, -12, 0), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Mermaid"));
        p.setFont(codeFont(12));
        p.setPen(withAlpha(inkC, 0.75));
        p.drawText(pic.adjusted(12, 26, -12, -8), Qt::AlignLeft | Qt::AlignTop, codeText());
    }
    if (rendering_ && !lastGoodImage_.isNull()) {
        p.setPen(QPen(withAlpha(inkC, 0.4), 2));
        p.drawArc(QRectF(frame.right() - 20, frame.top() + 4, 16, 16), 90 * 16, 270 * 16);
    }
    if (hovering_ && !resizing_) {
        const QString hint = localizedOrEnglish(QStringLiteral("Double-tap to edit"), QStringLiteral("双击进入编辑"));
        QFont f = font();
        f.setPixelSize(12);
        p.setFont(f);
        const QFontMetricsF fm(f);
        const QSizeF box(fm.horizontalAdvance(hint) + 24, fm.height() + 10);
        const QRectF r(frame.center().x() - box.width() / 2, frame.bottom() - 8 - box.height(), box.width(), box.height());
        p.setPen(withAlpha(inkC, 0.10));
        p.setBrush(withAlpha(paper(), 0.85));
        p.drawRoundedRect(r, 4, 4);
        p.setPen(withAlpha(inkC, 0.45));
        p.drawText(r, Qt::AlignCenter, hint);
    }
    if (selected_) {
        p.setPen(QPen(withAlpha(inkC, 0.55), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 6, 6);
    }
}

}  // namespace skerrow::rich
