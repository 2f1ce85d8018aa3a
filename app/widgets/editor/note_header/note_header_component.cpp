#include "widgets/editor/note_header/note_header_component.h"

#include "config/s.h"
#include "core/editor/blocks/note_header_rules.h"
#include "core/tags/tag_events.h"
#include "utils/color_utils.h"
#include "utils/log.h"
#include "widgets/common/kind_icons.h"
#include "widgets/common/theme_roles.h"
#include "widgets/editor/header_tool_button.h"
#include "widgets/editor/note_link_rows.h"
#include "widgets/editor_kit/rule_unit_snapper.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

struct HeaderViewModel final : kit::ViewModel {};

const QString kTag = QStringLiteral("NoteHeader");
constexpr qint64 kFadeMs = 200;
constexpr qint64 kFadeStepMs = 16;

// The layouts with a cover area (magazine as a card, newspaper full width).
bool showsCover(HeaderStyle style) {
    const auto parts = headerLayoutOf(style).parts;
    return std::find(parts.begin(), parts.end(), HeaderPart::cover) != parts.end();
}

QFrame* ruleBar(QWidget* parent, const QString& name) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::NoFrame);
    return f;
}

QString barSheet(const QColor& ink, double alpha, int radius) {
    return QStringLiteral("QFrame{background:%1;border:none;border-radius:%2px;}").arg(faded(ink, alpha).name(QColor::HexArgb)).arg(radius);
}

}  // namespace

NoteHeaderColours noteHeaderColours(const QString& paperColorHex, const QString& fontColorHex) {
    NoteHeaderColours c;
    c.paper = QVcolorWithFallback(paperColorHex, Qt::white);
    c.dark = relativeLuminance(c.paper) < 0.5;
    if (!fontColorHex.trimmed().isEmpty()) {
        const QColor configured = QVcolorFromHex(fontColorHex);
        c.ink = configured;
        c.subtle = faded(configured, 0.55);
    } else {
        c.ink = QVgetHighContrastInkColor(c.paper);
        c.subtle = QVgetSubtleInkColor(c.paper);
    }
    return c;
}

NoteHeaderWidget::NoteHeaderWidget(QWidget* parent) : QWidget(parent), in_(std::make_shared<NoteHeaderInputs>()) {
    setObjectName(QStringLiteral("noteHeader"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);
    top_ = new QWidget(this);
    top_->setFixedHeight(0);

    buildCover();

    title_ = new HeaderTitleField(this);
    title_->setObjectName(QStringLiteral("noteHeaderTitle"));
    title_->installEventFilter(this);
    connect(title_, &HeaderTitleField::submitted, this, [this] {
        commitTitle();
        QTimer::singleShot(0, this, [this] {
            if (in_->leaveIntoBody) in_->leaveIntoBody();
        });
    });
    connect(title_, &HeaderTitleField::linesChanged, this, [this] {
        updateGeometry();
        // The header's own height follows at once: the page measures the header as it stands.
        if (width() > 0) resize(width(), std::max(1, heightForWidth(width())));
        // The block's height follows the title's lines.
        if (in_->heightChanged) in_->heightChanged();
    });
    connect(title_, &HeaderTitleField::leftDown, this, [this] {
        if (in_->leaveIntoBody) in_->leaveIntoBody();
    });

    const auto line = [this](const QString& name) {
        auto* f = new QLineEdit(this);
        f->setObjectName(name);
        f->setFrame(false);
        f->installEventFilter(this);
        f->setMinimumHeight(36);  // the enlarged hit area
        return f;
    };
    subtitle_ = line(QStringLiteral("noteHeaderSubtitle"));
    author_ = line(QStringLiteral("noteHeaderAuthor"));
    subtitleFade_ = new QGraphicsOpacityEffect(subtitle_);
    subtitle_->setGraphicsEffect(subtitleFade_);
    authorFade_ = new QGraphicsOpacityEffect(author_);
    author_->setGraphicsEffect(authorFade_);
    connect(subtitle_, &QLineEdit::editingFinished, this,
            [this] { commitField(subtitle_, fields_.subtitle, in_->subtitleChanged); });
    connect(author_, &QLineEdit::editingFinished, this,
            [this] { commitField(author_, fields_.authorLine, in_->authorLineChanged); });
    abstractBox_ = new QWidget(this);
    abstractBox_->setObjectName(QStringLiteral("noteHeaderAbstractBox"));
    abstractBox_->setAttribute(Qt::WA_StyledBackground);
    auto* abstractStack = new QVBoxLayout(abstractBox_);
    abstractStack->setContentsMargins(12, 8, 12, 8);
    abstractStack->setSpacing(2);
    abstractLabel_ = new QLabel(abstractBox_);
    abstractLabel_->setObjectName(QStringLiteral("noteHeaderAbstractLabel"));
    abstractStack->addWidget(abstractLabel_);
    abstract_ = new QPlainTextEdit(abstractBox_);
    abstract_->setObjectName(QStringLiteral("noteHeaderAbstract"));
    abstract_->setFrameShape(QFrame::NoFrame);
    abstract_->setFixedHeight(56);
    abstract_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    abstract_->installEventFilter(this);
    abstract_->setTabChangesFocus(true);
    connect(abstract_, &QPlainTextEdit::textChanged, this, [this] {
        // At least two lines, growing with the text.
        const QFontMetricsF fm(abstract_->font());
        const double lines = std::max(2.0, abstract_->document()->size().height());
        abstract_->setFixedHeight(int(std::ceil(lines * fm.lineSpacing() * 1.0 + 8)));
    });
    abstractStack->addWidget(abstract_);

    rule_ = ruleBar(this, QStringLiteral("noteHeaderRule"));
    rule_->setFixedHeight(1);
    shortRule_ = ruleBar(this, QStringLiteral("noteHeaderShortRule"));
    shortRule_->setFixedSize(60, 3);
    doubleRule_ = new QWidget(this);
    doubleRule_->setObjectName(QStringLiteral("noteHeaderDoubleRule"));
    auto* dbl = new QVBoxLayout(doubleRule_);
    dbl->setContentsMargins(0, 0, 0, 0);
    dbl->setSpacing(2);
    auto* thin = ruleBar(doubleRule_, QStringLiteral("noteHeaderDoubleRuleThin"));
    thin->setFixedHeight(1);
    auto* thick = ruleBar(doubleRule_, QStringLiteral("noteHeaderDoubleRuleThick"));
    thick->setFixedHeight(3);
    dbl->addWidget(thin);
    dbl->addWidget(thick);

    meta_ = new HeaderMetadataRow(this);
    titleActions_ = new HeaderMetadataRow(this);
    titleActions_->setObjectName(QStringLiteral("noteHeaderTitleActions"));
    metaBody_ = meta_->body();
    metaFade_ = new QGraphicsOpacityEffect(metaBody_);
    metaBody_->setGraphicsEffect(metaFade_);
    // The academic title's actions fade with the row: in place, drawn or not.
    titleActionsFade_ = new QGraphicsOpacityEffect(titleActions_);
    titleActions_->setGraphicsEffect(titleActionsFade_);
    // The keyboard in the header shows the row as the pointer does.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this] {
        updateMeta();
        applyFieldVisibility();
    });
    retranslate();
    setFields(fields_);
}

void NoteHeaderWidget::retranslate() {
    setAccessibleName(localized(QStringLiteral("Note header"), QStringLiteral("笔记页眉")));
    title_->setAccessibleName(localized(QStringLiteral("Note title"), QStringLiteral("笔记标题")));
    title_->setPlaceholderText(localized(QStringLiteral("Untitled Note"), QStringLiteral("未命名笔记")));
    subtitle_->setAccessibleName(localized(QStringLiteral("Subtitle"), QStringLiteral("副标题")));
    subtitle_->setPlaceholderText(localized(QStringLiteral("Enter subtitle text"), QStringLiteral("输入副标题文本")));
    author_->setAccessibleName(localized(QStringLiteral("Author"), QStringLiteral("作者")));
    author_->setPlaceholderText(localized(QStringLiteral("Enter author information"), QStringLiteral("输入作者信息")));
    abstract_->setAccessibleName(localized(QStringLiteral("Abstract"), QStringLiteral("摘要")));
    abstract_->setPlaceholderText(localized(QStringLiteral("Enter abstract content"), QStringLiteral("输入摘要内容")));
    abstractLabel_->setText(localized(QStringLiteral("Abstract"), QStringLiteral("摘要")));
    meta_->retranslate();
    titleActions_->retranslate();
}

// The children's focus goes as they are deleted: this header no longer hears of it, so what
// is typed is committed here.
NoteHeaderWidget::~NoteHeaderWidget() {
    disconnect(focusWatch_);
    disconnect(tagWatch_);
    removeTimer_.stop();
    commitFields();
}

bool NoteHeaderWidget::narrow() const {
    const QWidget* w = window();
    return w && w != this && w->width() < 500;
}

HeaderMetadataRow* NoteHeaderWidget::actionsRow() const {
    return fields_.headerStyle == HeaderStyle::academic ? titleActions_ : meta_;
}

void NoteHeaderWidget::setInputs(std::shared_ptr<const NoteHeaderInputs> inputs) {
    // The same inputs again (every build of the page hands them) leave the header as drawn.
    if (inputs && inputs == in_) return;
    in_ = inputs ? std::move(inputs) : std::make_shared<NoteHeaderInputs>();
    drawn_.reset();
    title_->setReadOnly(!in_->titleEditable);
    disconnect(tagWatch_);
    if (in_->tagEvents)
        tagWatch_ = connect(in_->tagEvents.data(), &TagEvents::updates, this, [this](const TagUpdateEvent& e) {
            if (e.type != TagUpdateType::styleUpdated) return;
            meta_->refreshTagColours();
        });
    HeaderMetaActions a;
    a.editTags = [this](QWidget* anchor) {
        if (in_->editTags) in_->editTags(anchor);
    };
    a.pickDate = [this](QWidget* anchor) {
        if (in_->pickDate) in_->pickDate(anchor);
    };
    a.showKindMenu = [this](QWidget*) { showKindMenu(); };
    a.togglePin = [this] {
        if (in_->togglePin) in_->togglePin();
    };
    a.toggleHidden = [this] {
        if (in_->toggleHidden) in_->toggleHidden();
    };
    a.toggleLock = [this] {
        if (in_->toggleLock) in_->toggleLock();
    };
    a.openLinks = [this] {
        if (in_->openIncomingLinks) in_->openIncomingLinks();
    };
    a.toggleMetaPinned = [this] {
        if (in_->toggleMetaPinned) in_->toggleMetaPinned();
    };
    a.tagColor = [this](const QString& tag) { return in_->tagColor ? in_->tagColor(tag, colours_.dark) : QColor(); };
    a.hoverChanged = [this] { updateMeta(); };
    meta_->setActions(a);
    titleActions_->setActions(a);
    applyLook();
    applyMetaState();
    updateMeta();
}

void NoteHeaderWidget::applyMetaState() {
    HeaderMetaState st;
    st.kind = fields_.kind;
    st.tags = fields_.tags;
    st.backlinkCount = fields_.backlinkCount;
    if (fields_.createdAtMs > 0) st.createdMs = fields_.createdAtMs;
    st.pinned = fields_.pinned;
    st.hidden = fields_.hidden;
    st.hasNotePassword = fields_.hasNotePassword;
    st.metaPinned = in_->metaPinned;
    st.shown = metaShown();
    st.headerHovered = hovered_;
    st.narrow = narrow();
    st.subtle = colours_.subtle;
    st.dark = colours_.dark;
    const auto& parts = layoutNow_.parts;
    const auto has = [&parts](HeaderPart p) { return std::find(parts.begin(), parts.end(), p) != parts.end(); };
    st.compact = has(HeaderPart::compactMeta);
    st.centred = has(HeaderPart::centredMeta);
    meta_->setState(st);
    HeaderMetaState beside = st;
    beside.centred = false;
    beside.compact = false;
    beside.actionsOnly = true;
    titleActions_->setState(beside);
}

void NoteHeaderWidget::arrange() {
    // The same parts stay where they are: hiding a field would take the keyboard from it.
    if (arrangedParts_ && *arrangedParts_ == layoutNow_.parts) return;
    arrangedParts_ = layoutNow_.parts;
    while (layout_->count() > 0) delete layout_->takeAt(0);
    const std::vector<QWidget*> all = {coverArea_, title_, titleActions_, rule_, shortRule_, doubleRule_,
                                       subtitle_, author_, meta_, abstractBox_};
    const auto kept = [this](QWidget* w) {
        for (HeaderPart part : layoutNow_.parts) {
            const bool is =
                (w == coverArea_ && part == HeaderPart::cover) || (w == title_ && part == HeaderPart::title) ||
                (w == titleActions_ && part == HeaderPart::titleActions) || (w == rule_ && part == HeaderPart::rule) ||
                (w == shortRule_ && part == HeaderPart::shortRule) ||
                (w == doubleRule_ && part == HeaderPart::doubleRule) ||
                (w == subtitle_ && part == HeaderPart::subtitle) || (w == author_ && part == HeaderPart::author) ||
                (w == abstractBox_ && part == HeaderPart::abstractBox) ||
                (w == meta_ &&
                 (part == HeaderPart::meta || part == HeaderPart::compactMeta || part == HeaderPart::centredMeta));
            if (is) return true;
        }
        return false;
    };
    for (QWidget* w : all)
        if (!kept(w)) w->hide();
    layout_->addWidget(top_);
    // The fields span the column (a centred column centres their text); the rows sit by alignment.
    const Qt::Alignment column = Qt::Alignment();
    for (HeaderPart part : layoutNow_.parts) {
        QWidget* w = nullptr;
        Qt::Alignment align;
        switch (part) {
        case HeaderPart::cover: w = coverArea_; break;
        case HeaderPart::compactMeta:
        case HeaderPart::meta: w = meta_; break;
        case HeaderPart::centredMeta:
            w = meta_;
            align = Qt::AlignHCenter;
            break;
        case HeaderPart::title: w = title_; break;
        case HeaderPart::titleActions:
            w = titleActions_;
            align = Qt::AlignRight;
            break;
        case HeaderPart::rule: w = rule_; break;
        case HeaderPart::shortRule:
            w = shortRule_;
            align = Qt::AlignLeft;
            break;
        case HeaderPart::doubleRule: w = doubleRule_; break;
        case HeaderPart::subtitle: w = subtitle_; break;
        case HeaderPart::author: w = author_; break;
        case HeaderPart::abstractBox: w = abstractBox_; break;
        }
        if (!w) continue;
        layout_->addWidget(w, 0, align ? align : column);
        w->show();
    }
    coverArea_->setVisible(showsCover(fields_.headerStyle));
}

void NoteHeaderWidget::applyFieldVisibility() {
    // An empty optional field shows while the pointer is over the header (or it has the
    // keyboard); otherwise it is transparent but keeps its place and takes clicks.
    const auto fade = [this](QLineEdit* f, QGraphicsOpacityEffect* e) {
        const bool shown = !f->text().isEmpty() || f->hasFocus() || hovered_;
        e->setOpacity(shown ? 1.0 : 0.0);
    };
    fade(subtitle_, subtitleFade_);
    fade(author_, authorFade_);
}

void NoteHeaderWidget::applyLook() {
    colours_ = noteHeaderColours(in_->paperColorHex, in_->fontColorHex);
    const QColor ink = colours_.ink;
    const QColor subtle = colours_.subtle;
    layoutNow_ = headerLayoutOf(fields_.headerStyle);
    const double base = in_->fontSize > 0 ? in_->fontSize : 16;
    const double unit = in_->ruleUnit ? in_->ruleUnit() : 0;
    topPadding_ = headerTopPadding(std::max(0.0, in_->topMargin), unit);
    top_->setFixedHeight(int(std::round(topPadding_)));
    QFont titleFont = font();
    if (in_->fontFamily) titleFont.setFamily(*in_->fontFamily);
    titleFont.setPixelSize(std::max(1, int(std::round(base * layoutNow_.titleScale))));
    titleFont.setWeight(layoutNow_.titleWeight);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, layoutNow_.titleLetterSpacing);
    title_->setFont(titleFont);
    title_->document()->setDefaultFont(titleFont);
    // A generated date title looks like a placeholder until the title has the keyboard.
    const bool dateLike = looksLikeDefaultDateTitle(title_->text()) && !title_->hasFocus();
    QPalette tp = title_->palette();
    tp.setColor(QPalette::Text, dateLike ? faded(ink, 0.45) : ink);
    tp.setColor(QPalette::PlaceholderText, faded(subtle, 0.5));
    tp.setColor(QPalette::Base, Qt::transparent);
    title_->setPalette(tp);
    // Its own sheet carries the ink: the window's style sheet would otherwise colour it.
    title_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;border:none;padding:0;color:%1;"
                                         "selection-background-color:%2;selection-color:%3;}")
                              .arg((dateLike ? faded(ink, 0.45) : ink).name(QColor::HexArgb),
                                   faded(ink, 0.25).name(QColor::HexArgb), ink.name(QColor::HexArgb)));
    title_->viewport()->setAutoFillBackground(false);
    const Qt::Alignment align = headerTitleAlignment(layoutNow_, fields_.titleAlignment);
    title_->setAlignment(align);
    const QString family = in_->fontFamily ? QStringLiteral("font-family:'%1';").arg(*in_->fontFamily) : QString();
    const auto lineSheet = [&](const QColor& colour, double px, int weight, bool italic) {
        return QStringLiteral("QLineEdit{background:transparent;color:%1;border:none;padding:0;%2font-size:%3px;font-weight:%4;%5}")
            .arg(colour.name(QColor::HexArgb), family)
            .arg(px)
            .arg(weight)
            .arg(italic ? QStringLiteral("font-style:italic;") : QString());
    };
    const int subtitleWeight = layoutNow_.subtitleWeight == QFont::Medium ? 500 : 400;
    subtitle_->setStyleSheet(lineSheet(faded(subtle, 0.7), base * layoutNow_.subtitleScale, subtitleWeight, layoutNow_.subtitleItalic));
    author_->setStyleSheet(lineSheet(faded(subtle, 0.8), 13, 500, false));
    for (QLineEdit* f : {subtitle_, author_}) {
        QPalette p = f->palette();
        p.setColor(QPalette::PlaceholderText, faded(subtle, 0.3));
        f->setPalette(p);
    }
    subtitle_->setAlignment(layoutNow_.columnCentred ? Qt::AlignHCenter : align);
    author_->setAlignment(Qt::AlignHCenter);
    abstractBox_->setStyleSheet(QStringLiteral("#noteHeaderAbstractBox{background:%1;border:1px solid %2;border-radius:4px;}")
                                    .arg(faded(subtle, 0.03).name(QColor::HexArgb), faded(subtle, 0.10).name(QColor::HexArgb)));
    abstractLabel_->setStyleSheet(QStringLiteral("QLabel{color:%1;font-size:11px;font-weight:700;letter-spacing:0.5px;background:transparent;border:none;}")
                                      .arg(faded(subtle, 0.6).name(QColor::HexArgb)));
    abstract_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;color:%1;border:none;padding:0;%2font-size:13px;}")
                                 .arg(faded(ink, 0.85).name(QColor::HexArgb), family));
    {
        QPalette p = abstract_->palette();
        p.setColor(QPalette::PlaceholderText, faded(subtle, 0.3));
        abstract_->setPalette(p);
    }
    rule_->setStyleSheet(barSheet(ink, 0.18, 0));
    shortRule_->setStyleSheet(barSheet(ink, 0.15, 2));
    doubleRule_->findChild<QFrame*>(QStringLiteral("noteHeaderDoubleRuleThin"))->setStyleSheet(barSheet(ink, 0.12, 0));
    doubleRule_->findChild<QFrame*>(QStringLiteral("noteHeaderDoubleRuleThick"))->setStyleSheet(barSheet(ink, 0.18, 0));
    applyCoverLook();
}

void NoteHeaderWidget::setFields(const NoteHeaderFields& fields) {
    // A build with the same note, inputs, rule unit and form leaves the header as drawn: every
    // repaint of the page builds it, and drawing it again costs the typing its frames.
    const Drawn now{in_->ruleUnit ? in_->ruleUnit() : 0.0, narrow()};
    if (fieldsSet_ && fields == fields_ && drawn_ == now) return;
    drawn_ = now;
    committed_.clear();
    // What the user typed stays until it is committed, unless the note got another title
    // meanwhile while the field does not have the keyboard. A text the user did not type is
    // only the note's title as it was, and follows it, focused or not.
    const bool renamed = fields.title != fields_.title;
    const bool keepTyped = titleEdited() && (title_->hasFocus() || (!renamed && title_->text().isEmpty() == fields.title.isEmpty()));
    fields_ = fields;
    fieldsSet_ = true;
    if (title_->text() == fields.title) {
        filledTitle_ = fields.title;
    } else if (!keepTyped) {
        fillTitle(fields.title);
        dateTitleSelected_ = false;
    }
    const auto fill = [](QLineEdit* f, const std::optional<QString>& v) {
        if (!f->hasFocus() && f->text() != v.value_or(QString())) f->setText(v.value_or(QString()));
    };
    fill(subtitle_, fields.subtitle);
    fill(author_, fields.authorLine);
    if (!abstract_->hasFocus() && abstract_->toPlainText() != fields.abstractText.value_or(QString()))
        abstract_->setPlainText(fields.abstractText.value_or(QString()));

    applyLook();
    arrange();
    applyMetaState();
    applyCover();
    updateMeta();
    applyFieldVisibility();
    // The block's height follows what is shown.
    updateGeometry();
    // At its width (the page's): only the height follows.
    if (width() > 0) resize(width(), std::max(1, heightForWidth(width())));
}

void NoteHeaderWidget::showKindMenu() {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("noteHeaderKindMenu"));
    menu.setAccessibleName(localized(QStringLiteral("Note kind"), QStringLiteral("笔记类型")));
    // Rows of 48 logical pixels on rounded corners, as the window's kind picker.
    menu.setStyleSheet(QStringLiteral("QMenu { border: 1px solid palette(mid); border-radius: 12px; padding: 4px; }"
                                      "QMenu::item { padding: 14px 16px 14px 10px; border-radius: 8px; }"
                                      "QMenu::item:selected { background: palette(midlight); }"));
    const QPalette colours = palette();
    for (NoteKind kind : allNoteKinds()) {
        const bool current = kind == fields_.kind;
        QColor ink = current ? colours.color(QPalette::Highlight) : faded(colours.color(QPalette::WindowText), 0.6);
        QAction* a = menu.addAction(iconFontIcon(noteKindIconName(kind), ink, 18), noteKindLabel(kind) + (current ? QStringLiteral("\t✓") : QString()));
        a->setObjectName(noteKindName(kind));
        a->setCheckable(true);
        a->setChecked(current);
        a->setData(int(kind));
        if (current) {
            QFont f = a->font();
            f.setWeight(QFont::DemiBold);
            a->setFont(f);
        }
    }
    const QPointer<NoteHeaderWidget> self(this);
    const QAction* chosen = menu.exec(kindButton()->mapToGlobal(QPoint(0, kindButton()->height())));
    if (!self || !chosen) return;
    const auto kind = NoteKind(chosen->data().toInt());
    // The current kind again changes nothing.
    if (kind != fields_.kind && in_->kindChanged) in_->kindChanged(kind);
}


// ---- the metadata row's fade ----

bool NoteHeaderWidget::metaShown() const {
    if (in_->metaPinned || hovered_ || meta_->actionsHovered() || titleActions_->actionsHovered()) return true;
    const QWidget* focus = QApplication::focusWidget();
    return focus && isAncestorOf(focus);
}

double NoteHeaderWidget::metaOpacity() const { return metaFade_->opacity(); }

void NoteHeaderWidget::setMetaOpacity(double opacity) {
    metaFade_->setOpacity(opacity);
    titleActionsFade_->setOpacity(opacity);
    // The cover's placeholder comes and goes with the row; a cover picture always shows.
    const bool picture = fields_.coverImageId && !fields_.coverImageId->isEmpty();
    coverFade_->setOpacity(picture ? 1.0 : opacity);
    coverFade_->setEnabled(!picture);
}

void NoteHeaderWidget::updateMeta() {
    const double target = metaShown() ? 1.0 : 0.0;
    if (meta_->state().shown != (target == 1.0)) applyMetaState();
    // A faded row takes no clicks (the keyboard still reaches it, and then it shows).
    metaBody_->setAttribute(Qt::WA_TransparentForMouseEvents, target == 0.0);
    titleActions_->setAttribute(Qt::WA_TransparentForMouseEvents, target == 0.0);
    const bool picture = fields_.coverImageId && !fields_.coverImageId->isEmpty();
    coverArea_->setAttribute(Qt::WA_TransparentForMouseEvents, target == 0.0 && !picture);
    if (target == fadeTarget_ && (fadeTimer_.isActive() || metaOpacity() == target)) {
        setMetaOpacity(metaOpacity());
        return;
    }
    fadeTarget_ = target;
    // Hidden or in an inactive window nothing animates: the row takes its state at once.
    if (!isVisible() || !window()->isActiveWindow()) {
        fadeTimer_.stop();
        setMetaOpacity(target);
        return;
    }
    fadeFrom_ = metaOpacity();
    fadeStartMs_ = Clock::current().nowMs();
    fadeTimer_.startPeriodic(kFadeStepMs, [this] {
        const double t = std::clamp(double(Clock::current().nowMs() - fadeStartMs_) / double(kFadeMs), 0.0, 1.0);
        setMetaOpacity(fadeFrom_ + (fadeTarget_ - fadeFrom_) * t);
        if (t >= 1.0) fadeTimer_.stop();
    });
}

void NoteHeaderWidget::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    applyMetaState();
    updateMeta();
    applyFieldVisibility();
    QWidget::enterEvent(event);
}

void NoteHeaderWidget::leaveEvent(QEvent* event) {
    hovered_ = false;
    applyMetaState();
    updateMeta();
    applyFieldVisibility();
    QWidget::leaveEvent(event);
}

void NoteHeaderWidget::hideEvent(QHideEvent* event) {
    // Nothing runs for a header no one sees.
    fadeTimer_.stop();
    setMetaOpacity(fadeTarget_);
    disarmRemove();
    QWidget::hideEvent(event);
}


void NoteHeaderWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && fadeTimer_.isActive()) {
        fadeTimer_.stop();
        setMetaOpacity(fadeTarget_);
    }
    // The texts follow the language in place: what is typed in the fields stays.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        applyCover();
    }
    QWidget::changeEvent(event);
}

QWidget* NoteHeaderWidget::activeField() const {
    for (QWidget* f : std::initializer_list<QWidget*>{title_, subtitle_, author_, abstract_})
        if (f->hasFocus()) return f;
    return nullptr;
}

void NoteHeaderWidget::focusTitleAtEnd() {
    if (title_->isReadOnly()) return;
    if (in_->fieldFocused) in_->fieldFocused();
    title_->setFocus(Qt::OtherFocusReason);
    title_->setCursorAtEnd();
}

bool NoteHeaderWidget::titleEdited() const { return title_->text() != filledTitle_; }

void NoteHeaderWidget::fillTitle(const QString& text) {
    title_->setText(text);
    filledTitle_ = title_->text();
}

void NoteHeaderWidget::commitTitle() {
    // Only what the user typed renames the note: a text left from an earlier title is no edit.
    if (!titleEdited()) {
        if (title_->text() != fields_.title) fillTitle(fields_.title);
        return;
    }
    const QString next = title_->text().trimmed();
    if (next.isEmpty()) {
        fillTitle(fields_.title);  // an empty title renames nothing: the stored one comes back
        return;
    }
    if (next == fields_.title || title_->isReadOnly()) return;
    if (in_->titleChanged) in_->titleChanged(next);
}

void NoteHeaderWidget::commitField(QLineEdit* field, const std::optional<QString>& old, const std::function<void(const QString&)>& out) {
    const QString next = field->text().trimmed();
    if (next == old.value_or(QString()).trimmed() || committed_.value(field) == next) return;
    committed_.insert(field, next);  // once until the note answers
    if (out) out(next);
}

void NoteHeaderWidget::commitAbstract() {
    const QString next = abstract_->toPlainText().trimmed();
    if (next == fields_.abstractText.value_or(QString()).trimmed() || committed_.value(abstract_) == next) return;
    committed_.insert(abstract_, next);
    if (in_->abstractChanged) in_->abstractChanged(next);
}

void NoteHeaderWidget::commitFields() {
    if (!fieldsSet_) return;
    // In the order title, subtitle, author line, abstract; each only when it differs.
    if (titleEdited() && title_->text().trimmed() != fields_.title && !title_->text().trimmed().isEmpty()) commitTitle();
    commitFieldsButTitle();
}

void NoteHeaderWidget::commitFieldsButTitle() {
    if (!fieldsSet_) return;
    const std::shared_ptr<const NoteHeaderInputs> in = in_;  // a commit may hand the header new inputs
    commitField(subtitle_, fields_.subtitle, in->subtitleChanged);
    commitField(author_, fields_.authorLine, in->authorLineChanged);
    commitAbstract();
}

void NoteHeaderWidget::onTitleFocus(bool in) {
    if (!in) {
        commitTitle();
    } else if (!dateTitleSelected_ && looksLikeDefaultDateTitle(title_->text())) {
        // Typing replaces a generated date title: selected whole, the first time only.
        dateTitleSelected_ = true;
        const QPointer<NoteHeaderWidget> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->title_->hasFocus()) self->title_->selectAll();
        });
    }
    applyLook();
}

bool NoteHeaderWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == coverArea_ || watched == coverView_ || watched == coverPick_ || watched == coverPaste_ || watched == coverRemove_)
        return coverEvent(watched, event) || QWidget::eventFilter(watched, event);
    const bool field = watched == title_ || watched == subtitle_ || watched == author_ || watched == abstract_;
    if (!field) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        if (in_->fieldFocused) in_->fieldFocused();
        if (watched == title_) onTitleFocus(true);
    } else if (event->type() == QEvent::FocusOut) {
        if (watched == title_) onTitleFocus(false);
        if (watched == abstract_) commitAbstract();
    } else if (event->type() == QEvent::ShortcutOverride && watched == title_) {
        // Enter and Escape end the title's edit before any shortcut of the window sees them.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) event->accept();
    } else if (event->type() == QEvent::KeyPress && watched == title_) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            fillTitle(fields_.title);
            if (in_->leaveIntoBody) in_->leaveIntoBody();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress && watched != abstract_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            auto* f = static_cast<QLineEdit*>(watched);
            if (f == subtitle_) commitField(subtitle_, fields_.subtitle, in_->subtitleChanged);
            if (f == author_) commitField(author_, fields_.authorLine, in_->authorLineChanged);
            QTimer::singleShot(0, this, [this] {
                if (in_->leaveIntoBody) in_->leaveIntoBody();
            });
            return true;
        }
        if (key == Qt::Key_Down) {
            if (in_->leaveIntoBody) in_->leaveIntoBody();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- builder ----

NoteHeaderComponentBuilder::NoteHeaderComponentBuilder(NoteHeaderInputs inputs)
    : in_(std::make_shared<const NoteHeaderInputs>(std::move(inputs))) {}

void NoteHeaderComponentBuilder::setInputs(NoteHeaderInputs inputs) {
    in_ = std::make_shared<const NoteHeaderInputs>(std::move(inputs));
    if (widget_) widget_->setInputs(in_);
}

std::unique_ptr<kit::ViewModel> NoteHeaderComponentBuilder::createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) {
    if (!dynamic_cast<const NoteHeaderNode*>(node.get())) return nullptr;
    auto vm = std::make_unique<HeaderViewModel>();
    vm->nodeId = node->id();
    vm->node = node;
    vm->style = context.styleSheet.resolve(context.document, *node);
    return vm;
}

std::unique_ptr<kit::BlockComponent> NoteHeaderComponentBuilder::createComponent(const kit::BuildContext& context, kit::ViewModel& vm) {
    if (!dynamic_cast<HeaderViewModel*>(&vm) || !context.widgetForKey) return nullptr;
    auto* widget = qobject_cast<NoteHeaderWidget*>(context.widgetForKey(QStringLiteral("note_header"), [] { return new NoteHeaderWidget(); }));
    if (!widget) return nullptr;
    widget->setInputs(in_);
    widget->setFields(static_cast<const NoteHeaderNode&>(*vm.node).fields());
    widget_ = widget;
    auto hosted = std::make_unique<kit::HostedWidgetComponent>(vm.style, widget, false);
    // The header is always whole rule units, ruled paper or not, so the body starts on a rule.
    const double unit = in_->ruleUnit ? in_->ruleUnit() : 0;
    if (unit <= 0) return hosted;
    return std::make_unique<kit::RuleUnitSnapper>(std::move(hosted), unit);
}

void NoteHeaderComponentBuilder::focusTitleAtEnd() {
    if (widget_) widget_->focusTitleAtEnd();
}

QWidget* NoteHeaderComponentBuilder::getActiveFieldController() const { return widget_ ? widget_->activeField() : nullptr; }

}  // namespace skerrow
