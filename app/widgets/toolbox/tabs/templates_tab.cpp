#include "widgets/toolbox/tabs/templates_tab.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/toolbox/tabs/template_picker_dialog.h"

#include <QDir>
#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace skerrow {

namespace {

constexpr int kIndexRole = Qt::UserRole + 1;
constexpr int kSummaryRole = Qt::UserRole + 2, kEmojiRole = Qt::UserRole + 3, kCategoryRole = Qt::UserRole + 4,
              kTagsRole = Qt::UserRole + 5, kTitleRole = Qt::UserRole + 6;

// The card colour of a category; any other (or none) a grey.
QColor categoryColour(const QString& key) {
    if (key == QLatin1String("work")) return QColor(0x4B, 0x7B, 0xEC);
    if (key == QLatin1String("study")) return QColor(0xFF, 0x9F, 0x43);
    if (key == QLatin1String("research")) return QColor(0xA2, 0x9B, 0xFE);
    if (key == QLatin1String("life")) return QColor(0x00, 0xB8, 0x94);
    return QColor(0x9B, 0xA4, 0xB5);
}

// A template as a card: a stripe in its category's colour, its emoji on a tinted tile, the
// title, two lines of its summary, its category and first two tags as chips, an arrow. The
// row under the pointer (or the current one) is drawn raised.
class TemplateCardDelegate final : public QStyledItemDelegate {
public:
    static constexpr int kHeight = 84, kGap = 8;
    explicit TemplateCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
    void setInk(const QColor& ink) { ink_ = ink; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), kHeight + kGap);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool raised = option.state & (QStyle::State_MouseOver | QStyle::State_Selected);
        const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -kGap - 0.5);
        const QColor colour = categoryColour(index.data(kCategoryRole).toString());
        if (raised) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0, 0, 0, 20));
            p->drawRoundedRect(card.translated(0, 2), 10, 10);
        }
        p->setPen(QPen(withOpacity(ink_, (raised ? 0.18 : 0.08) * ink_.alphaF()), 1));
        p->setBrush(withOpacity(ink_, (raised ? 0.06 : 0.03) * ink_.alphaF()));
        p->drawRoundedRect(card, 10, 10);
        // The stripe, inside the card's left edge.
        QPainterPath clip;
        clip.addRoundedRect(card, 10, 10);
        p->setClipPath(clip);
        p->fillRect(QRectF(card.left(), card.top(), 3, card.height()), colour);
        p->setClipping(false);
        const QRectF tile(card.left() + 14, card.top() + (card.height() - 40) / 2, 40, 40);
        p->setPen(Qt::NoPen);
        p->setBrush(withOpacity(colour, 0.12));
        p->drawRoundedRect(tile, 8, 8);
        QFont f = option.font;
        f.setPointSizeF(16);
        p->setFont(f);
        p->setPen(ink_);
        p->drawText(tile, Qt::AlignCenter, index.data(kEmojiRole).toString());

        const qreal left = tile.right() + 12, right = card.right() - 28;
        qreal y = card.top() + 10;
        f = option.font;
        f.setPointSizeF(10);
        f.setWeight(QFont::DemiBold);
        p->setFont(f);
        QFontMetricsF fm(f);
        p->setPen(ink_);
        p->drawText(QPointF(left, y + fm.ascent()), fm.elidedText(index.data(kTitleRole).toString(), Qt::ElideRight, right - left));
        y += fm.height() + 2;
        const QString summary = index.data(kSummaryRole).toString();
        if (!summary.isEmpty()) {
            f.setWeight(QFont::Normal);
            f.setPointSizeF(8.5);
            p->setFont(f);
            QFontMetricsF sm(f);
            p->setPen(withOpacity(ink_, 0.55 * ink_.alphaF()));
            // At most two lines, the second cut with an ellipsis.
            const QString flat = QString(summary).left(400).replace(QLatin1Char('\n'), QLatin1Char(' '));
            int fit = 0;
            while (fit < flat.size() && sm.horizontalAdvance(flat.left(fit + 1)) <= right - left) ++fit;
            const QString first = flat.left(fit);
            p->drawText(QPointF(left, y + sm.ascent()), first);
            y += sm.height();
            const QString rest = flat.mid(fit).trimmed();
            if (!rest.isEmpty()) {
                p->drawText(QPointF(left, y + sm.ascent()), sm.elidedText(rest, Qt::ElideRight, right - left));
                y += sm.height();
            }
        }
        // Chips: the category as written, then the first two tags.
        f.setPointSizeF(7);
        f.setWeight(QFont::Medium);
        p->setFont(f);
        QFontMetricsF cm(f);
        qreal x = left;
        const qreal chipY = card.bottom() - 8 - (cm.height() + 4);
        auto chip = [&](const QString& text, const QColor& c) {
            const qreal w = cm.horizontalAdvance(text) + 10;
            if (x + w > right) return;
            const QRectF r(x, chipY, w, cm.height() + 4);
            p->setPen(Qt::NoPen);
            p->setBrush(withOpacity(c, 0.12 * c.alphaF()));
            p->drawRoundedRect(r, 4, 4);
            p->setPen(c);
            p->drawText(r, Qt::AlignCenter, text);
            x += w + 6;
        };
        const QString category = index.data(kCategoryRole).toString();
        if (!category.isEmpty()) chip(category, colour);
        const QStringList tags = index.data(kTagsRole).toStringList();
        for (int i = 0; i < std::min<qsizetype>(2, tags.size()); ++i) chip(tags[i], withOpacity(ink_, 0.45 * ink_.alphaF()));
        // The arrow: the colour while raised, else the ink faintly.
        f = option.font;
        f.setPointSizeF(12);
        p->setFont(f);
        p->setPen(raised ? colour : withOpacity(ink_, 0.3 * ink_.alphaF()));
        p->drawText(QRectF(right, card.top(), card.right() - right - 6, card.height()), Qt::AlignCenter, QStringLiteral("›"));
        p->restore();
    }

private:
    QColor ink_ = QColor(0, 0, 0, 222);
};

// The tab's accent: a light blue on dark paper, a blue that reads on light paper.
QString accentOf(bool dark) { return dark ? QStringLiteral("#ff82b1ff") : QStringLiteral("#ff1e6fd9"); }

QString summaryOf(const TemplateItem& t) {
    if (t.summary && !t.summary->trimmed().isEmpty()) return t.summary->trimmed();
    // The front matter goes first: the preview is the template's own first paragraph.
    return TemplatesTab::firstParagraph(TemplateLibrary::stripFrontMatterForPreview(t.content));
}

}  // namespace

const TemplatesTab::Category TemplatesTab::kCategories[5] = {{"all", "All", "全部"},
                                                             {"work", "Work", "工作"},
                                                             {"study", "Study", "学习"},
                                                             {"research", "Research", "研究"},
                                                             {"life", "Life", "生活"}};

QList<TemplateItem> TemplatesTab::applyFilter(const QList<TemplateItem>& items, const QString& search) {
    QList<TemplateItem> kept;
    for (const TemplateItem& t : items)
        if (TemplatePickerDialog::matchesSearch(t, search)) kept << t;
    return kept;
}

QList<TemplateItem> TemplatesTab::applyCategory(const QList<TemplateItem>& items, const QString& key) {
    QList<TemplateItem> kept;
    for (const TemplateItem& t : items)
        if (TemplatePickerDialog::inCategory(t, key)) kept << t;
    return kept;
}

QString TemplatesTab::firstParagraph(const QString& content) {
    QString text = content;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const qsizetype blank = text.indexOf(QStringLiteral("\n\n"));
    if (blank >= 0) text.truncate(blank);
    text = text.trimmed();
    qsizetype at = 0;
    while (at < text.size() && text[at] == QLatin1Char('#')) ++at;
    if (at > 0) {
        while (at < text.size() && text[at].isSpace()) ++at;
        text.remove(0, at);
    }
    return text;
}

QToolButton* TemplatesTab::categoryChip(const QString& key) const {
    for (int i = 0; i < chips_.size(); ++i)
        if (QLatin1String(kCategories[i].key) == key) return chips_[i];
    return nullptr;
}

void TemplatesTab::showType(TemplateType type) {
    type_ = type;
    fullButton_->setChecked(type == TemplateType::full);
    snippetButton_->setChecked(type == TemplateType::snippet);
    // The categories narrow whole-note templates only.
    categoryRow_->setVisible(type == TemplateType::full);
    rebuild();
}

void TemplatesTab::selectCategory(const QString& key) {
    category_ = key;
    for (int i = 0; i < chips_.size(); ++i) chips_[i]->setChecked(QLatin1String(kCategories[i].key) == key);
    rebuild();
}

TemplatesTab::TemplatesTab(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("toolboxTemplatesTab"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(8);
    auto* top = new QHBoxLayout;
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("toolboxTemplateSearch"));
    search_->setClearButtonEnabled(true);
    search_->installEventFilter(this);
    top->addWidget(search_, 1);
    refresh_ = new QToolButton(this);
    refresh_->setObjectName(QStringLiteral("toolboxTemplateRefresh"));
    refresh_->setText(QStringLiteral("⟳"));
    refresh_->setAutoRaise(true);
    refresh_->setFocusPolicy(Qt::TabFocus);
    top->addWidget(refresh_);
    col->addLayout(top);
    // The folder, its path (two thirds of the row) and the assistant link.
    auto* folderRow = new QHBoxLayout;
    folder_ = new QToolButton(this);
    folder_->setObjectName(QStringLiteral("toolboxTemplateFolder"));
    folder_->setText(QStringLiteral("📁"));
    folder_->setAutoRaise(true);
    folder_->setFocusPolicy(Qt::TabFocus);
    folder_->setVisible(bool(in_.chooseFolder));
    folderRow->addWidget(folder_);
    root_ = new QLabel(this);
    root_->setObjectName(QStringLiteral("toolboxTemplateRoot"));
    root_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    root_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folderRow->addWidget(root_, 2);
    folderRow->addStretch(1);
    col->addLayout(folderRow);
    assistant_ = new QToolButton(this);
    assistant_->setObjectName(QStringLiteral("toolboxTemplateAssistant"));
    assistant_->setAutoRaise(true);
    assistant_->setFocusPolicy(Qt::TabFocus);
    assistant_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    assistant_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    assistant_->setVisible(bool(in_.openAssistant));
    col->addWidget(assistant_);
    connect(folder_, &QToolButton::clicked, this, [this] {
        if (!in_.chooseFolder) return;
        // The tab may go while the chooser is open.
        auto choosing = [](QPointer<TemplatesTab> tab, std::function<QCoro::Task<void>()> choose) -> QCoro::Task<void> {
            co_await choose();
            if (tab) tab->reload();
        }(this, in_.chooseFolder);
        Q_UNUSED(choosing);
    });
    connect(assistant_, &QToolButton::clicked, this, [this] {
        if (in_.openAssistant) in_.openAssistant();
    });
    auto* types = new QHBoxLayout;
    types->setSpacing(4);
    fullButton_ = new QToolButton(this);
    snippetButton_ = new QToolButton(this);
    for (QToolButton* b : {fullButton_, snippetButton_}) {
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::TabFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        types->addWidget(b, 1);
    }
    fullButton_->setObjectName(QStringLiteral("toolboxTemplateFull"));
    snippetButton_->setObjectName(QStringLiteral("toolboxTemplateSnippets"));
    col->addLayout(types);
    categoryRow_ = new QWidget(this);
    auto* chipRow = new QHBoxLayout(categoryRow_);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(4);
    for (const Category& c : kCategories) {
        auto* chip = new QToolButton(categoryRow_);
        chip->setCheckable(true);
        chip->setAutoRaise(true);
        chip->setFocusPolicy(Qt::TabFocus);
        chip->setObjectName(QStringLiteral("toolboxTemplateCategory_") + QLatin1String(c.key));
        const QString key = QLatin1String(c.key);
        connect(chip, &QToolButton::clicked, this, [this, key] { selectCategory(key); });
        chipRow->addWidget(chip);
        chips_ << chip;
    }
    chipRow->addStretch(1);
    col->addWidget(categoryRow_);
    connect(fullButton_, &QToolButton::clicked, this, [this] { showType(TemplateType::full); });
    connect(snippetButton_, &QToolButton::clicked, this, [this] { showType(TemplateType::snippet); });
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("toolboxTemplateList"));
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setIndentation(10);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformRowHeights(true);
    // Each template is drawn as a card.
    list_->setItemDelegate(new TemplateCardDelegate(list_));
    list_->setMouseTracking(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setStyleSheet(QStringLiteral("QTreeWidget{background:transparent;}"));
    col->addWidget(list_, 1);
    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("toolboxTemplateEmpty"));
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    col->addWidget(empty_, 1);
    skipped_ = new QLabel(this);
    skipped_->setObjectName(QStringLiteral("toolboxTemplateSkipped"));
    skipped_->setWordWrap(true);
    col->addWidget(skipped_);
    apply_ = new QPushButton(this);
    apply_->setObjectName(QStringLiteral("toolboxTemplateApply"));
    col->addWidget(apply_);

    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(refresh_, &QToolButton::clicked, this, [this] { reload(); });
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* row) {
        if (itemOf(row)) {
            list_->setCurrentItem(row);
            applyCurrent();
        }
    });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { apply_->setEnabled(itemOf(list_->currentItem()) != nullptr); });
    connect(apply_, &QPushButton::clicked, this, [this] { applyCurrent(); });
    retranslate();
    setPaperColorHex(in_.paperColorHex);
    selectCategory(category_);
    showType(type_);
}

void TemplatesTab::retranslate() {
    search_->setPlaceholderText(localized(QStringLiteral("Search template name/tags..."), QStringLiteral("搜索模板名称/标签…")));
    search_->setAccessibleName(localized(QStringLiteral("Search templates"), QStringLiteral("搜索模板")));
    // The field's own clear button.
    for (QToolButton* b : search_->findChildren<QToolButton*>()) {
        b->setAccessibleName(localized(QStringLiteral("Clear"), QStringLiteral("清除")));
        b->setToolTip(b->accessibleName());
    }
    refresh_->setToolTip(localized(QStringLiteral("Refresh"), QStringLiteral("刷新")));
    refresh_->setAccessibleName(refresh_->toolTip());
    folder_->setToolTip(localized(QStringLiteral("Select Template Directory"), QStringLiteral("选择模板目录")));
    folder_->setAccessibleName(folder_->toolTip());
    const QString assistantText =
        localized(QStringLiteral("Need AI-powered templates? Open AI Assistant for 25 smart templates"),
                  QStringLiteral("需要 AI 智能模板？打开 AI 助手使用 25 种专业模板"));
    // Two lines in the panel's width: the question, then what the link opens.
    QString shown = assistantText;
    for (const QString& mark : {QStringLiteral("? "), QStringLiteral("？")})
        if (const qsizetype at = shown.indexOf(mark); at >= 0) {
            shown.insert(at + mark.trimmed().size(), QLatin1Char('\n'));
            if (mark.endsWith(QLatin1Char(' '))) shown.remove(at + 2, 1);
            break;
        }
    assistant_->setText(QStringLiteral("✨ ") + shown + QStringLiteral("  ›"));
    assistant_->setAccessibleName(assistantText);
    fullButton_->setText(localized(QStringLiteral("Full Templates"), QStringLiteral("全文模板")));
    snippetButton_->setText(localized(QStringLiteral("Snippets"), QStringLiteral("片段模板")));
    for (QToolButton* b : {fullButton_, snippetButton_}) b->setAccessibleName(b->text());
    for (int i = 0; i < chips_.size(); ++i) {
        chips_[i]->setText(localized(QString::fromUtf8(kCategories[i].en), QString::fromUtf8(kCategories[i].zh)));
        chips_[i]->setAccessibleName(chips_[i]->text());
    }
    list_->setAccessibleName(localized(QStringLiteral("Templates"), QStringLiteral("模板")));
    apply_->setText(localized(QStringLiteral("Apply Template"), QStringLiteral("应用模板")));
    apply_->setAccessibleName(apply_->text());
    apply_->setToolTip(localized(QStringLiteral("A whole-note template fills a short note and is added after the text of a longer one; a snippet goes in at the caret"),
                                 QStringLiteral("全文模板填入较短的笔记，较长的笔记则追加到末尾；片段插入到光标处")));
}

void TemplatesTab::setPaperColorHex(const QString& hex) {
    in_.paperColorHex = hex;
    const bool dark = relativeLuminance(QVcolorWithFallback(hex, Qt::white)) < 0.5;
    const QColor text = dark ? withOpacity(Qt::white, 0.9) : withOpacity(Qt::black, 0.87);
    const QString muted = withOpacity(text, 0.55).name(QColor::HexArgb);
    empty_->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(muted));
    skipped_->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(muted));
    root_->setStyleSheet(QStringLiteral("color:%1;font-size:10pt;").arg(withOpacity(text, 0.4).name(QColor::HexArgb)));
    // The accent: a light blue on dark paper, the theme's own on light paper.
    const QColor accent(accentOf(dark));
    // Drawn on the note's paper, whatever the application's theme: every colour from the ink.
    const QString ink = text.name(QColor::HexArgb);
    list_->setStyleSheet(QStringLiteral("QTreeWidget{background:transparent;color:%1;}").arg(ink));
    if (auto* cards = dynamic_cast<TemplateCardDelegate*>(list_->itemDelegate())) cards->setInk(text);
    list_->viewport()->update();
    const QString typeStyle = QStringLiteral(
        "QToolButton{border:none;border-bottom:2px solid "
        "transparent;color:%1;font-size:12pt;font-weight:600;padding:4px;}"
        "QToolButton:checked{color:%2;border-bottom:2px solid %2;}");
    for (QToolButton* b : {fullButton_, snippetButton_})
        b->setStyleSheet(typeStyle.arg(withOpacity(text, 0.5).name(QColor::HexArgb), accentOf(dark)));
    const QString chipStyle = QStringLiteral(
        "QToolButton{background:%1;color:%2;border:1px solid transparent;border-radius:12px;padding:3px 10px;}"
        "QToolButton:checked{background:%3;color:%4;border:1px solid %4;font-weight:600;}");
    for (QToolButton* chip : chips_)
        chip->setStyleSheet(
            chipStyle.arg(withOpacity(text, 0.05).name(QColor::HexArgb), withOpacity(text, 0.6).name(QColor::HexArgb),
                          withOpacity(QColor(accentOf(dark)), 0.15).name(QColor::HexArgb), accentOf(dark)));
    for (QToolButton* b : {refresh_, folder_}) b->setStyleSheet(QStringLiteral("QToolButton{color:%1;}").arg(ink));
    search_->setStyleSheet(
        QStringLiteral(
            "QLineEdit{color:%1;background:transparent;border:1px solid %2;border-radius:8px;padding:4px 8px;}"
            "QLineEdit:focus{border:1px solid %3;}")
            .arg(ink, withOpacity(text, 0.08).name(QColor::HexArgb), accentOf(dark)));
    apply_->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:6px;padding:5px;}"
                       "QPushButton:disabled{color:%4;}")
            .arg(ink, withOpacity(text, 0.04).name(QColor::HexArgb), withOpacity(text, 0.18).name(QColor::HexArgb),
                 withOpacity(text, 0.3).name(QColor::HexArgb)));
    assistant_->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border:none;border-radius:6px;"
                                             "padding:6px 8px;font-size:11pt;text-align:left;}")
                                  .arg(accent.name(QColor::HexArgb), withOpacity(accent, 0.08).name(QColor::HexArgb)));
}

void TemplatesTab::reload() {
    // The load reads on a worker: the scan's signal lists the result.
    if (in_.load) in_.load();
    rebuild();
}

const TemplateItem* TemplatesTab::itemOf(QTreeWidgetItem* row) const {
    if (!row) return nullptr;
    const QVariant v = row->data(0, kIndexRole);
    if (!v.isValid()) return nullptr;
    const int i = v.toInt();
    return i >= 0 && i < shown_.size() ? &shown_[i] : nullptr;
}

bool TemplatesTab::applyCurrent() {
    const TemplateItem* t = itemOf(list_->currentItem());
    if (!t) return false;
    // A copy: applying may list the templates again.
    const TemplateItem chosen = *t;
    if (in_.apply) in_.apply(chosen);
    return true;
}

TemplateLibrary* TemplatesTab::library() {
    TemplateLibrary* now = in_.library ? in_.library() : nullptr;
    if (now != followed_.data()) {
        if (followed_) disconnect(followed_.data(), &TemplateLibrary::scanned, this, nullptr);
        followed_ = now;
        // The lists change after each scan (a reload asked for, or the folders changed on disk).
        if (now) connect(now, &TemplateLibrary::scanned, this, [this] { rebuild(); });
    }
    return now;
}

void TemplatesTab::rebuild() {
    static const TemplateLibrary::ScanResult nothing;
    TemplateLibrary* lib = library();
    const QString q = search_->text();
    shown_.clear();
    list_->clear();
    // Recomputed from the library's two lists at every rebuild; no filtered copy is kept.
    const bool full = type_ == TemplateType::full;
    const QList<TemplateItem>& fullItems = lib ? lib->fullTemplates() : nothing.full;
    const QList<TemplateItem>& snippetItems = lib ? lib->snippetTemplates() : nothing.snippets;
    const QList<TemplateItem> hits =
        full ? applyFilter(applyCategory(fullItems, category_), q) : applyFilter(snippetItems, q);
    for (const TemplateItem& t : hits) {
        QString text = t.emoji.value_or(QStringLiteral("🧩")) + QStringLiteral("  ") + t.title;
        if (t.source == TemplateSource::vault)
            text +=
                QStringLiteral("  [") + localized(QStringLiteral("Vault"), QStringLiteral("本库")) + QLatin1Char(']');
        auto* row = new QTreeWidgetItem(list_, {text});
        row->setData(0, kIndexRole, int(shown_.size()));
        row->setData(0, kTitleRole, text.mid(text.indexOf(QStringLiteral("  ")) + 2));
        row->setData(0, kEmojiRole, t.emoji.value_or(QStringLiteral("🧩")));
        row->setData(0, kSummaryRole, summaryOf(t));
        row->setData(0, kCategoryRole, t.category.value_or(QString()));
        row->setData(0, kTagsRole, t.tags);
        row->setData(0, Qt::AccessibleTextRole, t.title);
        row->setToolTip(0, summaryOf(t));
        shown_ << t;
    }
    const QString root = lib ? lib->rootDir() : QString();
    root_->setText(root.trimmed().isEmpty() ? localized(QStringLiteral("Not Set"), QStringLiteral("未设置"))
                                            : QDir::toNativeSeparators(root));
    root_->setToolTip(root_->text());
    root_->setAccessibleName(root_->text());
    const bool none = shown_.isEmpty();
    list_->setVisible(!none);
    empty_->setVisible(none);
    if (none && lib && lib->scanning())
        empty_->setText(localized(QStringLiteral("Loading templates..."), QStringLiteral("正在加载模板…")));
    else if (none)
        empty_->setText(localized(QStringLiteral("No templates found"), QStringLiteral("没有找到模板")) + QLatin1Char('\n') +
                        root);
    const QList<TemplateSkip>& skipped = lib ? lib->skipped() : nothing.skipped;
    skipped_->setVisible(!skipped.isEmpty());
    skipped_->setText(TemplatePickerDialog::skippedSummary(skipped));
    skipped_->setToolTip(TemplatePickerDialog::skippedDetails(skipped));
    skipped_->setAccessibleName(skipped_->text());
    apply_->setEnabled(itemOf(list_->currentItem()) != nullptr);
}

bool TemplatesTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Down goes to the first template; Enter applies the current one, else the first.
        if (key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) {
            QTreeWidgetItem* row = list_->currentItem();
            if (!itemOf(row)) {
                row = nullptr;
                for (QTreeWidgetItemIterator it(list_); *it && !row; ++it)
                    if (itemOf(*it)) row = *it;
            }
            if (!row) return true;
            list_->setCurrentItem(row);
            if (key == Qt::Key_Down) list_->setFocus();
            else applyCurrent();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TemplatesTab::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        rebuild();
    }
}

}  // namespace skerrow
