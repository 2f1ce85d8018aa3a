#include "ui/graph/graph_page.h"

#include "config/s.h"
#include "core/derived/derived_service.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "models/note_model.h"
#include "services/notes/note_resolver.h"
#include "services/session/vault_session.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

namespace skerrow {

GraphPage::GraphPage(NotesReader readNotes, std::optional<QString> currentNoteId,
                     std::function<void(const QString&)> onOpenNote, GraphPageSources sources, QWidget* host)
    : QWidget(host),
      readNotes_(std::move(readNotes)),
      notes_(std::make_shared<const std::vector<GraphNoteInput>>(readNotes_ ? readNotes_() : std::vector<GraphNoteInput>())),
      currentNoteId_(std::move(currentNoteId)),
      onOpenNote_(std::move(onOpenNote)),
      sources_(std::move(sources)),
      host_(host) {
    setObjectName(QStringLiteral("graphPage"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(10);
    title_ = new QLabel(header);
    QFont tf = title_->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.15);
    tf.setWeight(QFont::DemiBold);
    title_->setFont(tf);
    shape_ = new QComboBox(header);
    colour_ = new QComboBox(header);
    close_ = new QPushButton(header);
    row->addWidget(title_);
    row->addStretch(1);
    row->addWidget(shape_);
    row->addWidget(colour_);
    row->addWidget(close_);
    column->addWidget(header);
    view_ = new GraphView(sources_.links, sources_.tags, sources_.events, this);
    column->addWidget(view_, 1);
    retranslate();
    connect(shape_, &QComboBox::currentIndexChanged, this, [this](int i) {
        options_.nodeShape = i == 1 ? GraphNodeShape::pill : GraphNodeShape::dot;
        pushInputs();
    });
    connect(colour_, &QComboBox::currentIndexChanged, this, [this](int i) {
        options_.colorMode = NodeColorMode(std::clamp(i, 0, 3));
        pushInputs();
    });
    connect(close_, &QPushButton::clicked, this, &GraphPage::close);
    setTabOrder(view_, shape_);
    setTabOrder(shape_, colour_);
    setTabOrder(colour_, close_);
    pushInputs();
}

GraphPage::~GraphPage() {
    if (host_) host_->removeEventFilter(this);
}

void GraphPage::retranslate() {
    title_->setText(localized(QStringLiteral("Note graph"), QStringLiteral("知识图谱")));
    const QSignalBlocker b1(shape_), b2(colour_);
    const int shape = shape_->currentIndex(), colour = colour_->currentIndex();
    shape_->clear();
    shape_->addItems({localized(QStringLiteral("Dots"), QStringLiteral("圆点")), localized(QStringLiteral("Pills"), QStringLiteral("胶囊"))});
    shape_->setCurrentIndex(std::max(0, shape));
    shape_->setAccessibleName(localized(QStringLiteral("Node shape"), QStringLiteral("节点形状")));
    colour_->clear();
    colour_->addItems({localized(QStringLiteral("Uniform colour"), QStringLiteral("统一颜色")),
                       localized(QStringLiteral("Colour by tag"), QStringLiteral("按标签着色")),
                       localized(QStringLiteral("Colour by links"), QStringLiteral("按链接数着色")),
                       localized(QStringLiteral("Colour by age"), QStringLiteral("按创建时间着色"))});
    colour_->setCurrentIndex(std::max(0, colour));
    colour_->setAccessibleName(localized(QStringLiteral("Node colour"), QStringLiteral("节点颜色")));
    close_->setText(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    close_->setAccessibleName(localized(QStringLiteral("Close the note graph"), QStringLiteral("关闭知识图谱")));
    close_->setToolTip(localized(QStringLiteral("Close (Esc)"), QStringLiteral("关闭 (Esc)")));
}

void GraphPage::pushInputs() {
    GraphViewInputs in;
    in.notes = notes_;
    in.refreshNotes = [this] {
        if (readNotes_) notes_ = std::make_shared<const std::vector<GraphNoteInput>>(readNotes_());
        return notes_;
    };
    in.currentNoteId = currentNoteId_;
    in.onNodeOpen = [this](const QString& id) {
        // The page goes first, then the note opens in the window behind it.
        auto open = onOpenNote_;
        close();
        if (open) open(id);
    };
    in.labelMode = options_.labelMode;
    in.labelThreshold = options_.labelThreshold;
    in.colorMode = options_.colorMode;
    in.nodeShape = options_.nodeShape;
    in.edgeStyle = options_.edgeStyle;
    in.edgeBundling = options_.edgeBundling;
    view_->setInputs(std::move(in));
}

void GraphPage::open() {
    focusBefore_ = QApplication::focusWidget();
    if (host_) {
        host_->installEventFilter(this);
        setGeometry(host_->rect());
    }
    show();
    raise();
    view_->setFocus(Qt::OtherFocusReason);
}

void GraphPage::close() {
    if (closing_) return;
    closing_ = true;
    hide();
    if (focusBefore_ && focusBefore_->isVisible()) focusBefore_->setFocus(Qt::OtherFocusReason);
    emit closed();
    deleteLater();
}

bool GraphPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) setGeometry(host_->rect());
    return QWidget::eventFilter(watched, event);
}

bool GraphPage::focusNextPrevChild(bool next) {
    // The page's own stops in focus-chain order, then the next or previous one, wrapping.
    QList<QWidget*> stops;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) stops << w;
    if (stops.isEmpty()) return true;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    const qsizetype n = stops.size();
    const qsizetype to = at < 0 ? 0 : next ? (at + 1) % n : (at + n - 1) % n;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void GraphPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GraphPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
}

namespace {
// The index's links; a target kept as the title it was written with (the index read the note
// before the vault's titles were known) is resolved by the vault's titles now.
class SessionLinks final : public GraphLinkSource {
public:
    SessionLinks(const DerivedService& derived, const NoteResolver& resolver) : derived_(derived), resolver_(resolver) {}
    bool isInitialized() const override { return derived_.isInitialized(); }
    void forEachOutgoingTarget(const QString& noteId, const std::function<void(const QString&)>& f) const override {
        derived_.forEachOutgoingTarget(noteId, [&](const QString& target) {
            if (const auto id = resolver_.resolveToId(target); id && *id != target)
                f(*id);
            else
                f(target);
        });
    }

private:
    DerivedGraphLinks derived_;
    const NoteResolver& resolver_;
};

struct SessionSources {
    std::shared_ptr<VaultSession> session;
    SessionLinks links;
    TagServiceGraphTags tags;
};
}  // namespace

GraphPageSources graphSourcesOf(std::shared_ptr<VaultSession> session) {
    if (!session) return {};
    auto held = std::make_shared<SessionSources>(SessionSources{
        session, SessionLinks(session->derived(), session->resolver()), TagServiceGraphTags(session->tags())});
    GraphPageSources out;
    out.links = &held->links;
    out.tags = &held->tags;
    out.events = &session->derived().updates();
    out.keepAlive = held;
    return out;
}

std::vector<GraphNoteInput> graphNotesOf(const std::vector<std::shared_ptr<NoteEntry>>& notes,
                                         const std::shared_ptr<VaultSession>& session) {
    std::vector<GraphNoteInput> out;
    out.reserve(notes.size());
    std::optional<ServiceTagNames> names;
    if (session) names.emplace(&session->tags());
    for (const auto& e : notes) {
        if (!e) continue;
        GraphNoteInput n;
        n.id = e->id();
        n.title = e->title();
        n.createdMs = e->meta.createdMs.value_or(0);
        if (names) n.tagNames = e->tags(*names);
        out.push_back(std::move(n));
    }
    return out;
}

GraphPage* openGraphPage(QWidget* host, GraphPage::NotesReader readNotes, std::optional<QString> currentNoteId,
                         std::function<void(const QString&)> onOpenNote, GraphPageSources sources) {
    auto* page = new GraphPage(std::move(readNotes), std::move(currentNoteId), std::move(onOpenNote), std::move(sources), host);
    page->open();
    return page;
}

}  // namespace skerrow
