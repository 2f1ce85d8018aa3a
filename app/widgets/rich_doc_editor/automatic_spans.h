#pragma once

// Spans the editor adds by itself while the user types: after a change with the caret
// in a paragraph, a character typed inside a web link joins it, a character typed next
// to an older inline formula joins it, and a heading's body style covers its whole text
// again; link syntax typed as text ("[[Target]]", "[text](address)") becomes the link it
// writes, in a list item or to-do as well; "$x$" becomes an inline formula there too and
// "$$x$$" in a paragraph a math block; a moment later, wiki links that grew past their
// title shrink back to it.
// (Markdown-shaped lines get their formulas and bare addresses from the inline reader when
// they are read.)

#include "utils/app_api.h"
#include "core/editor/model/document.h"
#include "utils/clock.h"

#include <QObject>
#include <QPointer>
#include <optional>

namespace skerrow::rich {

class RichDocEditor;

namespace autospans {

// Each rule answers the new text when it applies to the paragraph's text with the caret
// at caret, else nothing.
SKERROW_APP_API std::optional<kit::AttributedText> stickyWebLink(const kit::AttributedText& text, int caret);
SKERROW_APP_API std::optional<kit::AttributedText> stickyInlineMath(const kit::AttributedText& text, int caret);
SKERROW_APP_API std::optional<kit::AttributedText> stickyHeadingBody(const kit::AttributedText& text, int level);
// Complete link syntax in the text ("[[Target]]", "[[Target|shown]]", "[text](address)", not
// after "!") becomes its shown text under a wiki or web link, the text's other formatting
// kept over it; the caret moves with the text. Syntax the caret stands inside waits (a
// picked title's brackets, a link still being typed), as does syntax in code, in a formula
// or over a link. Nothing when no syntax is complete.
struct TypedLinks {
    kit::AttributedText text;
    int caret = 0;
};
SKERROW_APP_API std::optional<TypedLinks> typedLinks(const kit::AttributedText& text, int caret);
// A formula typed whole between single "$" ("$x^2$"; none after a backslash or next to another
// "$", no space inside either "$", no digit right after the closing one, so "$5 and $10" stay
// text) becomes an inline formula; the caret moves with the text. The same waits and places
// as for links apply.
SKERROW_APP_API std::optional<TypedLinks> typedInlineMath(const kit::AttributedText& text, int caret);
// A formula typed whole between "$$" and "$$" in a paragraph: the text before it stays in the
// paragraph, the formula becomes a math block after it, the text after it a paragraph after
// that (each part empty when only spaces). Nothing while the caret stands inside it.
struct TypedDisplayMath {
    kit::AttributedText before;
    QString latex;
    kit::AttributedText after;
};
SKERROW_APP_API std::optional<TypedDisplayMath> typedDisplayMath(const kit::AttributedText& text, int caret);
// Wiki links whose text runs past their target shrink to it; every other span stays as
// it is (links whose text differs from their target included). Nothing when none grew.
SKERROW_APP_API std::optional<kit::AttributedText> repairedWikiLinks(const kit::AttributedText& text);

}  // namespace autospans

class SKERROW_APP_API AutomaticSpans : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRepairDelayMs = 50;

    explicit AutomaticSpans(RichDocEditor& editor);
    ~AutomaticSpans() override;

    // Follows the editor's current document (called on every build).
    void attach();

    bool repairScheduled() const { return repairScheduled_; }
    bool repairRunning() const { return repairRunning_; }
    int repairsApplied() const { return repairsApplied_; }
    // Repairs that ran after their delay (most find nothing grown and change nothing).
    int repairsChecked() const { return repairsChecked_; }
    int rulesApplied() const { return rulesApplied_; }

private:
    void onDocumentChange();
    void runHook(const QString& nodeId);
    void scheduleRepair(const QString& nodeId);
    void runRepair(const QString& nodeId);
    void applyDisplayMath(const kit::NodePtr& node, const autospans::TypedDisplayMath& math);

    RichDocEditor& editor_;
    kit::Document* document_ = nullptr;
    kit::Document::ListenerId listener_ = 0;
    bool hookPending_ = false;
    bool applying_ = false;
    bool repairScheduled_ = false;
    bool repairRunning_ = false;
    QString repairNodeId_;
    Timer repairTimer_;
    int repairsApplied_ = 0;
    int repairsChecked_ = 0;
    int rulesApplied_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::rich
