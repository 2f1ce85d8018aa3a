#pragma once

// Formulas drawn typeset, over the process's render service: a formula the service holds is
// drawn at once; another is drawn as an estimate (its source, faint) while the service typesets
// it, and whoever shows it lays it out again when the service announces it (typeset(key)).
// A formula that does not parse is drawn as the fallback its caller chose.

#include "core/math/math_render_service.h"
#include "utils/app_api.h"
#include "widgets/math_renderer.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <vector>

namespace skerrow::kit {
class Document;
}

namespace skerrow::rich {

class SKERROW_APP_API TypesetMathRenderer : public MathRenderer {
public:
    enum class Fallback {
        errorText,      // "LaTeX Error: " and the parser's message, in red at 0.8 times the size
        dollarSource,   // "$" + the source + "$" in monospace, the ink at 60 %, at 0.9 times the size
    };
    explicit TypesetMathRenderer(Fallback fallback = Fallback::errorText,
                                 std::function<MathRenderService&()> service = &MathRenderService::shared);

    QSizeF size(const QString& latex, bool display, double pixelSize) const override;
    double depth(const QString& latex, bool display, double pixelSize) const override;
    void paint(QPainter& painter, const QPointF& topLeft, const QString& latex, bool display, double pixelSize,
               const QColor& ink) const override;
    std::optional<QString> unavailable(const QString& latex, bool display) const override;

    // The source as the service is asked for it: without U+200B, trimmed.
    static QString cleaned(const QString& latex);
    // The service's key of a formula drawn here.
    static QString keyFor(const QString& latex, bool display);

    // The service's answer for a cleaned source, or none while it typesets it (asked here).
    MathTypesetPtr answer(const QString& source, bool display) const;

private:
    QString fallbackText(const QString& latex, const MathTypeset& t) const;
    QFont fallbackFont(double pixelSize) const;

    Fallback fallback_;
    std::function<MathRenderService&()> service_;
};

// Hands the formulas typeset in one turn of the event loop to relayout together, so that a
// note whose formulas are answered one after another is laid out again once per turn. It
// listens to the process's service, made with the first one of these (its page is not).
class SKERROW_APP_API TypesetRelayout : public QObject {
    Q_OBJECT

public:
    using Relayout = std::function<void(const QSet<QString>& keys)>;
    TypesetRelayout(QObject* owner, Relayout relayout, MathRenderService& service = MathRenderService::shared());

private:
    Relayout relayout_;
    QSet<QString> keys_;
    bool queued_ = false;
};

// The blocks of a document that show one of the formulas (service keys): paragraphs with
// inline formulas among them, and paragraphs whose whole text is one of them in display style.
SKERROW_APP_API std::vector<QString> blocksShowingFormulas(const kit::Document& document, const QSet<QString>& keys);

}  // namespace skerrow::rich
