#include "widgets/blocks/diagram/diagram_builder.h"

#include "core/diagram/render_options.h"
#include "core/editor/blocks/block_keys.h"
#include "core/editor/blocks/json_variant.h"
#include "models/document/draft_document.h"
#include "core/editor/blocks/diagram_kind.h"
#include "core/diagram/diagram_templates.h"
#include "widgets/blocks/diagram/diagram_accent_picker.h"
#include "widgets/blocks/diagram/diagram_fullscreen_editor.h"
#include "widgets/blocks/diagram/diagram_surface.h"
#include "widgets/blocks/diagram/diagram_template_picker.h"

#include <algorithm>
#include <cmath>

namespace skerrow::rich {

namespace {

// A finite number of a variant or JSON value; none for anything else.
std::optional<double> finite(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: {
        const double d = v.toDouble();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<int> clampedWhole(std::optional<double> d, int lo, int hi) {
    if (!d) return std::nullopt;
    return int(std::clamp(std::trunc(*d), double(lo), double(hi)));
}

// The block's own tools unless a caller (a test) sets others.
DiagramSurfaceHooks defaultHooks() {
    DiagramSurfaceHooks h;
    h.openTemplatePicker = [](QWidget* anchor, QColor paper, std::function<void(QString)> onPick) {
        const QString paperHex = paper.isValid() ? paper.name(QColor::HexRgb) : QString();
        DiagramTemplatePicker::open(anchor, paperHex, [onPick = std::move(onPick)](const diagram::DiagramTemplate& t) {
            if (onPick) onPick(t.code);
        });
    };
    h.openAccentPicker = [](QWidget* anchor, DiagramAccentRequest request, DiagramSurfaceHooks::AccentCallbacks callbacks) {
        const DiagramAccentPicker::Colors colors{request.paper, request.ink};
        DiagramAccentPicker::open(anchor, std::move(request), std::move(callbacks), colors);
    };
    h.openFullscreen = [](QWidget* host, DiagramFullscreenInput input) {
        return DiagramFullscreenEditor::run(host, std::move(input));
    };
    return h;
}

DiagramSurfaceHooks& hooksStore() {
    static DiagramSurfaceHooks hooks = defaultHooks();
    return hooks;
}

}  // namespace

std::optional<QString> normalizedAccent(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('#'))) t.remove(0, 1);
    if (t.size() != 3 && t.size() != 6) return std::nullopt;
    for (const QChar c : t)
        if (!std::isxdigit(c.toLatin1()) || c.unicode() > 0x7f) return std::nullopt;
    if (t.size() == 3) t = QString(t[0]) + t[0] + t[1] + t[1] + t[2] + t[2];
    return QLatin1Char('#') + t.toUpper();
}

bool isDiagramBlockNode(const kit::Node& node) {
    return node.kind() == kit::NodeKind::paragraph && node.hasText() && node.blockType() == doc::block::diagram;
}

void setDiagramSurfaceHooks(DiagramSurfaceHooks hooks) { hooksStore() = std::move(hooks); }
const DiagramSurfaceHooks& diagramSurfaceHooks() { return hooksStore(); }

DiagramBlockValues DiagramBlockValues::read(const kit::Node& node, const QString& defaultTheme) {
    DiagramBlockValues v;
    v.code = node.text() ? node.text()->text() : QString();
    const QVariant language = node.metadataValue(key::diagramLanguage);
    v.language = language.typeId() == QMetaType::QString && !language.toString().isEmpty() ? language.toString()
                                                                                           : QStringLiteral("mermaid");
    v.theme = defaultTheme.isEmpty() ? QStringLiteral("modern") : defaultTheme;
    if (const auto options = objectFromVariant(node.metadataValue(key::diagramOptions))) {
        if (const auto it = options->find("theme"); it != options->end() && it->value().is_string())
            v.theme = QString::fromStdString(std::string(it->value().get_string()));
        if (const auto it = options->find("accentColor"); it != options->end() && it->value().is_string())
            v.accentColor = normalizedAccent(QString::fromStdString(std::string(it->value().get_string())));
        std::optional<int>* fields[] = {&v.layout.fontSize, &v.layout.nodeSpacing, &v.layout.rankSpacing, &v.layout.padding};
        for (int i = 0; i < 4; ++i) {
            const diagram::LayoutRange& r = diagram::kLayoutRanges[i];
            if (const auto n = diagram::wholeNumber(*options, r.key)) *fields[i] = int(std::clamp<qint64>(*n, r.min, r.max));
        }
    }
    if (const auto w = finite(node.metadataValue(key::diagramWidth)))
        v.displayWidth = std::clamp(*w, kMinDiagramWidth, kMaxDiagramWidth);
    v.renderWidth = clampedWhole(finite(node.metadataValue(key::diagramRenderWidth)), diagram::kMinRenderWidth,
                                 diagram::kMaxRenderWidth);
    const QVariant align = node.metadataValue(key::diagramAlign);
    if (align.typeId() == QMetaType::QString) {
        const QString a = align.toString();
        if (a == QLatin1String("left") || a == QLatin1String("right") || a == QLatin1String("center")) v.align = a;
    }
    return v;
}

// ---- the builder -------------------------------------------------------------------------------

namespace {

struct DiagramViewModel : kit::ViewModel {
    DiagramBlockValues values;
    int textLength = 1;
};

}  // namespace

std::unique_ptr<kit::ViewModel> DiagramBlockBuilder::createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) {
    if (!node || !isDiagramBlockNode(*node)) {
        if (node) values_.remove(node->id());
        return nullptr;
    }
    auto vm = std::make_unique<DiagramViewModel>();
    vm->nodeId = node->id();
    vm->node = node;
    vm->style = context.styleSheet.resolve(context.document, *node);
    vm->values = DiagramBlockValues::read(*node, env_ ? env_->diagramTheme : QString());
    vm->textLength = std::max(1, node->text()->length());
    values_.insert(node->id(), vm->values);
    return vm;
}

std::unique_ptr<kit::BlockComponent> DiagramBlockBuilder::createComponent(const kit::BuildContext& context, kit::ViewModel& vm) {
    auto* d = dynamic_cast<DiagramViewModel*>(&vm);
    if (!d || !values_.contains(vm.nodeId) || !context.widgetForKey) return nullptr;
    const QString id = vm.nodeId;
    const DiagramBlockValues values = d->values;
    auto* surface = qobject_cast<DiagramSurface*>(
        context.widgetForKey(QStringLiteral("diagram_") + id, [id, values] { return new DiagramSurface(id, values); }));
    if (!surface) return nullptr;
    surface->setInputs(env_, editor_ ? editor_() : DiagramEditorCallbacks(), values);
    const NoteBlockEnvironmentPtr env = env_;
    QObject::disconnect(surface, &DiagramSurface::heightChanged, nullptr, nullptr);
    QObject::connect(surface, &DiagramSurface::heightChanged, surface, [env, id] {
        if (env && env->refreshBlock) env->refreshBlock(id);
    });
    return std::make_unique<DiagramBlockComponent>(vm.style, d->textLength, surface);
}

// ---- the component ---------------------------------------------------------------------------

DiagramBlockComponent::DiagramBlockComponent(const kit::StyleProps& style, int textLength, DiagramSurface* surface)
    : AtomBlockComponent(textLength, Caret::outside), style_(style), surface_(surface) {}

QWidget* DiagramBlockComponent::hostedWidget() const { return surface_; }
DiagramSurface* DiagramBlockComponent::surface() const { return qobject_cast<DiagramSurface*>(surface_.data()); }

void DiagramBlockComponent::layout(double width) {
    const double inner = width - style_.padding.l() - style_.padding.r();
    const double h = surface_ ? surface_->heightForWidth(int(inner)) : 40;
    size_ = QSizeF(width, std::max(style_.minHeight, style_.padding.t() + h + style_.padding.b()));
}

void DiagramBlockComponent::paint(QPainter&, const kit::PaintContext& context) const {
    // The outline follows the document's selection when it begins or ends in the block (a
    // selection that only passes over it does not count).
    DiagramSurface* s = surface();
    if (!s) return;
    const kit::Composer* composer = s->composer();
    const auto& sel = composer ? composer->selection() : std::optional<kit::DocumentSelection>();
    const bool here = sel ? (sel->base.nodeId == s->nodeId() || sel->extent.nodeId == s->nodeId())
                          : selectedIn(context);
    s->setSelectedInDocument(here);
}

}  // namespace skerrow::rich
