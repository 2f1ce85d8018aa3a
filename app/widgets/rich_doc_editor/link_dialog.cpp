#include "widgets/rich_doc_editor/link_dialog.h"

#include "config/s.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "utils/log.h"
#include "widgets/common/modal_overlay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace skerrow::rich {

namespace linkrules {

bool isExternal(const QString& target) {
    const QString t = target.trimmed();
    return t.startsWith(QLatin1String("http")) || t.startsWith(QLatin1String("www.")) ||
           t.startsWith(QLatin1String("mailto:")) || t.startsWith(QLatin1String("file:")) ||
           t.contains(QLatin1String("://"));
}

bool startsExternal(const QString& target) {
    return target.startsWith(QLatin1String("http")) || target.startsWith(QLatin1String("www.")) ||
           target.startsWith(QLatin1String("file:"));
}

std::pair<QString, QString> prefill(const QString& s) {
    static const QRegularExpression wiki(QStringLiteral(R"(^\[\[([^\]]+)\]\]$)"));
    static const QRegularExpression md(QStringLiteral(R"(^\[([^\]]+)\]\(([^)]+)\)$)"));
    if (const auto m = wiki.match(s); m.hasMatch()) {
        const QString inner = m.captured(1);
        const qsizetype bar = inner.indexOf(QLatin1Char('|'));
        if (bar < 0) return {inner, inner};
        return {inner.mid(bar + 1), inner.left(bar)};
    }
    if (const auto m = md.match(s); m.hasMatch()) return {m.captured(1), m.captured(2)};
    if (s.startsWith(QLatin1String("http")) || s.startsWith(QLatin1String("file:"))) return {s, s};
    return {s, QString()};
}

int blockListHeight(int count) { return std::clamp(count * 36 + 8, 40, 150); }

QString selectedStatus(const QString& preview) {
    const QString cut = preview.size() > 30 ? preview.left(30) + QStringLiteral("...") : preview;
    return localizedOrEnglish(QStringLiteral("Selected: "), QStringLiteral("已选择: ")) + cut;
}

bool isHeadingKind(const QString& kind) { return kind.startsWith(QLatin1String("heading")); }

QString targetForBlock(const QString& title, const NoteBlockInfo& block) {
    return isHeadingKind(block.kind) ? title + QLatin1Char('#') + block.preview : title + QStringLiteral("#^") + block.id;
}

QString targetForRow(const QString& title, const std::vector<NoteBlockInfo>& blocks, std::size_t row) {
    const NoteBlockInfo& block = blocks.at(row);
    if (isHeadingKind(block.kind))
        for (std::size_t i = 0; i < row; ++i)
            if (isHeadingKind(blocks[i].kind) && blocks[i].preview.trimmed().compare(block.preview.trimmed(), Qt::CaseInsensitive) == 0)
                return title + QStringLiteral("#^") + block.id;
    return targetForBlock(title, block);
}

}  // namespace linkrules

namespace {

// A scroll area as tall as its content wants (the overlay bounds it), transparent on the panel.
class FittingScrollArea : public QScrollArea {
public:
    FittingScrollArea() {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
    }
    QSize sizeHint() const override {
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        return inner + QSize(verticalScrollBar()->sizeHint().width(), 0);
    }
    QSize minimumSizeHint() const override { return QSize(QScrollArea::minimumSizeHint().width(), 60); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The content changed its wanted size: so does this area, and the panel with it.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

QLabel* small(const QString& text, int px, QColor color) {
    auto* l = new QLabel(text);
    QFont f = l->font();
    f.setPixelSize(px);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setWordWrap(true);
    return l;
}

}  // namespace

LinkDialog::LinkDialog(const QString& initialText, const QString& initialTarget, const LinkSources& sources,
                       const QColor& paper, const QColor& ink, const QString& title)
    : sources_(sources), target_(initialTarget), external_(linkrules::startsExternal(initialTarget)) {
    ink_ = ink;
    setObjectName(QStringLiteral("linkDialog"));
    setAccessibleName(title.isEmpty() ? localizedOrEnglish(QStringLiteral("Insert WikiLink"), QStringLiteral("插入双链")) : title);
    paper_ = paper;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, paper);
    pal.setColor(QPalette::WindowText, ink_);
    pal.setColor(QPalette::Text, ink_);
    pal.setColor(QPalette::Base, paper);
    pal.setColor(QPalette::ButtonText, ink_);
    setPalette(pal);
    setMaximumWidth(400);
    setMinimumWidth(360);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 14);
    outer->setSpacing(8);
    auto* heading = new QLabel(accessibleName());
    QFont hf = heading->font();
    hf.setPixelSize(18);
    hf.setBold(true);
    heading->setFont(hf);
    outer->addWidget(heading);
    // Everything between the title and the buttons scrolls when the window is too low for it.
    auto* bodyWidget = new QWidget;
    bodyWidget->setObjectName(QStringLiteral("linkDialogBody"));
    auto* body = new QVBoxLayout(bodyWidget);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);

    targetLabel_ = small(QString(), 14, withAlpha(ink_, 0.7));
    body->addWidget(targetLabel_);
    auto* targetRow = new QHBoxLayout;
    targetField_ = new QLineEdit(initialTarget);
    targetField_->setPlaceholderText(
        localizedOrEnglish(QStringLiteral("Paste URL, select file, or enter title..."), QStringLiteral("粘贴网址、选择文件 或 输入标题...")));
    QFont tf = targetField_->font();
    tf.setPixelSize(15);
    targetField_->setFont(tf);
    targetRow->addWidget(targetField_, 1);
    folderButton_ = new QToolButton;
    folderButton_->setText(QStringLiteral("\u2026"));
    const QString pick = localizedOrEnglish(QStringLiteral("Select local file"), QStringLiteral("选择本地文件"));
    folderButton_->setToolTip(pick);
    folderButton_->setAccessibleName(pick);
    targetRow->addWidget(folderButton_);
    body->addLayout(targetRow);
    optionList_ = new QListWidget;
    optionList_->setAccessibleName(localizedOrEnglish(QStringLiteral("Matching notes"), QStringLiteral("匹配的笔记")));
    optionList_->setMaximumHeight(220);
    optionList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    optionList_->hide();
    body->addWidget(optionList_);

    auto* displayLabel = small(localizedOrEnglish(QStringLiteral("Display Text (Optional)"), QStringLiteral("显示文本 (可选)")), 14,
                               withAlpha(ink_, 0.7));
    body->addWidget(displayLabel);
    displayField_ = new QLineEdit(initialText);
    displayField_->setAccessibleName(displayLabel->text());
    body->addWidget(displayField_);

    noteOptions_ = new QWidget;
    auto* notes = new QVBoxLayout(noteOptions_);
    notes->setContentsMargins(0, 4, 0, 0);
    notes->setSpacing(6);
    auto* headerRow = new QHBoxLayout;
    blockHeader_ = small(QString(), 12, withAlpha(ink_, 0.7));
    headerRow->addWidget(blockHeader_, 1);
    spinner_ = small(QStringLiteral("\u231B"), 12, ink_);
    spinner_->setAccessibleName(localizedOrEnglish(QStringLiteral("Loading"), QStringLiteral("加载中")));
    headerRow->addWidget(spinner_);
    loadButton_ = new QPushButton;
    loadButton_->setFlat(true);
    headerRow->addWidget(loadButton_);
    notes->addLayout(headerRow);
    blockList_ = new QListWidget;
    blockList_->setAccessibleName(localizedOrEnglish(QStringLiteral("Blocks of the note"), QStringLiteral("笔记的块")));
    blockList_->setWordWrap(true);
    notes->addWidget(blockList_);
    status_ = small(QString(), 10, withAlpha(ink_, 0.6));
    notes->addWidget(status_);
    standaloneBox_ =
        new QCheckBox(localizedOrEnglish(QStringLiteral("Display as block"), QStringLiteral("作为独立块显示")));
    standaloneBox_->setAccessibleName(standaloneBox_->text());
    notes->addWidget(standaloneBox_);
    blockOptions_ = new QWidget;
    auto* bo = new QVBoxLayout(blockOptions_);
    bo->setContentsMargins(0, 0, 0, 0);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(small(localizedOrEnglish(QStringLiteral("Mode:"), QStringLiteral("模式：")), 12, ink_));
    referenceRadio_ = new QRadioButton(localizedOrEnglish(QStringLiteral("Reference"), QStringLiteral("引用")));
    embedRadio_ = new QRadioButton(localizedOrEnglish(QStringLiteral("Embed"), QStringLiteral("嵌入")));
    referenceRadio_->setAccessibleName(referenceRadio_->text());
    embedRadio_->setAccessibleName(embedRadio_->text());
    referenceRadio_->setChecked(true);
    modeRow->addWidget(referenceRadio_);
    modeRow->addWidget(embedRadio_);
    modeRow->addStretch();
    bo->addLayout(modeRow);
    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(small(localizedOrEnglish(QStringLiteral("Preview:"), QStringLiteral("预览：")), 12, ink_));
    previewBox_ = new QComboBox;
    previewBox_->setAccessibleName(localizedOrEnglish(QStringLiteral("Preview"), QStringLiteral("预览")));
    previewBox_->addItem(localizedOrEnglish(QStringLiteral("Title only"), QStringLiteral("仅标题")), QStringLiteral("title"));
    previewBox_->addItem(localizedOrEnglish(QStringLiteral("Title + Snippet"), QStringLiteral("标题+摘要")), QStringLiteral("snippet"));
    previewBox_->addItem(localizedOrEnglish(QStringLiteral("Full content"), QStringLiteral("完整内容")), QStringLiteral("full"));
    previewBox_->setCurrentIndex(1);
    previewRow->addWidget(previewBox_);
    previewRow->addStretch();
    bo->addLayout(previewRow);
    notes->addWidget(blockOptions_);
    body->addWidget(noteOptions_);

    body->addStretch(1);
    auto* scroller = new FittingScrollArea;
    scroller->setWidget(bodyWidget);
    outer->addWidget(scroller, 1);

    modeLine_ = small(QString(), 11, withAlpha(ink_, 0.4));
    outer->addWidget(modeLine_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(localizedOrEnglish(QStringLiteral("Cancel"), QStringLiteral("取消")));
    auto* insertButton = new QPushButton(localizedOrEnglish(QStringLiteral("Insert"), QStringLiteral("插入")));
    cancel->setAccessibleName(cancel->text());
    insertButton->setAccessibleName(insertButton->text());
    QFont bf = insertButton->font();
    bf.setWeight(QFont::DemiBold);
    insertButton->setFont(bf);
    insertButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(insertButton);
    outer->addLayout(buttons);

    connect(targetField_, &QLineEdit::textEdited, this, &LinkDialog::onTargetEdited);
    connect(targetField_, &QLineEdit::returnPressed, this, [this] { insert(); });
    connect(displayField_, &QLineEdit::returnPressed, this, [this] { insert(); });
    connect(optionList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) { chooseOption(optionList_->row(i)); });
    connect(folderButton_, &QToolButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, localizedOrEnglish(QStringLiteral("Select local file"), QStringLiteral("选择本地文件")));
        if (!path.isEmpty()) pickFile(path);
    });
    connect(loadButton_, &QPushButton::clicked, this, [this] { loadBlocks(); });
    connect(blockList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) { pickBlock(blockList_->row(i)); });
    connect(standaloneBox_, &QCheckBox::toggled, this, [this](bool on) { setStandalone(on); });
    connect(referenceRadio_, &QRadioButton::toggled, this, [this](bool on) { if (on) setRefMode(QStringLiteral("reference")); });
    connect(embedRadio_, &QRadioButton::toggled, this, [this](bool on) { if (on) setRefMode(QStringLiteral("embed")); });
    connect(previewBox_, &QComboBox::currentIndexChanged, this,
            [this](int i) { setRefPreview(previewBox_->itemData(i).toString()); });
    connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
    connect(insertButton, &QPushButton::clicked, this, [this] { insert(); });
    refreshOptions();
    refresh();
    QTimer::singleShot(0, targetField_, [f = targetField_] { f->setFocus(); });
}

bool LinkDialog::event(QEvent* e) {
    const bool done = QWidget::event(e);
    // Rows shown or hidden (the block list, the standalone options): the overlay places the
    // panel again at its new size.
    if (e->type() == QEvent::LayoutRequest)
        if (auto* o = ModalOverlay::of(this)) o->updatePlacement();
    return done;
}

// The panel itself: the page colour inside a rounded border (the overlay around it is dimmed).
void LinkDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(ink_, 0.1), 1));
    p.setBrush(paper_);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

LinkDialog* LinkDialog::open(QWidget* host, const QString& initialText, const QString& initialTarget,
                             const LinkSources& sources, const QColor& paper, const QColor& ink,
                             std::function<void(std::optional<LinkDialogResult>)> done, const QString& title) {
    auto* dialog = new LinkDialog(initialText, initialTarget, sources, paper, ink, title);
    auto* overlay = new ModalOverlay(host, dialog);
    overlay->setPlacement(ModalOverlay::bounded(QSize(400, std::max(200, int(host->window()->height() * 0.75))),
                                                QMargins(16, 16, 16, 16)));
    auto answered = std::make_shared<bool>(false);
    auto finish = [done = std::move(done), answered](std::optional<LinkDialogResult> r) {
        if (*answered) return;
        *answered = true;
        done(std::move(r));
    };
    QObject::connect(dialog, &LinkDialog::finished, overlay, [overlay, finish](std::optional<LinkDialogResult> r) {
        finish(std::move(r));
        overlay->dismiss();
    });
    QObject::connect(overlay, &ModalOverlay::closed, overlay, [finish] { finish(std::nullopt); });
    return dialog;
}

QString LinkDialog::displayText() const { return displayField_->text(); }

void LinkDialog::onTargetEdited(const QString& text) {
    target_ = text;
    refreshOptions();
    refresh();
}

void LinkDialog::setTargetText(const QString& text) {
    targetField_->setText(text);
    onTargetEdited(text);
}

void LinkDialog::setDisplayText(const QString& text) { displayField_->setText(text); }

void LinkDialog::refreshOptions() {
    const QString t = targetField_->text().trimmed();
    if (t != target_) target_ = t;
    if (external_ != linkrules::isExternal(t)) external_ = linkrules::isExternal(t);
    optionList_->clear();
    if (!t.isEmpty() && !external_ && sources_.queryTitles) {
        for (const QString& o : sources_.queryTitles(t)) {
            auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_FileIcon), o, optionList_);
            item->setData(Qt::UserRole, o);
            item->setData(Qt::AccessibleTextRole, o);
        }
    }
    optionList_->setVisible(optionList_->count() > 0);
    if (optionList_->count() > 0)
        optionList_->setFixedHeight(std::min(220, optionList_->count() * optionList_->sizeHintForRow(0) + 4));
}

QStringList LinkDialog::options() const {
    QStringList out;
    for (int i = 0; i < optionList_->count(); ++i) out << optionList_->item(i)->data(Qt::UserRole).toString();
    return out;
}

void LinkDialog::chooseOption(int row) {
    if (row < 0 || row >= optionList_->count()) return;
    const QString o = optionList_->item(row)->data(Qt::UserRole).toString();
    target_ = o;
    targetField_->setText(o);
    external_ = false;
    if (displayField_->text().isEmpty()) {
        const qsizetype hash = o.indexOf(QLatin1Char('#'));
        displayField_->setText(hash >= 0 && hash < o.size() - 1 ? o.mid(hash + 1) : o);
    }
    optionList_->clear();
    optionList_->hide();
    refresh();
}

void LinkDialog::pickFile(const QString& path) {
    const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    targetField_->setText(uri);
    target_ = uri;
    external_ = true;
    if (displayField_->text().isEmpty()) displayField_->setText(QFileInfo(path).fileName());
    refreshOptions();
    refresh();
}

void LinkDialog::setStandalone(bool on) {
    standalone_ = on;
    if (standaloneBox_->isChecked() != on) standaloneBox_->setChecked(on);
    refresh();
}

void LinkDialog::setRefMode(const QString& mode) {
    refMode_ = mode == QLatin1String("embed") ? mode : QStringLiteral("reference");
    (refMode_ == QLatin1String("embed") ? embedRadio_ : referenceRadio_)->setChecked(true);
}

void LinkDialog::setRefPreview(const QString& preview) {
    refPreview_ = preview;
    const int i = previewBox_->findData(preview);
    if (i >= 0 && previewBox_->currentIndex() != i) previewBox_->setCurrentIndex(i);
}

void LinkDialog::loadBlocks() {
    QString base = target_.trimmed();
    const qsizetype hash = base.indexOf(QLatin1Char('#'));
    if (hash > 0) base = base.left(hash).trimmed();
    if (base.isEmpty() || loading_) return;
    if (base == loadedTitle_ && !blocks_.empty()) return;
    if (!sources_.fetchBlocks) return;
    loading_ = true;
    refresh();
    runLoad(base);  // runs on by itself; the dialog hears when it ends
}

QCoro::Task<void> LinkDialog::runLoad(QString base) {
    std::weak_ptr<bool> alive = alive_;
    std::vector<NoteBlockInfo> answer;
    bool ok = true;
    try {
        answer = co_await sources_.fetchBlocks(base);
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("LinkDialog"), QStringLiteral("loading blocks"), e);
        ok = false;
    }
    auto a = alive.lock();
    if (!a || !*a) co_return;
    loading_ = false;
    if (ok) {
        blocks_ = std::move(answer);
        loadedTitle_ = base;
        picked_.reset();
        blockId_.clear();
    } else {
        blocks_.clear();
    }
    refresh();
    emit blocksLoaded();
}

void LinkDialog::pickBlock(int row) {
    if (row < 0 || row >= int(blocks_.size())) return;
    if (picked_ == row) {
        picked_.reset();
        blockId_.clear();
        if (!standalone_) {
            target_ = loadedTitle_;
            targetField_->setText(target_);
        }
    } else {
        picked_ = row;
        const NoteBlockInfo& b = blocks_[std::size_t(row)];
        blockId_ = b.id;
        if (!standalone_) {
            target_ = linkrules::targetForRow(loadedTitle_, blocks_, std::size_t(row));
            targetField_->setText(target_);
            if (displayField_->text().isEmpty()) displayField_->setText(b.preview);
        }
    }
    refresh();
}

QString LinkDialog::statusText() const { return status_->text(); }
QString LinkDialog::modeText() const { return modeLine_->text(); }

void LinkDialog::refresh() {
    targetLabel_->setText(
        external_
            ? localizedOrEnglish(QStringLiteral("Link Address (URL / File)"), QStringLiteral("链接地址（URL / 文件）"))
            : localizedOrEnglish(QStringLiteral("Note Title / Search"), QStringLiteral("笔记标题 / 搜索")));
    targetField_->setAccessibleName(targetLabel_->text());
    QPalette p = targetField_->palette();
    p.setColor(QPalette::Text, external_ ? QColor(0x21, 0x96, 0xF3) : ink_);
    targetField_->setPalette(p);
    // Without a source of note blocks (the source mode's dialog) a note link is its title alone.
    noteOptions_->setVisible(!external_ && bool(sources_.fetchBlocks));
    blockHeader_->setText(standalone_ ? localizedOrEnglish(QStringLiteral("Select block (optional)"), QStringLiteral("选择块 (可选)"))
                                      : localizedOrEnglish(QStringLiteral("Select heading/block (optional)"),
                                                  QStringLiteral("选择标题/块 (可选)")));
    spinner_->setVisible(loading_);
    loadButton_->setVisible(!loading_);
    loadButton_->setText(blocks_.empty() ? localizedOrEnglish(QStringLiteral("Load headings/blocks"), QStringLiteral("加载标题/块列表"))
                                         : localizedOrEnglish(QStringLiteral("Refresh"), QStringLiteral("刷新")));
    loadButton_->setAccessibleName(loadButton_->text());
    blockList_->clear();
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const NoteBlockInfo& b = blocks_[i];
        const QString mark = linkrules::isHeadingKind(b.kind) ? QStringLiteral("H")
                             : b.kind == QLatin1String("code") ? QStringLiteral("</>")
                             : b.kind == QLatin1String("list") ? QStringLiteral("\u2630")  // the preview has its own bullet
                                                               : QStringLiteral("\u00B6");
        auto* item = new QListWidgetItem(QStringLiteral("%1  %2   ^%3%4")
                                             .arg(mark, b.preview, b.id,
                                                  picked_ == int(i) ? QStringLiteral("  \u2713") : QString()),
                                         blockList_);
        item->setData(Qt::AccessibleTextRole, b.preview);
        if (picked_ == int(i)) item->setBackground(withAlpha(QColor(0x21, 0x96, 0xF3), 0.12));
    }
    blockList_->setVisible(!blocks_.empty());
    blockList_->setFixedHeight(linkrules::blockListHeight(int(blocks_.size())));
    if (blocks_.empty())
        status_->setText(localizedOrEnglish(QStringLiteral("Click \"Load headings/blocks\" to browse headings and paragraphs"),
                                   QStringLiteral("点击\"加载标题/块列表\"浏览目标笔记的标题和段落")));
    else if (!picked_)
        status_->setText(standalone_ ? localizedOrEnglish(QStringLiteral("Click an item to select a block, or leave empty to reference the entire note"),
                                                 QStringLiteral("点击列表项选择块，或留空引用整篇笔记"))
                                     : localizedOrEnglish(QStringLiteral("Click a heading to quickly insert [[Note#Heading]] link"),
                                                 QStringLiteral("点击标题可快速插入 [[笔记#标题]] 链接")));
    else
        status_->setText(linkrules::selectedStatus(blocks_[std::size_t(*picked_)].preview));
    blockOptions_->setVisible(standalone_);
    if (external_)
        modeLine_->setText(target_.startsWith(QLatin1String("file:"))
                               ? localizedOrEnglish(QStringLiteral("• Will insert local file link"), QStringLiteral("• 将插入本地文件链接"))
                               : localizedOrEnglish(QStringLiteral("• Will insert external web link"), QStringLiteral("• 将插入外部 Web 链接")));
    else if (standalone_)
        modeLine_->setText(localizedOrEnglish(QStringLiteral("• Will insert block reference (standalone block)"),
                                     QStringLiteral("• 将插入块引用 (独立块)")));
    else
        modeLine_->setText(localizedOrEnglish(QStringLiteral("• Will insert note reference (WikiLink)"),
                                     QStringLiteral("• 将插入笔记引用 (WikiLink)")));
    if (auto* o = ModalOverlay::of(this)) o->updatePlacement();
}

bool LinkDialog::insert() {
    const QString t = targetField_->text().trimmed();
    if (t.isEmpty() || done_) return false;
    const bool ext = linkrules::isExternal(t);
    LinkDialogResult r;
    r.type = ext ? QStringLiteral("md") : QStringLiteral("wiki");
    r.target = t;
    const QString d = displayField_->text().trimmed();
    r.text = d.isEmpty() ? t : d;
    r.asBlock = standalone_ && !ext;
    r.refMode = refMode_;
    r.refPreview = refPreview_;
    r.blockId = blockId_.trimmed();
    done_ = true;
    *alive_ = false;
    emit finished(r);
    return true;
}

void LinkDialog::cancel() {
    if (done_) return;
    done_ = true;
    *alive_ = false;
    emit finished(std::nullopt);
}

}  // namespace skerrow::rich
