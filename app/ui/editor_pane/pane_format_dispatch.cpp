#include "ui/editor_pane/pane_format_dispatch.h"

#include "ui/editor_pane/pane_editor_inserts.h"
#include "widgets/rich_doc_editor/math_editing.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <algorithm>

namespace skerrow {

namespace {

using Command = bool (rich::WysController::*)();

struct FormatRoute {
    const char* word;
    Command rich;
    const char* source;
};

// "link" has its own road (the universal link dialog).
const FormatRoute kRoutes[] = {
    {"bold", &rich::WysController::bold, "toggleBold"},
    {"italic", &rich::WysController::italic, "toggleItalic"},
    {"strike", &rich::WysController::strike, "toggleStrike"},
    {"underline", &rich::WysController::underline, "toggleUnderline"},
    {"code", &rich::WysController::codeInline, "toggleCodeInline"},
    {"sup", &rich::WysController::superscript, "toggleSuperscript"},
    {"sub", &rich::WysController::subscript, "toggleSubscript"},
    {"quote", &rich::WysController::quote, "toggleQuote"},
    {"bullet", &rich::WysController::bullet, "toggleBullet"},
    {"ordered", &rich::WysController::ordered, "toggleOrdered"},
    {"task", &rich::WysController::task, "toggleTaskSmart"},
    {"fence", &rich::WysController::fenceCode, "insertFence"},
};

const FormatRoute* routeOf(const QString& word) {
    for (const FormatRoute& r : kRoutes)
        if (word == QLatin1String(r.word)) return &r;
    return nullptr;
}

}  // namespace

const QStringList& PaneFormatDispatch::formatWords() {
    static const QStringList words = [] {
        QStringList out;
        for (const FormatRoute& r : kRoutes) out << QString::fromLatin1(r.word);
        out << QStringLiteral("link");
        return out;
    }();
    return words;
}

QString PaneFormatDispatch::sourceActionOf(const QString& word) {
    if (word == QLatin1String("link")) return QStringLiteral("insertLink");
    const FormatRoute* r = routeOf(word);
    return r ? QString::fromLatin1(r->source) : QString();
}

QString PaneFormatDispatch::wordOfSourceAction(const QString& action) {
    if (action == QLatin1String("insertLink")) return QStringLiteral("link");
    if (action == QLatin1String("toggleFold")) return QStringLiteral("fold");
    for (const FormatRoute& r : kRoutes)
        if (action == QLatin1String(r.source)) return QString::fromLatin1(r.word);
    return {};
}

QPointer<rich::WysController> PaneFormatDispatch::controller() const {
    return target_.controller ? target_.controller() : QPointer<rich::WysController>();
}

bool PaneFormatDispatch::rich() const { return target_.isWysiwyg && target_.isWysiwyg(); }

bool PaneFormatDispatch::command(const QString& id) { return target_.command && target_.command(id); }

bool PaneFormatDispatch::dispatchFormat(const QString& word) {
    if (target_.forceFocus) target_.forceFocus();
    if (word == QLatin1String("link")) return insertLink();
    const FormatRoute* r = routeOf(word);
    if (!r) return false;
    if (rich()) {
        const QPointer<rich::WysController> c = controller();
        return c && (c.data()->*(r->rich))();
    }
    return command(sourceCommandId(QString::fromLatin1(r->source)));
}

bool PaneFormatDispatch::setHeading(int level) {
    if (target_.forceFocus) target_.forceFocus();
    level = std::clamp(level, 0, 6);
    if (rich()) {
        const QPointer<rich::WysController> c = controller();
        return c && c->heading(level);
    }
    return command(sourceCommandId(QStringLiteral("setHeading%1").arg(level)));
}

bool PaneFormatDispatch::insertLink() {
    if (rich()) {
        const QPointer<rich::WysController> c = controller();
        return c && c->universalLink();
    }
    return command(sourceCommandId(QStringLiteral("insertLink")));
}

InsertMenuActions PaneFormatDispatch::insertMenuActions() {
    InsertMenuActions a;
    auto viaController = [this](Command cmd) {
        return [this, cmd] {
            if (const QPointer<rich::WysController> c = controller()) (c.data()->*cmd)();
        };
    };
    auto viaHook = [this](QString id) {
        return [this, id] { command(id); };
    };
    a.link = [this] { insertLink(); };
    a.image = viaHook(QStringLiteral("pane.insertImage"));
    a.codeInline = [this] { dispatchFormat(QStringLiteral("code")); };
    a.hr = viaController(&rich::WysController::insertHrBlock);
    a.table = [this] {
        if (!rich()) {
            command(QStringLiteral("pane.insertTable"));
            return;
        }
        if (const QPointer<rich::WysController> c = controller())
            c->insertTable(kPaneDefaultTableColumns, kPaneDefaultTableRows);
    };
    a.fenceCode = [this] { dispatchFormat(QStringLiteral("fence")); };
    a.quote = [this] { dispatchFormat(QStringLiteral("quote")); };
    a.fold = [this] {
        if (!rich()) {
            command(sourceCommandId(QStringLiteral("toggleFold")));
            return;
        }
        if (const QPointer<rich::WysController> c = controller()) c->insertFoldMarker();
    };
    a.attach = viaHook(QStringLiteral("pane.insertAttachment"));
    // The formula dialog, ready to type; the Markdown source has the symbol panel (the panel
    // has its own toolbar button in both modes).
    a.math = [this] {
        const QPointer<rich::WysController> c = rich() ? controller() : nullptr;
        if (c && c->editor()) (void)c->editor()->math().openFormulaEditorFromMenu();
        else command(QStringLiteral("pane.openMathFormulaPanel"));
    };
    a.diagram = viaController(&rich::WysController::insertDiagramBlock);
    a.canvas = viaController(&rich::WysController::insertCanvasBlock);
    a.inkCanvas = viaController(&rich::WysController::insertInkCanvasBlock);
    a.decoration = viaHook(QStringLiteral("pane.openStickerPanel"));
    return a;
}

}  // namespace skerrow
