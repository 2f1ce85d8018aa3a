#include "widgets/editor/note_header_component.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "utils/log.h"
#include "widgets/common/kind_icons.h"
#include "widgets/common/theme_roles.h"
#include "widgets/editor/header_tool_button.h"
#include "widgets/editor/note_link_rows.h"
#include "widgets/flow_layout.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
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

namespace skerrow {

namespace {

struct HeaderViewModel final : kit::ViewModel {};

// The title's size and whether the style shows each text field even while it is empty.
struct StyleShape {
    double titleScale = 2.0;
    bool serif = false;
    bool centred = false;
    bool subtitle = false;
    bool author = false;
    bool abstractText = false;
};

StyleShape shapeOf(HeaderStyle style) {
    switch (style) {
    case HeaderStyle::minimal: return {1.6, false, false, false, false, false};
    case HeaderStyle::classic: return {2.0, true, true, true, false, false};
    case HeaderStyle::magazine: return {2.6, false, false, true, true, false};
    case HeaderStyle::newspaper: return {2.4, true, true, true, true, false};
    case HeaderStyle::academic: return {2.0, true, true, true, true, true};
    case HeaderStyle::creative: return {2.2, false, false, true, false, false};
    case HeaderStyle::defaultStyle: break;
    }
    return {};
}

const QString kTag = QStringLiteral("NoteHeader");
constexpr qint64 kFadeMs = 200;
constexpr qint64 kFadeStepMs = 16;
constexpr qint64 kRemoveArmMs = 2000;

// The magazine (a card) and newspaper (full width) styles show a cover area.
bool showsCover(HeaderStyle style) { return style == HeaderStyle::magazine || style == HeaderStyle::newspaper; }

// The cover's picture, scaled to cover the box and cropped, or the placeholder inviting one.
class CoverView final : public QWidget {
public:
    explicit CoverView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("noteHeaderCoverView")); }
    QPixmap pixmap;
    bool loading = false;
    bool card = true;
    bool highlighted = false;
    QColor ink = Qt::black;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QPainterPath clip;
        clip.addRoundedRect(box, card ? 8 : 0, card ? 8 : 0);
        if (!pixmap.isNull()) {
            const QSizeF scaled = QSizeF(pixmap.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
            p.setClipPath(clip);
            p.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
            return;
        }
        p.fillPath(clip, faded(ink, loading ? 0.05 : highlighted ? 0.05 : 0.02));
        p.setPen(QPen(faded(ink, highlighted ? 0.2 : 0.08), 1.5));
        p.drawPath(clip);
        p.setPen(faded(ink, highlighted ? 0.7 : 0.4));
        QFont f = font();
        f.setPixelSize(13);
        f.setWeight(highlighted ? QFont::Medium : QFont::Normal);
        p.setFont(f);
        const QString text = loading ? localized(QStringLiteral("Loading cover…"), QStringLiteral("正在加载封面…"))
                                     : localized(QStringLiteral("Add Cover"), QStringLiteral("添加封面"));
        p.drawText(rect().adjusted(0, 0, 0, -28), Qt::AlignCenter, text);
    }
};

QByteArray pngOf(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

}  // namespace

bool isCoverImagePath(const QString& text) {
    const QString lower = text.trimmed().toLower();
    for (const char* ext : {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp"})
        if (lower.endsWith(QLatin1String(ext))) return true;
    return false;
}

bool isCoverImageUrl(const QString& text) {
    const QString t = text.trimmed();
    const QString lower = t.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://"))) return false;
    const QUrl url(t, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && isCoverImagePath(url.path());
}

std::optional<CoverImageSource> coverSourceFromMime(const QMimeData& mime) {
    for (const char* type : {"image/png", "image/jpeg"}) {
        const QByteArray bytes = mime.data(QString::fromLatin1(type));
        if (!bytes.isEmpty()) return CoverImageFromBytes{bytes};
    }
    if (mime.hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime.imageData());
        if (!image.isNull()) return CoverImageFromBytes{pngOf(image)};
    }
    for (const QUrl& url : mime.urls()) {
        if (url.isLocalFile() && isCoverImagePath(url.toLocalFile())) return CoverImageFromPath{url.toLocalFile()};
        if (isCoverImageUrl(url.toString())) return CoverImageFromUrl{url};
    }
    const QString text = mime.text().trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (isCoverImageUrl(text)) return CoverImageFromUrl{QUrl(text)};
    if (text.startsWith(QLatin1String("file://"))) {
        const QString local = QUrl(text).toLocalFile();
        if (isCoverImagePath(local)) return CoverImageFromPath{local};
        return std::nullopt;
    }
    // An address of another scheme is no file path.
    if (text.contains(QLatin1String("://")) || text.contains(QLatin1Char('\n'))) return std::nullopt;
    if (isCoverImagePath(text)) return CoverImageFromPath{text};
    return std::nullopt;
}

NoteHeaderWidget::NoteHeaderWidget(QWidget* parent) : QWidget(parent), in_(std::make_shared<NoteHeaderInputs>()) {
    setObjectName(QStringLiteral("noteHeader"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 20);
    layout_->setSpacing(4);
    top_ = new QWidget(this);
    top_->setFixedHeight(0);
    layout_->addWidget(top_);

    coverArea_ = new QWidget(this);
    coverArea_->setObjectName(QStringLiteral("noteHeaderCover"));
    coverArea_->setAcceptDrops(true);
    coverArea_->setFocusPolicy(Qt::TabFocus);
    coverArea_->installEventFilter(this);
    auto* coverStack = new QVBoxLayout(coverArea_);
    coverStack->setContentsMargins(0, 0, 0, 8);
    coverView_ = new CoverView(coverArea_);
    coverView_->setCursor(Qt::PointingHandCursor);
    coverView_->installEventFilter(this);
    coverStack->addWidget(coverView_);
    // The actions stand over the picture's lower edge.
    coverActions_ = new QWidget(coverView_);
    coverActions_->setObjectName(QStringLiteral("noteHeaderCoverActions"));
    auto* actions = new QHBoxLayout(coverActions_);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(6);
    coverPick_ = headerToolButton(coverActions_, QStringLiteral("noteHeaderCoverPick"));
    coverPaste_ = headerToolButton(coverActions_, QStringLiteral("noteHeaderCoverPaste"));
    coverRemove_ = headerToolButton(coverActions_, QStringLiteral("noteHeaderCoverRemove"));
    for (QToolButton* b : {coverPick_, coverPaste_, coverRemove_}) {
        b->installEventFilter(this);
        actions->addWidget(b);
    }
    connect(coverPick_, &QToolButton::clicked, this, [this] {
        if (!in_->coverPick) return;
        auto t = importOver(this, in_->coverPick());
        Q_UNUSED(t);
    });
    connect(coverPaste_, &QToolButton::clicked, this, [this] { pasteCover(); });
    connect(coverRemove_, &QToolButton::clicked, this, [this] { armOrRemoveCover(); });
    coverFade_ = new QGraphicsOpacityEffect(coverArea_);
    coverArea_->setGraphicsEffect(coverFade_);
    coverArea_->hide();
    layout_->addWidget(coverArea_);

    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("noteHeaderTitle"));
    title_->setFrame(false);
    title_->setTextMargins(0, 0, 0, 0);
    title_->installEventFilter(this);
    layout_->addWidget(title_);

    const auto line = [this](const QString& name) {
        auto* f = new QLineEdit(this);
        f->setObjectName(name);
        f->setFrame(false);
        f->installEventFilter(this);
        layout_->addWidget(f);
        return f;
    };
    subtitle_ = line(QStringLiteral("noteHeaderSubtitle"));
    author_ = line(QStringLiteral("noteHeaderAuthor"));
    connect(subtitle_, &QLineEdit::editingFinished, this,
            [this] { commitField(subtitle_, fields_.subtitle, in_->subtitleChanged); });
    connect(author_, &QLineEdit::editingFinished, this,
            [this] { commitField(author_, fields_.authorLine, in_->authorLineChanged); });
    abstract_ = new QPlainTextEdit(this);
    abstract_->setObjectName(QStringLiteral("noteHeaderAbstract"));
    abstract_->setFrameShape(QFrame::NoFrame);
    abstract_->setFixedHeight(72);
    abstract_->installEventFilter(this);
    layout_->addWidget(abstract_);

    // The metadata row: the fold toggle, then what fades.
    auto* meta = new QWidget(this);
    meta->setObjectName(QStringLiteral("noteHeaderMeta"));
    auto* metaRow = new QHBoxLayout(meta);
    metaRow->setContentsMargins(0, 0, 0, 0);
    metaRow->setSpacing(2);
    fold_ = headerToolButton(meta, QStringLiteral("noteHeaderFold"));
    connect(fold_, &QToolButton::clicked, this, [this] {
        if (in_->toggleMetaPinned) in_->toggleMetaPinned();
    });
    metaRow->addWidget(fold_, 0, Qt::AlignTop);
    metaBody_ = new QWidget(meta);
    metaBody_->setObjectName(QStringLiteral("noteHeaderMetaBody"));
    metaRow->addWidget(metaBody_, 1);
    metaFade_ = new QGraphicsOpacityEffect(metaBody_);
    metaBody_->setGraphicsEffect(metaFade_);
    auto* row = new FlowLayout(metaBody_, 4);
    row->setContentsMargins(0, 0, 0, 0);
    QWidget* body = metaBody_;
    date_ = headerToolButton(body, QStringLiteral("noteHeaderDate"));
    connect(date_, &QToolButton::clicked, this, [this] {
        if (in_->pickDate) in_->pickDate(date_);
    });
    kind_ = headerToolButton(body, QStringLiteral("noteHeaderKind"));
    kind_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(kind_, &QToolButton::clicked, this, [this] { showKindMenu(); });
    tags_ = headerToolButton(body, QStringLiteral("noteHeaderTags"));
    connect(tags_, &QToolButton::clicked, this, [this] {
        if (in_->editTags) in_->editTags(tags_);
    });
    pin_ = headerToolButton(body, QStringLiteral("noteHeaderPin"));
    pin_->setCheckable(true);
    connect(pin_, &QToolButton::clicked, this, [this] {
        pin_->setChecked(fields_.pinned);  // the node says what is pinned
        if (in_->togglePin) in_->togglePin();
    });
    hidden_ = headerToolButton(body, QStringLiteral("noteHeaderHidden"));
    hidden_->setCheckable(true);
    connect(hidden_, &QToolButton::clicked, this, [this] {
        hidden_->setChecked(fields_.hidden);
        if (in_->toggleHidden) in_->toggleHidden();
    });
    lock_ = headerToolButton(body, QStringLiteral("noteHeaderLock"));
    lock_->setCheckable(true);
    connect(lock_, &QToolButton::clicked, this, [this] {
        lock_->setChecked(fields_.hasNotePassword.value_or(false));
        if (in_->toggleLock) in_->toggleLock();
    });
    backlinks_ = headerToolButton(body, QStringLiteral("noteHeaderBacklinks"));
    connect(backlinks_, &QToolButton::clicked, this, [this] {
        if (in_->openIncomingLinks) in_->openIncomingLinks();
    });
    for (QWidget* w : std::initializer_list<QWidget*>{kind_, date_, tags_, pin_, hidden_, lock_, backlinks_}) row->addWidget(w);
    layout_->addWidget(meta);
    // The keyboard in the header shows the row as the pointer does.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this] { updateMeta(); });
    retranslate();
    setFields(fields_);
}

void NoteHeaderWidget::retranslate() {
    setAccessibleName(localized(QStringLiteral("Note header"), QStringLiteral("笔记页眉")));
    title_->setAccessibleName(localized(QStringLiteral("Note title"), QStringLiteral("笔记标题")));
    title_->setPlaceholderText(localized(QStringLiteral("Untitled Note"), QStringLiteral("未命名笔记")));
    for (const auto& [field, en, zh] :
         {std::tuple{subtitle_, "Subtitle", "副标题"}, std::tuple{author_, "Author", "作者"}}) {
        field->setAccessibleName(localized(QString::fromUtf8(en), QString::fromUtf8(zh)));
        field->setPlaceholderText(field->accessibleName());
    }
    abstract_->setAccessibleName(localized(QStringLiteral("Abstract"), QStringLiteral("摘要")));
    abstract_->setPlaceholderText(abstract_->accessibleName());
    applyFoldTexts();
}

void NoteHeaderWidget::applyFoldTexts() {
    fold_->setText(in_->metaPinned ? QStringLiteral("▾") : QStringLiteral("▸"));
    fold_->setToolTip(in_->metaPinned ? localized(QStringLiteral("Collapse metadata"), QStringLiteral("折叠元数据"))
                                      : localized(QStringLiteral("Expand metadata"), QStringLiteral("展开元数据")));
    fold_->setAccessibleName(fold_->toolTip());
}

// The children's focus goes as they are deleted: this header no longer hears of it.
NoteHeaderWidget::~NoteHeaderWidget() { disconnect(focusWatch_); }

void NoteHeaderWidget::setInputs(std::shared_ptr<const NoteHeaderInputs> inputs) {
    in_ = inputs ? std::move(inputs) : std::make_shared<NoteHeaderInputs>();
    title_->setReadOnly(!in_->titleEditable);
    applyFoldTexts();
    updateMeta();
    applyLook();
}

void NoteHeaderWidget::applyLook() {
    const QColor paper = QVcolorWithFallback(in_->paperColorHex, Qt::white);
    const QColor ink = QVgetHighContrastInkColor(paper);
    const QColor subtle = QVgetSubtleInkColor(paper);
    QColor faint = subtle;
    faint.setAlphaF(0.75f);
    QColor checked = subtle;
    checked.setAlphaF(0.12f);
    const StyleShape shape = shapeOf(fields_.headerStyle);
    const double size = in_->fontSize > 0 ? in_->fontSize : 16;
    const QString family = in_->fontFamily ? QStringLiteral("font-family:'%1';").arg(*in_->fontFamily)
                                           : (shape.serif ? QStringLiteral("font-family:serif;") : QString());
    top_->setFixedHeight(int(std::max(0.0, in_->topMargin)));
    title_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:%1;border:none;padding:0;%2font-size:%3px;font-weight:700;}")
                              .arg(ink.name(), family)
                              .arg(int(size * shape.titleScale)));
    const QString field = QStringLiteral("background:transparent;color:%1;border:none;padding:0;%2font-size:%3px;")
                              .arg(subtle.name(), family)
                              .arg(int(size * 1.05));
    subtitle_->setStyleSheet(QStringLiteral("QLineEdit{") + field + QStringLiteral("}"));
    author_->setStyleSheet(QStringLiteral("QLineEdit{") + field + QStringLiteral("font-style:italic;}"));
    abstract_->setStyleSheet(QStringLiteral("QPlainTextEdit{") + field + QStringLiteral("}"));
    const QString chipSheet = QStringLiteral("QToolButton{color:%1;border:none;border-radius:6px;padding:2px 6px;font-size:12px;}"
                                             "QToolButton:checked{background:%2;}"
                                             "QToolButton:hover{background:%2;}")
                                  .arg(faint.name(QColor::HexArgb), checked.name(QColor::HexArgb));
    for (QToolButton* b : {kind_, fold_, date_, tags_, pin_, hidden_, lock_, backlinks_}) b->setStyleSheet(chipSheet);
    // White on a dark pill over the picture; the destructive one red while armed.
    const QString coverSheet = QStringLiteral("QToolButton{color:white;background:rgba(0,0,0,150);border:none;border-radius:8px;"
                                              "padding:4px 10px;font-size:12px;font-weight:500;}"
                                              "QToolButton:hover,QToolButton:focus{background:rgba(0,0,0,200);}");
    for (QToolButton* b : {coverPick_, coverPaste_}) b->setStyleSheet(coverSheet);
    coverRemove_->setStyleSheet(removeArmed_ ? QStringLiteral("QToolButton{color:white;background:rgba(211,47,47,191);border:none;"
                                                              "border-radius:8px;padding:4px 10px;font-size:12px;font-weight:500;}")
                                             : coverSheet);
    auto* view = static_cast<CoverView*>(coverView_);
    view->ink = subtle;
    view->card = fields_.headerStyle != HeaderStyle::newspaper;
    kind_->setIcon(iconFontIcon(noteKindIconName(fields_.kind), faded(subtle, 0.6), 15));
    pin_->setIcon(headerChromeIcon(chrome::Icon::pushPin, subtle));
    lock_->setIcon(headerChromeIcon(chrome::Icon::lock, subtle));
    const Qt::Alignment align = shape.centred ? Qt::AlignHCenter : Qt::AlignLeft;
    const QString titleAlign = fields_.titleAlignment.value_or(QString());
    title_->setAlignment(titleAlign == QLatin1String("center")  ? Qt::AlignHCenter
                         : titleAlign == QLatin1String("right") ? Qt::AlignRight
                         : titleAlign.isEmpty()                 ? align
                                                                : Qt::AlignLeft);
    subtitle_->setAlignment(title_->alignment());
    author_->setAlignment(title_->alignment());
}

void NoteHeaderWidget::setFields(const NoteHeaderFields& fields) {
    fields_ = fields;
    fieldsSet_ = true;
    // What the user is typing stays until it is committed.
    if (!title_->hasFocus() && title_->text() != fields.title) title_->setText(fields.title);
    const StyleShape shape = shapeOf(fields.headerStyle);
    const auto fill = [](QLineEdit* f, const std::optional<QString>& v, bool shown) {
        if (!f->hasFocus() && f->text() != v.value_or(QString())) f->setText(v.value_or(QString()));
        f->setVisible(shown || !v.value_or(QString()).isEmpty());
    };
    fill(subtitle_, fields.subtitle, shape.subtitle);
    fill(author_, fields.authorLine, shape.author);
    if (!abstract_->hasFocus() && abstract_->toPlainText() != fields.abstractText.value_or(QString()))
        abstract_->setPlainText(fields.abstractText.value_or(QString()));
    abstract_->setVisible(shape.abstractText || !fields.abstractText.value_or(QString()).isEmpty());

    applyMetaTexts();
    applyCover();
    updateMeta();
    applyLook();
    // The block's height follows what is shown.
    updateGeometry();
    adjustSize();
}

void NoteHeaderWidget::applyMetaTexts() {
    const std::optional<QDateTime> created =
        fields_.createdAtMs > 0 ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(fields_.createdAtMs))
                                : std::nullopt;
    date_->setText(created ? created->toString(QStringLiteral("yyyy-MM-dd")) : localized(QStringLiteral("Set date"), QStringLiteral("设置日期")));
    date_->setAccessibleName(localized(QStringLiteral("Creation date"), QStringLiteral("创建日期")) +
                             (created ? QStringLiteral(": ") + date_->text() : QString()));
    date_->setToolTip(localized(QStringLiteral("Change the creation date"), QStringLiteral("修改创建日期")));
    kind_->setText(noteKindLabel(fields_.kind));
    kind_->setAccessibleName(localized(QStringLiteral("Kind"), QStringLiteral("类型")) + QStringLiteral(": ") + kind_->text());
    kind_->setToolTip(localized(QStringLiteral("Change the note's kind"), QStringLiteral("更改笔记类型")));
    QStringList shown;
    for (const QString& t : fields_.tags) shown << QLatin1Char('#') + t;
    tags_->setText(shown.isEmpty() ? localized(QStringLiteral("+ Tags"), QStringLiteral("+ 标签")) : shown.join(QLatin1Char(' ')));
    tags_->setAccessibleName(
        localized(QStringLiteral("Tags"), QStringLiteral("标签")) +
        (shown.isEmpty() ? QString() : QStringLiteral(": ") + fields_.tags.join(QStringLiteral(", "))));
    tags_->setToolTip(localized(QStringLiteral("Edit tags"), QStringLiteral("编辑标签")));
    pin_->setChecked(fields_.pinned);
    pin_->setAccessibleName(localized(QStringLiteral("Pinned"), QStringLiteral("置顶")));
    pin_->setToolTip(fields_.pinned ? localized(QStringLiteral("Unpin"), QStringLiteral("取消置顶"))
                                    : localized(QStringLiteral("Pin"), QStringLiteral("置顶")));
    hidden_->setChecked(fields_.hidden);
    // The chip says what it does until the note is hidden, then that it is.
    hidden_->setText(fields_.hidden ? localized(QStringLiteral("Hidden"), QStringLiteral("已隐藏"))
                                    : localized(QStringLiteral("Hide"), QStringLiteral("隐藏")));
    hidden_->setAccessibleName(localized(QStringLiteral("Hidden from lists"), QStringLiteral("在列表中隐藏")));
    hidden_->setToolTip(fields_.hidden
                            ? localized(QStringLiteral("Show in lists again"), QStringLiteral("在列表中显示"))
                            : localized(QStringLiteral("Hide from lists"), QStringLiteral("在列表中隐藏")));
    const bool locked = fields_.hasNotePassword.value_or(false);
    // Only a note of the vault can have a password of its own.
    lock_->setVisible(fields_.hasNotePassword.has_value());
    lock_->setChecked(locked);
    lock_->setAccessibleName(localized(QStringLiteral("Note password"), QStringLiteral("笔记密码")));
    lock_->setToolTip(locked ? localized(QStringLiteral("Remove the note's password"), QStringLiteral("移除笔记密码"))
                             : localized(QStringLiteral("Lock with a password"), QStringLiteral("设置笔记密码")));
    backlinks_->setVisible(fields_.backlinkCount > 0);
    backlinks_->setText(QStringLiteral("↩ %1").arg(fields_.backlinkCount));
    backlinks_->setAccessibleName(noteBacklinkCountText(fields_.backlinkCount));
    backlinks_->setToolTip(backlinks_->accessibleName());
}

// ---- the kind menu ----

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
    const QAction* chosen = menu.exec(kind_->mapToGlobal(QPoint(0, kind_->height())));
    if (!self || !chosen) return;
    const auto kind = NoteKind(chosen->data().toInt());
    // The current kind again changes nothing.
    if (kind != fields_.kind && in_->kindChanged) in_->kindChanged(kind);
}

// ---- the metadata row's fade ----

bool NoteHeaderWidget::metaShown() const {
    if (in_->metaPinned || hovered_) return true;
    const QWidget* focus = QApplication::focusWidget();
    return focus && isAncestorOf(focus);
}

double NoteHeaderWidget::metaOpacity() const { return metaFade_->opacity(); }

void NoteHeaderWidget::setMetaOpacity(double opacity) {
    metaFade_->setOpacity(opacity);
    // The cover's placeholder comes and goes with the row; a cover picture always shows.
    const bool picture = fields_.coverImageId && !fields_.coverImageId->isEmpty();
    coverFade_->setOpacity(picture ? 1.0 : opacity);
    coverFade_->setEnabled(!picture);
}

void NoteHeaderWidget::updateMeta() {
    const double target = metaShown() ? 1.0 : 0.0;
    // A faded row takes no clicks (the keyboard still reaches it, and then it shows).
    metaBody_->setAttribute(Qt::WA_TransparentForMouseEvents, target == 0.0);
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
    updateMeta();
    QWidget::enterEvent(event);
}

void NoteHeaderWidget::leaveEvent(QEvent* event) {
    hovered_ = false;
    updateMeta();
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
        applyMetaTexts();
        applyCover();
    }
    QWidget::changeEvent(event);
}

// ---- the cover ----

void NoteHeaderWidget::applyCover() {
    const bool area = showsCover(fields_.headerStyle);
    coverArea_->setVisible(area);
    const std::optional<QString> id =
        fields_.coverImageId && !fields_.coverImageId->isEmpty() ? fields_.coverImageId : std::nullopt;
    const bool hasCover = bool(id);
    coverPick_->setText(hasCover ? localized(QStringLiteral("Change Cover"), QStringLiteral("更换封面"))
                                 : localized(QStringLiteral("Browse File"), QStringLiteral("选择文件")));
    coverPick_->setAccessibleName(coverPick_->text());
    coverPick_->setToolTip(localized(QStringLiteral("Choose a picture file as the cover"), QStringLiteral("选择图片文件作为封面")));
    coverPaste_->setText(importing_ ? localized(QStringLiteral("Importing…"), QStringLiteral("正在导入…"))
                                    : localized(QStringLiteral("Paste from Clipboard"), QStringLiteral("从剪贴板粘贴")));
    coverPaste_->setAccessibleName(localized(QStringLiteral("Paste from Clipboard"), QStringLiteral("从剪贴板粘贴")));
    coverPaste_->setToolTip(localized(QStringLiteral("A copied picture, picture file or picture address; you can also drop one here"),
                                      QStringLiteral("复制的图片、图片文件或图片网址；也可以拖放到这里")));
    coverPaste_->setEnabled(!importing_);
    coverRemove_->setVisible(hasCover);
    coverRemove_->setText(removeArmed_ ? localized(QStringLiteral("Confirm Remove"), QStringLiteral("确认移除"))
                                       : localized(QStringLiteral("Remove Cover"), QStringLiteral("移除封面")));
    coverRemove_->setAccessibleName(coverRemove_->text());
    coverRemove_->setToolTip(removeArmed_ ? localized(QStringLiteral("Click again to remove the cover"), QStringLiteral("再次点击以移除封面"))
                                          : localized(QStringLiteral("Remove the cover picture"), QStringLiteral("移除封面图片")));
    coverArea_->setAccessibleName(localized(QStringLiteral("Cover image"), QStringLiteral("封面图片")));
    coverArea_->setToolTip(hasCover ? QString()
                                    : localized(QStringLiteral("Add Cover: choose a file, paste or drop a picture"),
                                                QStringLiteral("添加封面：选择文件、粘贴或拖放图片")));
    if (!area) {
        coverRequested_.reset();
        coverPixmap_ = QPixmap();
        coverLoading_ = false;
        disarmRemove();
        return;
    }
    if (id != coverRequested_) {
        coverRequested_ = id;
        coverPixmap_ = QPixmap();
        coverLoading_ = false;
        disarmRemove();
        if (id) requestCover(*id);
    }
    const bool card = fields_.headerStyle != HeaderStyle::newspaper;
    const bool picture = !coverPixmap_.isNull() || coverLoading_;
    coverView_->setFixedHeight(picture ? (card ? 200 : 160) : (card ? 100 : 80));
    auto* view = static_cast<CoverView*>(coverView_);
    view->pixmap = coverPixmap_;
    view->loading = coverLoading_;
    view->highlighted = coverHovered_ || hovered_;
    view->update();
    // Over a picture the actions show while the pointer or the keyboard is on the cover; over
    // the placeholder they always show (it is itself faded with the metadata row).
    const QWidget* focus = QApplication::focusWidget();
    const bool focused = focus && (focus == coverArea_ || coverArea_->isAncestorOf(focus));
    coverActions_->setVisible(!hasCover || coverHovered_ || focused || importing_);
    coverActions_->adjustSize();
    coverActions_->move((coverView_->width() - coverActions_->width()) / 2, coverView_->height() - coverActions_->height() - 10);
    coverActions_->raise();
}

void NoteHeaderWidget::requestCover(const QString& id) {
    if (!in_->resolveResourceBytes) return;
    coverLoading_ = true;
    auto t = resolveCoverOver(this, id, in_->resolveResourceBytes(id));
    Q_UNUSED(t);
}

QCoro::Task<void> NoteHeaderWidget::resolveCoverOver(QPointer<NoteHeaderWidget> self, QString id,
                                                     QCoro::Task<std::optional<QByteArray>> loading) {
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await std::move(loading);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Resolve cover image failed: %1").arg(QString::fromUtf8(e.what())));
    }
    if (self) self->coverResolved(id, bytes);
}

void NoteHeaderWidget::coverResolved(const QString& id, const std::optional<QByteArray>& bytes) {
    // A late answer for a cover since replaced is dropped.
    if (coverRequested_ != id) return;
    coverLoading_ = false;
    QPixmap pm;
    // Unreadable bytes show the placeholder, so another picture can be chosen.
    if (bytes && !bytes->isEmpty() && !pm.loadFromData(*bytes)) pm = QPixmap();
    coverPixmap_ = pm;
    applyCover();
    setMetaOpacity(metaOpacity());
    // The layouts' remembered heights go with the picture's new size.
    coverArea_->layout()->invalidate();
    coverArea_->updateGeometry();
    layout_->invalidate();
    updateGeometry();
    adjustSize();
    // The block's height follows the picture.
    if (in_->heightChanged) in_->heightChanged();
}

void NoteHeaderWidget::pasteCover() {
    if (importing_) return;
    const QMimeData* mime = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    if (!mime) {
        log::info(kTag, QStringLiteral("Clipboard not available"));
        return;
    }
    std::optional<CoverImageSource> source = coverSourceFromMime(*mime);
    if (!source) {
        log::info(kTag, QStringLiteral("No image found in clipboard"));
        return;
    }
    importCover(std::move(*source));
}

void NoteHeaderWidget::importCover(CoverImageSource source) {
    if (importing_ || !in_->coverImport) return;
    setImporting(true);
    auto t = importOver(this, in_->coverImport(std::move(source)));
    Q_UNUSED(t);
}

QCoro::Task<void> NoteHeaderWidget::importOver(QPointer<NoteHeaderWidget> self, QCoro::Task<std::optional<QString>> importing) {
    try {
        const std::optional<QString> id = co_await std::move(importing);
        Q_UNUSED(id);  // the pane answers with a new node
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Import cover image failed: %1").arg(QString::fromUtf8(e.what())));
    }
    if (self) self->setImporting(false);
}

void NoteHeaderWidget::setImporting(bool on) {
    if (importing_ == on) return;
    importing_ = on;
    applyCover();
}

void NoteHeaderWidget::armOrRemoveCover() {
    if (!removeArmed_) {
        // One click only arms; a second within two seconds removes.
        removeArmed_ = true;
        const QPointer<NoteHeaderWidget> self(this);
        removeTimer_.start(kRemoveArmMs, [self] {
            if (self) self->disarmRemove();
        });
        applyCover();
        applyLook();
        return;
    }
    disarmRemove();
    if (in_->coverRemove) in_->coverRemove();
}

void NoteHeaderWidget::disarmRemove() {
    removeTimer_.stop();
    if (!removeArmed_) return;
    removeArmed_ = false;
    applyCover();
    applyLook();
}

QWidget* NoteHeaderWidget::activeField() const {
    for (QWidget* f : std::initializer_list<QWidget*>{title_, subtitle_, author_, abstract_})
        if (f->hasFocus()) return f;
    return nullptr;
}

void NoteHeaderWidget::focusTitleAtEnd() {
    if (title_->isReadOnly()) return;
    title_->setFocus(Qt::OtherFocusReason);
    title_->setCursorPosition(int(title_->text().size()));
}

void NoteHeaderWidget::commitTitle() {
    const QString next = title_->text().trimmed();
    if (next.isEmpty()) {
        title_->setText(fields_.title);  // an empty title renames nothing
        return;
    }
    if (next == fields_.title || title_->isReadOnly()) return;
    if (in_->titleChanged) in_->titleChanged(next);
}

void NoteHeaderWidget::commitField(QLineEdit* field, const std::optional<QString>& old, const std::function<void(const QString&)>& out) {
    const QString next = field->text().trimmed();
    if (next == old.value_or(QString()).trimmed()) return;
    if (out) out(next);
}

bool NoteHeaderWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == coverArea_ || watched == coverView_ || watched == coverPick_ || watched == coverPaste_ || watched == coverRemove_) {
        switch (event->type()) {
        case QEvent::Enter:
            if (watched == coverArea_) {
                coverHovered_ = true;
                applyCover();
            }
            break;
        case QEvent::Leave:
            if (watched == coverArea_) {
                // Leaving the cover disarms the removal at once.
                coverHovered_ = false;
                disarmRemove();
                applyCover();
            }
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            applyCover();
            break;
        case QEvent::Resize:
            if (watched == coverView_) applyCover();
            break;
        case QEvent::MouseButtonRelease:
            if (watched == coverView_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && in_->coverPick &&
                coverView_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
                auto t = importOver(this, in_->coverPick());
                Q_UNUSED(t);
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (watched == coverArea_) {
                auto* key = static_cast<QKeyEvent*>(event);
                if (key->matches(QKeySequence::Paste)) {
                    pasteCover();
                    return true;
                }
                if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) && in_->coverPick) {
                    auto t = importOver(this, in_->coverPick());
                    Q_UNUSED(t);
                    return true;
                }
            }
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
            if (watched == coverArea_) {
                auto* drag = static_cast<QDropEvent*>(event);
                if (drag->mimeData() && coverSourceFromMime(*drag->mimeData()) && !importing_) {
                    drag->acceptProposedAction();
                    return true;
                }
            }
            break;
        case QEvent::Drop:
            if (watched == coverArea_) {
                auto* drop = static_cast<QDropEvent*>(event);
                std::optional<CoverImageSource> source = drop->mimeData() ? coverSourceFromMime(*drop->mimeData()) : std::nullopt;
                if (!source) {
                    log::info(kTag, QStringLiteral("No image found in the drop"));
                    return true;
                }
                drop->acceptProposedAction();
                importCover(std::move(*source));
                return true;
            }
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    const bool field = watched == title_ || watched == subtitle_ || watched == author_ || watched == abstract_;
    if (!field) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        if (in_->fieldFocused) in_->fieldFocused();
    } else if (event->type() == QEvent::FocusOut) {
        if (watched == title_) commitTitle();
        if (watched == abstract_) {
            const QString next = abstract_->toPlainText().trimmed();
            if (next != fields_.abstractText.value_or(QString()).trimmed() && in_->abstractChanged) in_->abstractChanged(next);
        }
    } else if (event->type() == QEvent::ShortcutOverride && watched == title_) {
        // Enter and Escape end the title's edit before any shortcut of the window sees them.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) event->accept();
    } else if (event->type() == QEvent::KeyPress && watched != abstract_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            if (watched == title_) commitTitle();
            if (in_->leaveIntoBody) in_->leaveIntoBody();
            return true;
        }
        if (key == Qt::Key_Escape && watched == title_) {
            title_->setText(fields_.title);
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
    return std::make_unique<kit::HostedWidgetComponent>(vm.style, widget, false);
}

void NoteHeaderComponentBuilder::focusTitleAtEnd() {
    if (widget_) widget_->focusTitleAtEnd();
}

QWidget* NoteHeaderComponentBuilder::getActiveFieldController() const { return widget_ ? widget_->activeField() : nullptr; }

}  // namespace skerrow
