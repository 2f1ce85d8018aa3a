#include "widgets/blocks/kept_block.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "utils/color_utils.h"

#include <QPainter>
#include <QPainterPath>

namespace skerrow::rich {

namespace {

constexpr int kPad = 10;
constexpr int kGap = 4;
constexpr int kTextFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere;

// The keyed texts of the current language; English where none is loaded (tools, early tests).
const AppLocalizations& texts() {
    if (S::isLoaded()) return S::current();
    static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(QLocale(QLocale::English));
    return *english;
}

}  // namespace

KeptBlockTexts KeptBlockTexts::of(const QString& storedType) {
    const AppLocalizations& t = texts();
    const QString type = storedType.isEmpty() ? QStringLiteral("?") : storedType;
    KeptBlockTexts out;
    out.title = t.block_kept_title(type);
    out.note = t.block_kept_note();
    out.accessibleName = t.block_kept_name(type);
    out.accessibleDescription = out.note;
    return out;
}

// ---- the card --------------------------------------------------------------------------------

KeptBlockCard::KeptBlockCard(KeptBlockTexts texts, QColor ink, QColor paper, double fontSize, QWidget* parent)
    : QWidget(parent),
      texts_(std::move(texts)),
      paper_(paper.isValid() ? paper : QColor(Qt::white)),
      fontSize_(std::clamp(fontSize, 8.0, 64.0)) {
    // The note's ink, unless it would not stand out on the paper.
    ink_ = ink.isValid() && contrastRatio(ink, paper_) >= 3.0 ? ink : QVgetHighContrastInkColor(paper_);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(texts_.accessibleName);
    setAccessibleDescription(texts_.accessibleDescription);
    setObjectName(QStringLiteral("keptBlockPlaceholder"));
}

void KeptBlockCard::setSelected(bool selected, const QColor& tint) {
    if (selected == selected_ && tint == tint_) return;
    selected_ = selected;
    tint_ = tint;
    update();
}

QFont KeptBlockCard::titleFont() const {
    QFont f = font();
    f.setPixelSize(std::max(9, int(std::lround(fontSize_ * 0.8))));
    f.setBold(true);
    return f;
}

QFont KeptBlockCard::noteFont() const {
    QFont f = font();
    f.setBold(false);
    f.setPixelSize(std::max(9, int(std::lround(fontSize_ * 0.75))));
    return f;
}

int KeptBlockCard::heightForWidth(int width) const {
    const int inner = std::max(40, width - 2 * kPad);
    const QFontMetrics tm(titleFont());
    const int title = tm.boundingRect(QRect(0, 0, inner, 100000), kTextFlags, texts_.title).height();
    const int note =
        QFontMetrics(noteFont()).boundingRect(QRect(0, 0, inner, 100000), kTextFlags, texts_.note).height();
    return kPad + title + kGap + note + kPad;
}

void KeptBlockCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, 6, 6);
    // A faint tint of the ink over the paper tells the card from the page.
    const double a = 0.05;
    p.fillPath(outline, QColor::fromRgbF(float(paper_.redF() * (1 - a) + ink_.redF() * a),
                                         float(paper_.greenF() * (1 - a) + ink_.greenF() * a),
                                         float(paper_.blueF() * (1 - a) + ink_.blueF() * a)));
    if (selected_ && tint_.isValid()) p.fillPath(outline, tint_);
    p.setPen(QPen(withOpacity(ink_, 0.35), 1, Qt::DashLine));
    p.drawPath(outline);
    const int inner = std::max(40, width() - 2 * kPad);
    p.setFont(titleFont());
    p.setPen(withOpacity(ink_, 0.8));
    const int title =
        QFontMetrics(titleFont()).boundingRect(QRect(0, 0, inner, 100000), kTextFlags, texts_.title).height();
    p.drawText(QRect(kPad, kPad, inner, title), kTextFlags | Qt::AlignLeft | Qt::AlignTop, texts_.title);
    p.setFont(noteFont());
    p.setPen(withOpacity(ink_, 0.65));
    p.drawText(QRect(kPad, kPad + title + kGap, inner, std::max(0, height() - kPad - title - kGap)),
               kTextFlags | Qt::AlignLeft | Qt::AlignTop, texts_.note);
}

// ---- the component ---------------------------------------------------------------------------

KeptBlockComponent::KeptBlockComponent(const KeptBlockViewModel& vm, const NoteBlockEnvironmentPtr& env)
    : AtomBlockComponent(-1, Caret::outside), style_(vm.style) {
    card_ = new KeptBlockCard(KeptBlockTexts::of(vm.storedType), env ? env->ink : QColor(), env ? env->paper : QColor(),
                              env ? env->fontSize : 16.0);
}

KeptBlockComponent::~KeptBlockComponent() {
    if (card_) {
        card_->hide();
        card_->deleteLater();
    }
}

void KeptBlockComponent::layout(double width) {
    const double inner = width - style_.padding.l() - style_.padding.r();
    const double h = card_ ? card_->heightForWidth(int(inner)) : 40;
    size_ = QSizeF(width, std::max(style_.minHeight, style_.padding.t() + h + style_.padding.b()));
}

void KeptBlockComponent::paint(QPainter&, const kit::PaintContext& context) const {
    if (card_) card_->setSelected(selectedIn(context), context.selectionColor);
}

// ---- the builder -----------------------------------------------------------------------------

std::unique_ptr<kit::ViewModel> KeptBlockBuilder::createViewModel(const kit::BuildContext& context,
                                                                  const kit::NodePtr& node) {
    const auto* kept = dynamic_cast<const QVKeptBlockNode*>(node.get());
    if (!kept) return nullptr;
    auto vm = std::make_unique<KeptBlockViewModel>();
    vm->nodeId = node->id();
    vm->node = node;
    vm->style = context.styleSheet.resolve(context.document, *node);
    vm->storedType = kept->storedType();
    return vm;
}

std::unique_ptr<kit::BlockComponent> KeptBlockBuilder::createComponent(const kit::BuildContext&, kit::ViewModel& vm) {
    auto* kept = dynamic_cast<KeptBlockViewModel*>(&vm);
    if (!kept) return nullptr;
    return std::make_unique<KeptBlockComponent>(*kept, env_);
}

}  // namespace skerrow::rich
