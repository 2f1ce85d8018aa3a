#include "platform/svg_drawing.h"

#include <atomic>

#include "platform/module_places.h"
#include "platform/svg_drawing_driver.h"
#include "utils/log.h"

namespace skerrow {

namespace {

ModuleEntry& module() {
    static ModuleEntry entry(QStringLiteral("app_svg"), kSvgDrawingEntry, reinterpret_cast<const void*>(&svgModuleLoaded),
#ifdef SKERROW_SVG_DRAWING_BUILT_AT
                             QStringLiteral(SKERROW_SVG_DRAWING_BUILT_AT)
#else
                             QString()
#endif
    );
    return entry;
}

// A missing module is told once, not at every paint that wanted a picture.
std::atomic<bool> failureTold{false};

const SvgDrawingFunctions* functions() {
    QString reason;
    if (auto table = reinterpret_cast<SvgDrawingTable>(module().get(&reason))) return table();
    if (!failureTold.exchange(true))
        log::error(QStringLiteral("Svg"), QStringLiteral("The SVG module did not load, pictures are not drawn: ") + reason);
    return nullptr;
}

}  // namespace

SvgDrawing::~SvgDrawing() { clear(); }

void SvgDrawing::clear() {
    if (drawing_) functions_->release(drawing_);
    drawing_ = nullptr;
    functions_ = nullptr;
}

bool SvgDrawing::load(const QByteArray& svg) {
    clear();
    if (svg.isEmpty()) return false;
    const SvgDrawingFunctions* table = functions();
    if (!table) return false;
    drawing_ = table->make(svg.constData(), std::size_t(svg.size()));
    if (drawing_) functions_ = table;
    return isValid();
}

bool SvgDrawing::isValid() const { return drawing_ && functions_->isValid(drawing_); }

QSizeF SvgDrawing::defaultSize() const {
    if (!drawing_) return {};
    double width = 0, height = 0;
    functions_->defaultSize(drawing_, &width, &height);
    return {width, height};
}

QRectF SvgDrawing::viewBox() const {
    if (!drawing_) return {};
    double box[4] = {0, 0, 0, 0};
    functions_->viewBox(drawing_, box);
    return {box[0], box[1], box[2], box[3]};
}

void SvgDrawing::render(QPainter* painter, const QRectF& target) {
    if (isValid() && painter) functions_->render(drawing_, painter, &target);
}

bool svgModuleLoaded() { return module().loaded(); }

void setSvgModulePlaces(QStringList places) {
    module().setPlaces(std::move(places));
    failureTold = false;
}

}  // namespace skerrow
