// editor_pane_demo: one note of an existing vault in the real editor pane, in a window.
//
//   editor_pane_demo --vault DIR --password-file FILE [--note ID] [--mode wysiwyg|markdown]
//                    [--locale en|zh] [--print-draft] [--screenshot PNG] [--type TEXT] [--key KEYS]
//                    [--width W] [--height H] [--layout modern|classic] [--page continuous|fixed]
//                    [--paper A4|Letter|Legal|A5] [--zoom Z] [--focus] [--open heading|list|insert|more|zoom]
//                    [--show tag-bubble|decorations|ai-menu|note-password|md-menu|link-dialog|outline|outline-info|toolbox|toolbox-properties|toolbox-templates|templates|stickers|tags|task-reminder|header-kind|header-cover|header-sheet|note-style]
//                    [--lined] [--header default|minimal|classic|magazine|newspaper|academic|creative]
//                    [--cover PICTURE] [--unpinned] [--dark]
//                    [--print-pdf FILE] [--print-outline] [--find TEXT] [--preview] [--symbols latex|unicode]
//   editor_pane_demo --plain FILE.md [the options above but --vault, --password-file, --note]
//
// Closing the window flushes the pane (a failed flush keeps the window open with its message),
// prints the last draft when asked and exits 0. A wrong password exits 3 with one line; bad
// arguments exit 2. --screenshot (with --type, typed by key events first, then the --key
// combination pressed) writes a picture of the window and closes it the same way.

#include "bench_password.h"
#include "config/app_settings.h"
#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "main/home_pane_host.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "theme/theme_config.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_side_panel.h"
#include "ui/editor_pane/pane_status_row.h"
#include "ui/editor_pane/pane_toolbar.h"
#include "ui/editor_pane/source_mode.h"
#include "widgets/editor/note_header/note_header_component.h"
#include "widgets/editor/page_zoom_control.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/toolbar/mini_md_toolbar.h"
#include "widgets/toolbox/toolbox_controller.h"
#include "widgets/toolbox/toolbox_drawer.h"
#include "widgets/toolbox/tabs/page_tab/page_tab.h"

#include <QRegularExpression>

#include <QPlainTextEdit>
#include "utils/wait_for.h"
#include "utils/errors.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QKeyEvent>
#include <QKeySequence>
#include <QVBoxLayout>
#include <cstdio>

using namespace skerrow;

namespace {

const char* kUsage =
    "usage: editor_pane_demo --vault DIR --password-file FILE [--note ID] [--mode wysiwyg|markdown]\n"
    "                        [--locale en|zh] [--print-draft] [--screenshot PNG] [--type TEXT]\n"
    "                        [--key KEYS] [--width W] [--height H] [--layout modern|classic]\n"
    "                        [--page continuous|fixed] [--paper A4|Letter|Legal|A5] [--zoom Z] [--focus]\n"
    "                        [--open heading|list|insert|more|zoom]\n"
    "                        [--show WHAT]\n"
    "                        [--print-pdf FILE] [--print-outline] [--find TEXT]\n"
    "                        [--preview] [--symbols latex|unicode]\n"
    "       editor_pane_demo --plain FILE.md [the same options but the vault ones]\n"
    "  --vault DIR            an existing vault (never created here)\n"
    "  --password-file FILE   its password, on the first line of FILE\n"
    "  --note ID              the note to show (default: the first note of the vault)\n"
    "  --mode MODE            wysiwyg (the rich editor, default) or markdown (the source field)\n"
    "  --locale en|zh         the language of the window (default en)\n"
    "  --print-draft          print the last draft the editor handed over, on closing\n"
    "  --screenshot PNG       write a picture of the window, then close it\n"
    "  --type TEXT            type TEXT into the editor by key events first (with --screenshot)\n"
    "  --key KEYS             then press one key combination, as \"Alt+Up\" or \"Ctrl+Z\" (with --screenshot)\n"
    "  --width W, --height H  the window's size in logical pixels (default 1000 x 760)\n"
    "  --layout L             modern (the title in the page, default) or classic (a header bar)\n"
    "  --page P               continuous (default) or fixed pages of the paper size\n"
    "  --paper NAME           the paper of fixed pages (default A4)\n"
    "  --zoom Z               the page zoom, 0.25 to 4 (default: the note's own)\n"
    "  --focus                focus mode (no header or toolbar; a floating title)\n"
    "  --open WHAT            open a toolbar menu or the zoom popover before the picture\n"
    "  --show WHAT            with --screenshot, the screen with: tag-bubble (sample proposals), decorations\n"
    "                         (sample stickers on a fixed page), ai-menu (the AI menu), note-password (its dialog),\n"
    "                         md-menu (the source field's context menu), link-dialog (the link dialog),\n"
    "                         outline (the outline panel: a column above 900 wide, else the drawer),\n"
    "                         outline-info (the same panel on its info tab), toolbox (the toolbox on its\n"
    "                         outline tab, rich mode), toolbox-properties (on its properties tab),\n"
    "                         toolbox-templates (on its templates tab), templates (the template picker),\n"
    "                         stickers (the sticker picker), tags (the quick tag popover, rich mode),\n"
    "                         task-reminder (the first block a task due tomorrow at 09:00, its chip),\n"
    "                         header-kind (the page header's kind menu, modern layout), header-cover (its\n"
    "                         cover area under the pointer), header-sheet (its narrow \"More\" sheet, with --width\n"
    "                         below 500), note-style (a note style applied through the style\n"
    "                         dialog: green ruled paper, dark red text of size 22)\n"
    "  --toolbox TAB          the toolbox open on TAB (outline, properties, links, templates, style, or\n"
    "                         style:N for the style tab's segment N, 0..4), rich mode\n"
    "  --lined                the note on ruled paper\n"
    "  --dark                 the note on dark paper (#1E1E1E) in light ink (#E6E6E6)\n"
    "  --header STYLE         the note's header style (default, minimal, classic, magazine, newspaper,\n"
    "                         academic, creative), saved with the note\n"
    "  --cover PICTURE        import PICTURE as the note's cover into the vault first (it stays there)\n"
    "  --unpinned             the header's metadata row shown only while hovered or focused\n"
    "  --plain FILE.md        a Markdown file shown as a plain note (read, never written)\n"
    "  --print-pdf FILE       print the note as the print button does, into FILE, without the dialog; exit\n"
    "  --print-outline        at exit, print the title, the outline (level, offset, text) and the word count\n"
    "  --find TEXT            Markdown mode: open the find bar with TEXT\n"
    "  --preview              Markdown mode: show the rendered preview\n"
    "  --symbols TAB          open the symbol and formula panel on its latex or unicode tab\n"
    "exit: 0 closed, 1 printing failed, 2 bad arguments or vault, 3 wrong password\n";

int fail(const QString& message, int code = 2) {
    std::fprintf(stderr, "editor_pane_demo: %s\n", qPrintable(message));
    return code;
}

// The window: closing it flushes the pane first and stays open when that fails.
// The vault's attachments for the pane.
class DemoHost final : public PaneHost {
public:
    DemoHost(EditorPane& pane, std::weak_ptr<VaultSession> session) : pane_(pane), session_(std::move(session)) {}
    void noteChanged() override {}
    QCoro::Task<std::optional<QString>> importAttachment(QString path) override {
        auto importing = importFileAsAttachment(session_, pane_.note().id(), std::move(path));
        co_return co_await std::move(importing);
    }
    QCoro::Task<std::optional<QByteArray>> loadAttachment(QString resourceId) override {
        auto loading = loadNoteAttachment(session_, pane_.note().id(), std::move(resourceId));
        co_return co_await std::move(loading);
    }

private:
    EditorPane& pane_;
    std::weak_ptr<VaultSession> session_;
};

class DemoWindow : public QWidget {
public:
    DemoWindow() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        message_ = new QLabel(this);
        message_->setObjectName(QStringLiteral("demoMessage"));
        message_->hide();
        layout->addWidget(message_);
    }
    void setPane(EditorPane* pane) {
        pane_ = pane;
        layout()->addWidget(pane);
    }
    bool closedCleanly() const { return closed_; }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (closed_ || !pane_) {
            event->accept();
            return;
        }
        event->ignore();
        if (closing_) return;
        closing_ = true;
        auto t = flushThenClose();
        Q_UNUSED(t);
    }

private:
    QCoro::Task<void> flushThenClose() {
        QPointer<DemoWindow> self = this;
        QString failure;
        try {
            co_await pane_->flushSaveChainAsync();
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (!self) co_return;
        closing_ = false;
        if (!failure.isEmpty()) {
            const QString text = saveFailedMessage(failure);
            message_->setText(text);
            message_->setAccessibleName(text);
            message_->show();
            std::fprintf(stderr, "editor_pane_demo: %s\n", qPrintable(text));
            co_return;
        }
        closed_ = true;
        close();
    }

    QPointer<EditorPane> pane_;
    QLabel* message_ = nullptr;
    bool closing_ = false;
    bool closed_ = false;
};

// Sample proposals for the tag bubble, as the rule and AI providers would give them.
class SampleProvider final : public TagRecommendationProvider {
public:
    QString providerId() const override { return QStringLiteral("sample"); }
    QCoro::Task<QList<TagRecommendation>> suggest(QString, QStringList, QString) override {
        QList<TagRecommendation> out;
        const QList<QPair<QString, QString>> tags{{"meeting", "rule"}, {"budget", "ai"}, {"planning", "rule"}};
        for (const auto& [id, source] : tags) {
            TagRecommendation r;
            r.tagId = id;
            r.confidence = 0.8;
            r.source = source;
            r.reasons = {QStringLiteral("keyword")};
            out << r;
        }
        co_return out;
    }
};

void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool grabScreen(const QString& path) { return QGuiApplication::primaryScreen()->grabWindow(0).save(path); }

// The screen with one of the pane's extras shown.
bool showExtra(const QString& what, EditorPane& pane, const QString& path) {
    // "--toolbox TAB": the drawer open on that tab (and the style tab's segment).
    if (what.startsWith(QLatin1String("toolbox-tab:"))) {
        const QStringList parts = what.mid(12).split(QLatin1Char(':'));
        static const QStringList kTabs{"outline", "properties", "links", "templates", "style"};
        if (pane.isWysiwyg()) {
            pane.toolbox()->open(int(kTabs.indexOf(parts.value(0))));
            pump(400);
            if (parts.size() > 1 && pane.toolboxDrawer()->pageTab())
                pane.toolboxDrawer()->pageTab()->selectSegment(parts.value(1).toInt());
        }
        pump(600);
        return grabScreen(path);
    }
    if (what == QLatin1String("tag-bubble")) {
        VaultSession::require().tags().setRecommendationProviders({std::make_shared<SampleProvider>()});
        waitForTask(pane.smartTags().checkAndShowTagAssistant());
        pump(600);
        return grabScreen(path);
    }
    if (what == QLatin1String("outline") || what == QLatin1String("outline-info")) {
        pane.runPaneCommand(QStringLiteral("pane.outline"));
        pump(300);
        if (what == QLatin1String("outline-info") && pane.sidePanel()->panel())
            pane.sidePanel()->panel()->tabButton(SideBarTab::info)->click();
        pump(300);
        return grabScreen(path);
    }
    if (what == QLatin1String("toolbox") || what == QLatin1String("toolbox-properties")) {
        if (what == QLatin1String("toolbox")) pane.toggleToolbox();
        else if (pane.isWysiwyg()) pane.toolbox()->openProperties();
        pump(600);
        return grabScreen(path);
    }
    if (what == QLatin1String("header-kind") || what == QLatin1String("header-cover") || what == QLatin1String("header-sheet")) {
        pump(600);
        NoteHeaderWidget* header = pane.virtualBlocks().header() ? pane.virtualBlocks().header()->widget() : nullptr;
        if (!header) return false;
        if (what == QLatin1String("header-sheet")) {
            // The narrow window's "More" sheet (the window needs --width below 500).
            if (!header->metaRow()->moreButton()->isVisible()) return false;
            header->metaRow()->moreButton()->click();
            pump(400);
            return grabScreen(path);
        }
        if (what == QLatin1String("header-cover")) {
            // The pointer over the cover shows its actions.
            QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), header->coverArea()->mapToGlobal(QPointF(20, 20)));
            QApplication::sendEvent(header->coverArea(), &enter);
            pump(400);
            return grabScreen(path);
        }
        // The kind menu runs its own loop: the picture is taken while it is open.
        bool grabbed = false;
        QTimer::singleShot(600, [&] {
            grabbed = grabScreen(path);
            if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
        });
        header->kindButton()->click();
        return grabbed;
    }
    if (what == QLatin1String("toolbox-templates")) {
        if (pane.isWysiwyg()) pane.toolbox()->open(ToolboxController::templates);
        pump(600);
        return grabScreen(path);
    }
    if (what == QLatin1String("tags")) {
        if (pane.isWysiwyg()) pane.toolbox()->openProperties();
        pump(400);
        // The properties' Add chip opens the add-tag dialog.
        if (PropertiesTab* tab = pane.toolboxDrawer()->propertiesTab(); tab && tab->addTagButton()) tab->addTagButton()->click();
        pump(400);
        return grabScreen(path);
    }
    if (what == QLatin1String("decorations")) {
        QList<Decoration> list;
        const QList<std::tuple<QString, DecorationKind, double, double, QString>> samples{
            {"star", DecorationKind::sticker, 560, 60, ""},
            {"sticky-note-yellow", DecorationKind::stickyNote, 640, 180, "#FFEB3B"},
            {"tape", DecorationKind::tape, 120, 260, ""},
            {"stamp", DecorationKind::stamp, 700, 320, ""}};
        int n = 0;
        for (const auto& [id, kind, x, y, bg] : samples) {
            Decoration d;
            d.id = QStringLiteral("demo-%1").arg(n++);
            d.kind = kind;
            d.resourceId = id;
            d.anchor = DecorationAnchor{std::nullopt, AnchorRelation::free, x, y};
            if (!bg.isEmpty()) d.extras = json::Object{{"bg_color", json::str(bg)}};
            list << d;
        }
        pane.decorations().applyExternalDecorations(list);
        pump(600);
        return grabScreen(path);
    }
    if (what == QLatin1String("task-reminder")) {
        // The first block made a task (when none is), with a due date tomorrow at 09:00.
        rich::RichDocEditor* editor = pane.richEditor();
        if (!editor || editor->bodyNodes().empty()) return false;
        kit::NodePtr task;
        for (const kit::NodePtr& n : editor->bodyNodes())
            if (!task && n->kind() == kit::NodeKind::task) task = n;
        if (!task) {
            editor->composer().setSelection(
                kit::DocumentSelection::collapsed(kit::DocumentPosition::text(editor->bodyNodes().front()->id(), 0)));
            pane.controller().task();
            pump(300);
            task = editor->bodyNodes().front();
        }
        const QDateTime due(QDate::currentDate().addDays(1), QTime(9, 0));
        editor->sideTables().setTaskReminder(task->id(), TaskReminderData{due.toMSecsSinceEpoch(), 15});
        editor->view().refreshBlock(task->id());
        pump(600);
        return grabScreen(path);
    }
    if (what == QLatin1String("note-style")) {
        // "This Note" through the style dialog, applied: the page redrawn in the note's look.
        auto t = pane.openNoteStyleDialog();
        pump(300);
        EditorStyleDialog* dialog = pane.findChild<EditorStyleDialog*>();
        if (!dialog) return false;
        dialog->model().setPaperColor(QStringLiteral("#C7EDCC"));
        dialog->model().setFontColor(QStringLiteral("#8B0000"));
        dialog->model().setFontSize(22);
        dialog->model().choosePaperPattern(QStringLiteral("line"));
        dialog->applyButton()->click();
        waitForTask(std::move(t));
        pump(600);
        return grabScreen(path);
    }
    bool saved = false;
    QTimer::singleShot(900, [&] {
        saved = grabScreen(path);
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String("modalOverlay") && w->isVisible()) w->close();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        if (QWidget* f = QApplication::focusWidget()) QApplication::sendEvent(f, &esc);
    });
    if (what == QLatin1String("stickers")) {
        pane.runPaneCommand(QStringLiteral("pane.openStickerPanel"));
        pump(1500);
    } else if (what == QLatin1String("templates")) {
        pane.runPaneCommand(QStringLiteral("pane.insertTemplate"));
        pump(1500);
    } else if (what == QLatin1String("ai-menu")) {
        pane.ai().showAiPopoverAtCenter(pane.window());
    } else if (what == QLatin1String("md-menu")) {
        QPlainTextEdit* field = pane.sourceEdit();
        pane.sourceMode()->showContextMenu(field->mapToGlobal(QPoint(field->width() / 3, 80)));
    } else if (what == QLatin1String("link-dialog")) {
        pane.formatDispatch().dispatchFormat(QStringLiteral("link"));
        pump(1500);
    } else {
        auto t = pane.toggleNoteLock();
        Q_UNUSED(t);
        pump(1500);
    }
    pump(300);
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QString vault, passwordFile, noteId, mode = QStringLiteral("wysiwyg"), locale = QStringLiteral("en"), screenshot, typed,
        keys, widthText = QStringLiteral("1000"), heightText = QStringLiteral("760"), layout = QStringLiteral("modern"),
        pageMode = QStringLiteral("continuous"), paper = QStringLiteral("A4"), zoomText, open, show, toolboxTab, plain, printPdf, find, symbols;
    bool printDraft = false;
    bool focus = false;
    bool printOutline = false;
    bool preview = false;
    bool lined = false;
    bool dark = false;  // the note on dark paper
    bool unpinned = false;
    QString headerStyle, cover;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == QLatin1String("--print-draft")) {
            printDraft = true;
            continue;
        }
        if (a == QLatin1String("--focus")) {
            focus = true;
            continue;
        }
        if (a == QLatin1String("--print-outline")) {
            printOutline = true;
            continue;
        }
        if (a == QLatin1String("--preview")) {
            preview = true;
            continue;
        }
        if (a == QLatin1String("--dark")) {
            dark = true;
            continue;
        }
        if (a == QLatin1String("--lined")) {
            lined = true;
            continue;
        }
        if (a == QLatin1String("--unpinned")) {
            unpinned = true;
            continue;
        }
        QString* target = a == QLatin1String("--vault")           ? &vault
                          : a == QLatin1String("--password-file") ? &passwordFile
                          : a == QLatin1String("--note")          ? &noteId
                          : a == QLatin1String("--mode")          ? &mode
                          : a == QLatin1String("--locale")        ? &locale
                          : a == QLatin1String("--screenshot")    ? &screenshot
                          : a == QLatin1String("--type")          ? &typed
                          : a == QLatin1String("--key")           ? &keys
                          : a == QLatin1String("--width")         ? &widthText
                          : a == QLatin1String("--height")        ? &heightText
                          : a == QLatin1String("--layout")        ? &layout
                          : a == QLatin1String("--page")          ? &pageMode
                          : a == QLatin1String("--paper")         ? &paper
                          : a == QLatin1String("--zoom")          ? &zoomText
                          : a == QLatin1String("--open")          ? &open
                          : a == QLatin1String("--show")          ? &show
                          : a == QLatin1String("--toolbox")       ? &toolboxTab
                          : a == QLatin1String("--plain")         ? &plain
                          : a == QLatin1String("--print-pdf")     ? &printPdf
                          : a == QLatin1String("--find")          ? &find
                          : a == QLatin1String("--symbols")       ? &symbols
                          : a == QLatin1String("--header")        ? &headerStyle
                          : a == QLatin1String("--cover")         ? &cover
                                                                  : nullptr;
        if (!target) return fail(QStringLiteral("unknown option ") + a);
        if (i + 1 >= args.size()) return fail(QStringLiteral("missing value for ") + a);
        *target = args[++i];
    }
    if (!plain.isEmpty() && (!vault.isEmpty() || !passwordFile.isEmpty() || !noteId.isEmpty()))
        return fail(QStringLiteral("--plain takes no vault options"));
    if (plain.isEmpty() && (vault.isEmpty() || passwordFile.isEmpty()))
        return fail(QStringLiteral("--vault and --password-file are needed"));
    if (!symbols.isEmpty() && symbols != QLatin1String("latex") && symbols != QLatin1String("unicode"))
        return fail(QStringLiteral("--symbols must be latex or unicode"));
    if ((!find.isEmpty() || preview) && mode != QLatin1String("markdown"))
        return fail(QStringLiteral("--find and --preview need --mode markdown"));
    if (mode != QLatin1String("wysiwyg") && mode != QLatin1String("markdown"))
        return fail(QStringLiteral("--mode must be wysiwyg or markdown"));
    if (locale != QLatin1String("en") && locale != QLatin1String("zh")) return fail(QStringLiteral("--locale must be en or zh"));
    bool okW = false, okH = false;
    const int width = widthText.toInt(&okW), height = heightText.toInt(&okH);
    if (!okW || !okH || width < 200 || height < 200 || width > 8000 || height > 8000)
        return fail(QStringLiteral("--width and --height take 200 to 8000"));
    if (layout != QLatin1String("modern") && layout != QLatin1String("classic"))
        return fail(QStringLiteral("--layout must be modern or classic"));
    if (pageMode != QLatin1String("continuous") && pageMode != QLatin1String("fixed"))
        return fail(QStringLiteral("--page must be continuous or fixed"));
    if (!QStringList{"A4", "Letter", "Legal", "A5"}.contains(paper)) return fail(QStringLiteral("--paper must be A4, Letter, Legal or A5"));
    std::optional<double> zoom;
    if (!zoomText.isEmpty()) {
        bool ok = false;
        zoom = zoomText.toDouble(&ok);
        if (!ok || *zoom < 0.25 || *zoom > 4.0) return fail(QStringLiteral("--zoom takes 0.25 to 4"));
    }
    if (!open.isEmpty() && !QStringList{"heading", "list", "insert", "more", "zoom"}.contains(open))
        return fail(QStringLiteral("--open takes heading, list, insert, more or zoom"));
    const QStringList shows{"tag-bubble", "decorations", "ai-menu", "note-password", "md-menu", "link-dialog", "outline", "outline-info", "toolbox", "toolbox-properties", "toolbox-templates", "templates", "stickers", "tags", "task-reminder", "header-kind", "header-cover", "header-sheet", "note-style"};
    if (!show.isEmpty() && !shows.contains(show))
        return fail(QStringLiteral("--show must be one of ") + shows.join(QLatin1Char(',')));
    if (!toolboxTab.isEmpty()) {
        static const QRegularExpression kTab(QStringLiteral("^(outline|properties|links|templates|style(:[0-4])?)$"));
        if (!kTab.match(toolboxTab).hasMatch())
            return fail(QStringLiteral("--toolbox takes outline, properties, links, templates, style or style:0..4"));
        if (!show.isEmpty()) return fail(QStringLiteral("--toolbox and --show do not go together"));
        show = QStringLiteral("toolbox-tab:") + toolboxTab;
    }
    if (!headerStyle.isEmpty() && !QStringList{"default", "minimal", "classic", "magazine", "newspaper", "academic", "creative"}.contains(headerStyle))
        return fail(QStringLiteral("--header takes default, minimal, classic, magazine, newspaper, academic or creative"));
    if (!cover.isEmpty() && !plain.isEmpty()) return fail(QStringLiteral("--cover needs a vault"));
    if (!cover.isEmpty() && !QFileInfo(cover).isFile()) return fail(QStringLiteral("cannot read ") + cover);
    const QKeySequence combination = QKeySequence::fromString(keys, QKeySequence::PortableText);
    if (!keys.isEmpty() && (combination.isEmpty() || combination.count() != 1))
        return fail(QStringLiteral("--key takes one key combination, as Alt+Up: ") + keys);
    std::optional<QString> plainText;
    if (!plain.isEmpty()) {
        QFile f(plain);
        if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + plain);
        plainText = QString::fromUtf8(f.readAll());
    } else if (!QFileInfo::exists(QDir(vault).filePath(QStringLiteral("mk.json")))) {
        return fail(QStringLiteral("not a vault: ") + vault);
    }
    QString problem;
    std::optional<QString> password;
    if (!plainText) {
        password = bench::readPasswordFile(passwordFile, problem);
        if (!password) return fail(problem);
    }

    QApplication app(argc, argv);
    S::load(QLocale(locale));
    QVTheme::getLightTheme(QVTheme::defaultSeed()).applyTo(app);
    AppSettings settings;
    settings = settings.copyWith({.previewMode = mode,
                                  .editorLayoutMode = layout,
                                  .pageSizeMode = pageMode == QLatin1String("fixed") ? QStringLiteral("fixed") : QStringLiteral("adaptive"),
                                  .pagePaperPreset = paper});
    if (lined) settings = settings.copyWith({.editorLined = true});
    if (unpinned) settings = settings.copyWith({.headerMetaPinned = false});
    if (dark) settings = settings.copyWith({.editorFontColorHex = QStringLiteral("#E6E6E6"), .editorPaperColorHex = QStringLiteral("#1E1E1E")});
    // After the pane shows its note: the options that act on it, then screenshot, print, outline.
    auto afterLoad = [&](EditorPane* pane, QWidget& window) -> int {
        if (!find.isEmpty()) {
            pane->sourceMode()->openFind(false);
            pane->sourceMode()->setQuery(find);
        }
        if (preview) pane->toggleMarkdownPreview();
        if (symbols == QLatin1String("latex")) pane->openMathFormulaPanel();
        if (symbols == QLatin1String("unicode")) pane->toggleSymbolPanel();
        if (!printPdf.isEmpty()) {
            QString error;
            if (!waitForTask(pane->printToPdf(printPdf, &error))) {
                fail(QStringLiteral("printing failed: ") + error, 1);
                return 1;
            }
        }
        if (!screenshot.isEmpty()) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 800) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!window.grab().save(screenshot)) return fail(QStringLiteral("cannot write ") + screenshot);
        }
        return 0;
    };
    auto outline = [&](EditorPane* pane) {
        if (!printOutline) return;
        if (pane->isWysiwyg())
            if (std::optional<json::Object> draft = pane->controller().getCurrentDraftJson()) pane->outline().takeDraft(*draft, [pane] { return pane->plainText(); });
        if (!pane->isWysiwyg()) pane->outline().refreshFromSource(pane->text());
        std::printf("title\t%s\n", qPrintable(pane->note().title()));
        for (const markdown::OutlineItem& h : pane->outline().headings()) std::printf("h%d\t%d\t%s\n", h.level, h.offset, qPrintable(h.text));
        for (const markdown::OutlineTaskItem& t : pane->outline().tasks())
            std::printf("task\t%s\t%d\t%s\n", t.done ? "x" : " ", t.indent, qPrintable(t.text));
        std::printf("words\t%d\n", pane->outline().wordCount());
    };
    if (plainText) {
        auto note = std::make_shared<NoteEntry>(QFileInfo(plain).absoluteFilePath(),
                                                NoteMeta(QFileInfo(plain).completeBaseName(), false, NoteKind::note, 0, {}), *plainText);
        QWidget window;
        window.setWindowTitle(note->title());
        window.resize(width, height);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        EditorPane::Inputs inputs;
        inputs.settings = [settings] { return settings; };
        auto* pane = new EditorPane(note, std::move(inputs), &window);
        column->addWidget(pane);
        window.show();
        waitForTask(pane->load());
        pane->focusEditor();
        if (!combination.isEmpty()) {
            const QKeyCombination k = combination[0];
            QKeyEvent press(QEvent::KeyPress, k.key(), k.keyboardModifiers());
            QApplication::sendEvent(pane->editorWidget(), &press);
        }
        if (!screenshot.isEmpty() && !show.isEmpty()) {
            if (!showExtra(show, *pane, screenshot)) return fail(QStringLiteral("cannot write ") + screenshot);
            return 0;
        }
        const int code = afterLoad(pane, window);
        if (code != 0) return code;
        if (screenshot.isEmpty() && printPdf.isEmpty()) app.exec();
        outline(pane);
        return 0;
    }

    // The password is offered once: a second prompt means the first was refused.
    auto asked = std::make_shared<int>(0);
    VaultSession::Options options;
    options.vaultPath = vault;
    options.derivedIndex = VaultSession::DerivedIndexStart::off;
    options.passwordPrompt = [asked, pw = *password](QString prompt) -> QCoro::Task<std::optional<QString>> {
        if ((*asked)++ > 0) return [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }(prompt);
        return bench::answerWith(pw, prompt);
    };
    std::shared_ptr<VaultSession> session;
    try {
        session = waitForTask(VaultSession::open(std::move(options)));
    } catch (const std::exception& e) {
        // A refused password reaches us as the store's refusal or as a second prompt.
        if (*asked > 1 || errorCode(e) == ErrorCode::wrongPassword || dynamic_cast<const AuthenticationError*>(&e))
            return fail(QStringLiteral("wrong password"), 3);
        return fail(errorText(e));
    }
    std::optional<IndexRecord> record;
    for (const IndexRecord& r : session->store().records()) {
        if (r.trashed) continue;
        if (noteId.isEmpty() || r.id == noteId) {
            record = r;
            break;
        }
    }
    if (!record) {
        waitForTask(session->close());
        return fail(noteId.isEmpty() ? QStringLiteral("the vault holds no note") : QStringLiteral("no note with the id ") + noteId);
    }
    NoteMetaOptions metaOptions;
    metaOptions.enc = true;
    metaOptions.hasNp = record->hasNp;
    NoteMeta meta(record->title, record->pinned, migrateKind(record->kind), record->created, record->tags, std::move(metaOptions));
    auto note = std::make_shared<NoteEntry>(QDir(session->vaultPath()).filePath(QStringLiteral("notes/%1.md.enc").arg(record->id)),
                                            std::move(meta), QString(), record->updated);

    DemoWindow window;
    window.setWindowTitle(record->title);
    window.resize(width, height);
    EditorPane::Inputs inputs;
    inputs.settings = [settings] { return settings; };
    inputs.session = session;
    // The note's attachments (pictures, the cover) come from and go to the vault.
    inputs.makeHost = [session](EditorPane& pane) -> std::unique_ptr<PaneHost> { return std::make_unique<DemoHost>(pane, session); };
    auto toggleFocus = std::make_shared<std::function<void()>>();
    inputs.toggleFocusMode = [toggleFocus] {
        if (*toggleFocus) (*toggleFocus)();
    };
    auto* pane = new EditorPane(note, std::move(inputs), &window);
    window.setPane(pane);
    window.show();
    waitForTask(pane->load());
    if (!headerStyle.isEmpty()) pane->meta().handleHeaderStyleChanged(headerStyle == QLatin1String("default") ? QStringLiteral("defaultStyle") : headerStyle);
    if (!cover.isEmpty() && !waitForTask(pane->importCoverFromPath(cover))) std::fputs("the cover was not imported\n", stderr);
    *toggleFocus = [pane] { pane->setFocusMode(!pane->focusMode()); };
    if (zoom) pane->pageZoom().set(*zoom);
    if (focus) pane->setFocusMode(true);
    QPointer<EditorPane> held = pane;
    std::optional<json::Object> lastDraft;
    // Kept only when it is to be printed: a copy of a long note's draft would count in its memory.
    QObject::connect(pane, &EditorPane::changed, &app, [&] {
        if (printDraft && held && held->history().lastDraftMap()) lastDraft = *held->history().lastDraftMap();
    });
    pane->focusEditor();
    if (!printPdf.isEmpty() || !find.isEmpty() || preview || !symbols.isEmpty()) {
        // Shown as asked; a PDF is printed through the print button's path, then the window closes.
        const QString shot = screenshot;
        if (!typed.isEmpty() || !keys.isEmpty()) screenshot.clear();
        const int code = afterLoad(pane, window);
        screenshot = shot;
        if (code != 0) {
            window.close();
            while (!window.closedCleanly()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            delete pane;
            waitForTask(session->close());
            return code;
        }
        if (!printPdf.isEmpty() && screenshot.isEmpty()) window.close();
    }

    if (!screenshot.isEmpty()) {
        // Typed as key events, one character at a time, as a keyboard would.
        QWidget* target = pane->editorWidget();
        for (const QChar ch : typed) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
        }
        if (!combination.isEmpty()) {
            const QKeyCombination k = combination[0];
            QKeyEvent press(QEvent::KeyPress, k.key(), k.keyboardModifiers());
            QKeyEvent release(QEvent::KeyRelease, k.key(), k.keyboardModifiers());
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
        }
        if (!show.isEmpty()) {
            if (!showExtra(show, *pane, screenshot)) return fail(QStringLiteral("cannot write ") + screenshot);
            window.close();
        } else {
            QElapsedTimer t;
            t.start();
            // Until the page has drawn: every built block's widget placed and shown (a style set
            // just now rebuilds the header), at least 800 ms (pictures load) and at most 3 s.
            const auto placed = [pane] {
                if (!pane->richEditor()) return true;
                for (const auto& [w, rect] : pane->richEditor()->view().documentLayout().hostedWidgets())
                    if (!w->isVisible()) return false;
                return true;
            };
            while (t.elapsed() < 3000 && (t.elapsed() < 800 || !placed()))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!open.isEmpty()) {
                if (open == QLatin1String("zoom")) {
                    pane->statusRow()->zoomControl()->click();
                } else {
                    MiniMdToolbar* bar = pane->toolbar()->widget();
                    QMenu* menu = open == QLatin1String("heading") ? bar->headingMenu()
                                  : open == QLatin1String("list")  ? bar->listMenu()
                                  : open == QLatin1String("insert") ? bar->insertMenu()
                                                                    : bar->moreMenu();
                    QToolButton* b = bar->button(open);
                    menu->popup(b->mapToGlobal(QPoint(0, 44)));
                }
                t.restart();
                while (t.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            // An open menu is a window of its own: the picture is then the whole screen.
            const QPixmap picture = open.isEmpty() ? window.grab() : window.screen()->grabWindow(0);
            if (!picture.save(screenshot)) return fail(QStringLiteral("cannot write ") + screenshot);
            window.close();
        }
    }
    // Until a close has flushed the pane (a failed flush keeps the window and says why).
    while (!window.closedCleanly()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (printDraft && lastDraft) std::printf("%s\n", qPrintable(json::write(*lastDraft)));
    outline(pane);
    delete pane;
    waitForTask(session->close());
    return 0;
}
