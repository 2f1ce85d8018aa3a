#include "widgets/rich_doc_editor/typeset_math_renderer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "config/s.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/model/document.h"
#include "l10n/app_localizations.h"
#include "platform/web_engine_driver.h"
#include "widgets/rich_doc_editor/inline_formula.h"

namespace skerrow::rich {

namespace {

constexpr QRgb kErrorRed = 0xFFF44336;

QCoro::Task<void> typesetLater(MathRenderService& service, QString latex, bool display) {
    co_await service.render(std::move(latex), display);
}

QFont monospace(double pixelSize) {
    QFont f;
    f.setFamily(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return f;
}

// A formula not typeset yet: about its source's length, one line high.
QSizeF estimate(const QString& latex, bool display, double pixelSize) {
    const double width = std::clamp(double(latex.size()) * 0.45, 0.6, 40.0) * pixelSize;
    return {width, (display ? 1.6 : 1.2) * pixelSize};
}

}  // namespace

TypesetMathRenderer::TypesetMathRenderer(Fallback fallback, std::function<MathRenderService&()> service)
    : fallback_(fallback), service_(std::move(service)) {}

QString TypesetMathRenderer::cleaned(const QString& latex) {
    QString out = latex;
    out.remove(QChar(0x200B));
    return out.trimmed();
}

QString TypesetMathRenderer::keyFor(const QString& latex, bool display) {
    return MathRenderService::keyOf(cleaned(latex), display);
}

MathTypesetPtr TypesetMathRenderer::answer(const QString& source, bool display) const {
    MathRenderService& service = service_();
    if (MathTypesetPtr t = service.peek(source, display)) return t;
    if (!service.isWaiting(source, display)) typesetLater(service, source, display);
    return service.peek(source, display);  // a shut-down service answers at once
}

QString TypesetMathRenderer::fallbackText(const QString& latex, const MathTypeset& t) const {
    if (fallback_ == Fallback::dollarSource) return QLatin1Char('$') + latex + QLatin1Char('$');
    return S::currentOrEnglish().math_render_error(t.error());
}

QFont TypesetMathRenderer::fallbackFont(double pixelSize) const {
    if (fallback_ == Fallback::dollarSource) return monospace(pixelSize * 0.9);
    QFont f;
    f.setPixelSize(std::max(1, int(std::lround(pixelSize * 0.8))));
    return f;
}

QSizeF TypesetMathRenderer::size(const QString& latex, bool display, double pixelSize) const {
    const QString source = cleaned(latex);
    if (source.isEmpty()) return {0, 0};
    const MathTypesetPtr t = answer(source, display);
    if (!t) return estimate(source, display, pixelSize);
    if (t->ok()) return t->size(pixelSize);
    const QFontMetricsF fm(fallbackFont(pixelSize));
    return {fm.horizontalAdvance(fallbackText(latex, *t)) + 2, fm.height()};
}

double TypesetMathRenderer::depth(const QString& latex, bool display, double pixelSize) const {
    const QString source = cleaned(latex);
    if (source.isEmpty()) return 0;
    const MathTypesetPtr t = answer(source, display);
    if (!t) return 0.25 * pixelSize;
    if (t->ok()) return std::max(0.0, t->depthEm() * pixelSize);
    return QFontMetricsF(fallbackFont(pixelSize)).descent();
}

void TypesetMathRenderer::paint(QPainter& painter, const QPointF& topLeft, const QString& latex, bool display,
                                double pixelSize, const QColor& ink) const {
    const QString source = cleaned(latex);
    if (source.isEmpty()) return;
    const MathTypesetPtr t = answer(source, display);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (t && t->ok()) {
        t->paint(painter, QRectF(topLeft, t->size(pixelSize)), ink);
    } else if (t) {
        const QFont f = fallbackFont(pixelSize);
        painter.setFont(f);
        QColor pen = fallback_ == Fallback::dollarSource ? ink : QColor::fromRgba(kErrorRed);
        if (fallback_ == Fallback::dollarSource) pen.setAlphaF(0.6f);
        painter.setPen(pen);
        painter.drawText(topLeft + QPointF(1, QFontMetricsF(f).ascent()), fallbackText(latex, *t));
    } else {
        // The estimate: the source, faint, inside its box.
        const QSizeF box = estimate(source, display, pixelSize);
        QColor faint = ink;
        faint.setAlphaF(float(ink.alphaF() * 0.35));
        painter.setPen(faint);
        painter.setFont(monospace(pixelSize * 0.7));
        painter.setClipRect(QRectF(topLeft, box), Qt::IntersectClip);
        painter.drawText(QRectF(topLeft, box), Qt::AlignLeft | Qt::AlignVCenter, source);
    }
    painter.restore();
}

std::optional<QString> TypesetMathRenderer::unavailable(const QString& latex, bool display) const {
    const QString source = cleaned(latex);
    if (source.isEmpty()) return std::nullopt;
    const MathTypesetPtr t = answer(source, display);
    if (!t || t->ok()) return std::nullopt;
    // The engine refused to start: no formula of this process will ever be typeset.
    if (const auto refusal = webEngineStartRefusal()) return localizedOrEnglish(refusal->english, refusal->chinese);
    return std::nullopt;
}

TypesetRelayout::TypesetRelayout(QObject* owner, Relayout relayout, MathRenderService& service)
    : QObject(owner), relayout_(std::move(relayout)) {
    connect(&service, &MathRenderService::typeset, this, [this](const QString& key) {
        keys_.insert(key);
        if (std::exchange(queued_, true)) return;
        QTimer::singleShot(0, this, [this] {
            queued_ = false;
            relayout_(std::exchange(keys_, {}));
        });
    });
}

std::vector<QString> blocksShowingFormulas(const kit::Document& document, const QSet<QString>& keys) {
    std::vector<QString> out;
    if (keys.isEmpty()) return out;
    for (const kit::NodePtr& node : document.nodes()) {
        const kit::AttributedText* text = node->text();
        if (!text) continue;
        bool shows = false;
        for (const auto& [offset, p] : text->placeholders())
            if (p.kind == kMathPlaceholderKind && keys.contains(MathRenderService::keyOf(inlineFormulaSource(p.payload), false))) {
                shows = true;
                break;
            }
        if (!shows && text->length() < 20'000 && keys.contains(TypesetMathRenderer::keyFor(text->text(), true))) shows = true;
        if (shows) out.push_back(node->id());
    }
    return out;
}

}  // namespace skerrow::rich
