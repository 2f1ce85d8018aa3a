#include "widgets/rich_doc_editor/diagram_placeholder.h"

#include "config/s.h"
#include "core/diagram/service/diagram_render_service.h"
#include "core/diagram/render_options.h"
#include "core/editor/blocks/diagram_kind.h"
#include "utils/clock.h"

#include <QHash>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace skerrow::rich {

namespace {

constexpr int kPad = 10;
constexpr int kGap = 6;
constexpr QChar kZeroWidthSpace(0x200B);
// How long a failed render is shown again, without asking, to the card a rebuild makes.
constexpr qint64 kFailureMemoMs = 30'000;

struct Remembered {
    diagram::DiagramRenderResult result;
    qint64 atMs = 0;
};

QHash<QString, Remembered>& failures() {
    static QHash<QString, Remembered> memo;
    return memo;
}

QCoro::Task<void> renderInto(QPointer<DiagramPlaceholderCard> card, std::shared_ptr<bool> alive,
                             diagram::DiagramRenderService* service, QString code, QString language, json::Object options,
                             QString memoKey) {
    const diagram::DiagramRenderResult result = co_await service->render(code, language, options);
    if (!result.hasImage()) failures().insert(memoKey, {result, Clock::current().nowMs()});
    if (!*alive || !card) co_return;
    card->showResult(result);
    emit card->answered();
}

}  // namespace

DiagramPlaceholderCard::DiagramPlaceholderCard(PlaceholderContent content, const kit::Node& node, NoteBlockEnvironmentPtr env,
                                               QWidget* parent)
    : PlaceholderCard(content, env->ink, env->paper, env->fontSize, parent), base_(std::move(content)), nodeId_(node.id()),
      env_(std::move(env)) {
    const DiagramMeta meta = DiagramMeta::read(node);
    code_ = node.text() ? node.text()->text() : QString();
    code_.remove(kZeroWidthSpace);
    language_ = meta.language.isEmpty() ? QStringLiteral("mermaid") : meta.language;
    kind_ = diagram::diagramKindOf(code_);
    // The page's colours as drawn (the configured ones, else the palette's).
    const QString paper = env_->paperHex.isEmpty() ? env_->paper.name() : env_->paperHex;
    const QString ink = env_->inkHex.isEmpty() ? env_->ink.name() : env_->inkHex;
    const json::Object options = diagram::buildRenderOptions(meta, paper, ink, env_->diagramTheme);
    if (code_.trimmed().isEmpty()) {
        showResult(diagram::DiagramRenderResult::failure(QStringLiteral("none"),
                                                         {diagram::DiagramDiagnostic::info(QStringLiteral("Empty diagram code"))}));
        return;
    }
    if (const auto cached = env_->diagrams->peekCacheAny(code_, language_, options)) {
        showResult(*cached);
        return;
    }
    const QString memoKey = diagram::DiagramRenderService::sourceKey(code_, language_, options);
    if (auto it = failures().constFind(memoKey);
        it != failures().cend() && Clock::current().nowMs() - it->atMs < kFailureMemoMs) {
        showResult(it->result);
        return;
    }
    rendering_ = true;
    PlaceholderContent waiting = base_;
    waiting.detail = language_ + QStringLiteral(" · ") + localizedOrEnglish(QStringLiteral("rendering…"), QStringLiteral("渲染中…"));
    waiting.accessibleName = localizedOrEnglish(QStringLiteral("Diagram source, ") + language_ + QStringLiteral(", rendering"),
                                                QStringLiteral("图表源码，") + language_ + QStringLiteral("，渲染中"));
    setContent(std::move(waiting));
    // A picture changes the card's height: the block is built again, and the new card finds
    // the answer in the cache (or, for a failure, remembered).
    const QString nodeId = nodeId_;
    const NoteBlockEnvironmentPtr environment = env_;
    connect(this, &DiagramPlaceholderCard::answered, this, [nodeId, environment] {
        if (environment->refreshBlock) environment->refreshBlock(nodeId);
    });
    auto rendering = renderInto(QPointer<DiagramPlaceholderCard>(this), alive_, env_->diagrams, code_, language_, options, memoKey);
    Q_UNUSED(rendering);
}

DiagramPlaceholderCard::~DiagramPlaceholderCard() { *alive_ = false; }

void DiagramPlaceholderCard::showResult(const diagram::DiagramRenderResult& result) {
    rendering_ = false;
    picture_ = QImage();
    PlaceholderContent c = base_;
    QString error;
    if (result.png) {
        picture_ = decodeDiagramPng(*result.png);
        if (picture_.isNull()) error = localizedOrEnglish(QStringLiteral("The rendered picture could not be read"),
                                                          QStringLiteral("无法读取渲染的图片"));
    } else if (result.svg) {
        error = localizedOrEnglish(QStringLiteral("The renderer gave no picture to show"),
                                   QStringLiteral("渲染器没有给出可显示的图片"));
    } else {
        error = diagramFailureSummary(result);
    }
    if (!picture_.isNull()) {
        const double scale = result.scale.value_or(2.0) > 0 ? result.scale.value_or(2.0) : 2.0;
        pictureSize_ = QSizeF(result.width.value_or(picture_.width() / scale), result.height.value_or(picture_.height() / scale));
        if (pictureSize_.width() <= 0 || pictureSize_.height() <= 0)
            pictureSize_ = QSizeF(picture_.width() / scale, picture_.height() / scale);
        c.detail = (kind_.isEmpty() ? language_ : kind_) + QStringLiteral(" · ") + diagramSizeText(pictureSize_);
        c.source.clear();
        c.accessibleName = renderedDiagramName(kind_, pictureSize_);
        c.accessibleDescription = code_;
    } else {
        pictureSize_ = {};
        c.detail = language_;
        c.accessibleName = diagramSourceName(language_, error);
        for (const diagram::DiagramDiagnostic& d : result.diagnostics) c.notes << d.message;
        if (c.notes.isEmpty()) c.notes << error;
    }
    setContent(std::move(c));
}

QRectF DiagramPlaceholderCard::pictureRect(int width) const {
    const double inner = std::max(40, width - 2 * kPad);
    QSizeF size = pictureSize_;
    if (size.width() > inner) size = QSizeF(inner, size.height() * inner / size.width());
    const double top = kPad + titleHeight() + kGap;
    return QRectF(kPad + (inner - size.width()) / 2, top, size.width(), size.height());
}

int DiagramPlaceholderCard::heightForWidth(int width) const {
    if (picture_.isNull()) return PlaceholderCard::heightForWidth(width);
    return int(std::ceil(pictureRect(width).bottom())) + kPad;
}

void DiagramPlaceholderCard::paintEvent(QPaintEvent* event) {
    if (picture_.isNull()) {
        PlaceholderCard::paintEvent(event);
        return;
    }
    QPainter p(this);
    paintFrame(p);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pictureRect(width()), picture_);
}

}  // namespace skerrow::rich
