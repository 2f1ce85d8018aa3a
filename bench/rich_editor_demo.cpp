// rich_editor_demo: the note editor in a window, for typing into by hand or by script.
//
//   rich_editor_demo --open FILE [--save-draft-on-quit OUT.json] [--save-markdown-on-quit OUT.md]
//                    [--config FILE.json] [--resources DIR] [--notes DIR] [--header TITLE] [--trace]
//                    [--commands] [--lang en|zh] [--screenshot-on-quit OUT.png]
//
// FILE is Markdown or a saved draft (JSON). On Ctrl+Q or window close the last draft the
// editor emitted and the Markdown export of its document are written.

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QScreen>
#include <QUuid>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <unistd.h>

#include "config/s.h"
#include "ui/editor_pane/editor_ai_services.h"
#include <cstdio>

#include "models/document/resource_urls.h"
#include "core/document/doc_conversions.h"
#include "ui/editor_pane/note_link_sources.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/rich_doc_editor/link_menus.h"
#include "widgets/rich_doc_editor/editor_context_menu.h"
#include "widgets/rich_doc_editor/note_block_wiring.h"
#include "widgets/rich_doc_editor/formatting_tools.h"
#include "widgets/rich_doc_editor/editor_clipboard.h"
#include "core/ai/writing/ai_writing_service.h"
#include "core/ai/providers/anthropic_provider.h"
#include "core/ai/providers/ollama_provider.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "core/editor/block_move_engine.h"
#include "widgets/ai/ai_suggestion_panel.h"
#include "widgets/ai/ai_template_dialog.h"
#include "widgets/rich_doc_editor/ai_writing.h"
#include "widgets/rich_doc_editor/block_drag_support.h"
#include "widgets/rich_doc_editor/editor_toast.h"
#include "widgets/rich_doc_editor/inline_completion.h"
#include "widgets/rich_doc_editor/latex_preview.h"
#include "widgets/rich_doc_editor/find_replace.h"
#include "widgets/rich_doc_editor/slash_menu.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"
#include "utils/owned_coroutine.h"

using namespace skerrow;
using namespace skerrow::rich;

namespace {

const char* const kUsage =
    "usage: rich_editor_demo --open FILE [options]\n"
    "  --open FILE                   Markdown or a saved draft (JSON)\n"
    "  --save-draft-on-quit OUT      write the last emitted draft on quit\n"
    "  --save-markdown-on-quit OUT   write the Markdown export on quit\n"
    "  --config FILE.json            configuration values by name (lined, paperColorHex, fontColorHex,\n"
    "                                fontFamily, fontSize, lineHeight, lineColor, lineStyle, textAlign,\n"
    "                                paperStyle, ligature, fixedPageMode, forceInitialDraftEmit, noteTitle)\n"
    "  --resources DIR               the note's attachments: images and files are imported into DIR and\n"
    "                                \"att://NAME\" resolves to DIR/NAME\n"
    "  --notes DIR                   the vault's notes as DIR/TITLE.md: wiki-link titles, previews, embeds\n"
    "  --header TITLE                a virtual header (and a footer)\n"
    "  --trace                       one JSON line per event on standard output (drafts, undo state, builds,\n"
    "                                selection, toasts, pastes with the handler that took them and the\n"
    "                                number of nodes, clipboard writes with their text, the active formatting,\n"
    "                                the find panel's counter and current match, the slash menu with its items\n"
    "                                and marked row, zoom steps, and each insert action run with its id: the\n"
    "                                demo's insert actions only trace)\n"
    "  --commands                    run JSON lines from standard input, e.g. {\"op\":\"undo\"}; ops: undo, redo,\n"
    "                                insertHr, insertImage {url, alt}, type {text}, select {block, offset},\n"
    "                                setParagraphText {block, text}, scrollToBlock {block}, scrollToHeading {index},\n"
    "                                scrollToTask {index}, scrollToBlockById {id}, scrollToTaskByText {text},\n"
    "                                scrollToHeader {index}, config {initialMarkdown, ...}, insertCharacter {text},\n"
    "                                pastePlain {text}, importAttachment {path} (--resources), resolveImage {url}\n"
    "                                (--resources), queryWikiLinks {query}, notePreview {title} (--notes), quit,\n"
    "                                selectRange {block, from, toBlock, to}, tool {name: painter, painterLocked,\n"
    "                                clear, bold, italic, underline, strike, link, more, highlight, textColor, align;\n"
    "                                hex, align}, linkInsert {target, text, standalone, loadBlocks,\n"
    "                                pickBlock}, linkFill {the same, leaves the dialog open}, linkCancel,\n"
    "                                paste, pasteAsPlainText, copy, cut, contextMenu {x, y}, contextSubmenu {name: format,\n"
    "                                paragraph, insert, listNumber}, linkMenu {block, offset}, format {name: bold,\n"
    "                                italic, underline, strike, codeInline, superscript, subscript, textColor,\n"
    "                                highlight, fontSize, clear; hex, scale}, findAll {query},\n"
    "                                findNext, findPrev, findOptions {caseSensitive, wholeWord, regex},\n"
    "                                moveBlockUp, moveBlockDown, moveBlock {block, to: body index in front of\n"
    "                                which it goes}, replaceAllMarkdown {markdown}, insertMarkdown {markdown},\n"
    "                                appendMarkdown {markdown}, ai {action: continueWriting, rewrite, translate,\n"
    "                                summarize, explain, custom; instruction}, aiApply, aiApplyText {text}, aiReject,\n"
    "                                aiRetry, aiFollowUp {question}, aiLanguage {code}, extract {kind:\n"
    "                                actionItems, keyPoints, outline, summaryCard}, aiTemplate {description},\n"
    "                                aiTemplateInsert, ghostRequest (the idle\n"
    "                                timer's end now), latexPin, latexClose, latexZoom {steps: + in, - out},\n"
    "                                screenshot {path, screen}, embed {what: table, diagram, canvas, ink, fold, hr,\n"
    "                                mathInline, mathBlock; columns, rows, latex} (formulas open the math dialog)\n"
    "  --ai PROVIDER=URL             AI on, with the client of PROVIDER (openai, anthropic or ollama) at the\n"
    "                                base URL (http or https; openai's includes /v1, e.g.\n"
    "                                openai=http://127.0.0.1:8765/v1, as tests/support/ai_standin.py serves),\n"
    "                                model \"stand-in\"; the key, if any, from the environment's\n"
    "                                RICH_EDITOR_DEMO_AI_KEY (sent only over https or to this computer);\n"
    "                                --trace then also reports moves, AI requests sent (name and text\n"
    "                                length), ghost text, the suggestion panel and the LaTeX card\n"
    "  --layout-on-quit OUT.json     write one entry per block on quit: id, builder, marker, height\n"
    "                                (--config also takes orderedListStyle, listBreakBehavior,\n"
    "                                dropCapEnabled, firstLineIndent)\n"
    "  --lang en|zh                  the language of the editor's own texts and menus\n"
    "  --screenshot-on-quit OUT.png  save the window as a picture on quit (the whole screen while a menu\n"
    "                                is open)\n";

// The chat client of "--ai PROVIDER=URL"; AiProviderException for a value it cannot take.
std::shared_ptr<AiProvider> demoAiProvider(const QString& value, const QString& key) {
    const qsizetype eq = value.indexOf(QLatin1Char('='));
    const QString provider = eq < 0 ? QString() : value.left(eq);
    const QString url = eq < 0 ? QString() : value.mid(eq + 1);
    const QString model = QStringLiteral("stand-in");
    if (provider == QLatin1String("openai")) return OpenAiCompatibleProvider::create({url, key, model});
    if (provider == QLatin1String("anthropic")) return AnthropicProvider::create(url, key, model);
    if (provider == QLatin1String("ollama")) return OllamaProvider::create(url, model);
    throw AiProviderException(QStringLiteral("takes PROVIDER=URL with PROVIDER openai, anthropic or ollama"));
}

int fail(const QString& message) {
    std::fprintf(stderr, "rich_editor_demo: %s\n", qPrintable(message));
    return 2;
}

void trace(bool on, const QJsonObject& o) {
    if (!on) return;
    std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// Sets the named values; answers the first unknown name, or nothing.
QString applyConfig(RichDocEditorConfig& config, const QJsonObject& o) {
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString k = it.key();
        if (k == "lined") config.lined = it->toBool();
        else if (k == "paperColorHex") config.paperColorHex = it->toString();
        else if (k == "fontColorHex") config.fontColorHex = it->toString();
        else if (k == "fontFamily") config.fontFamily = it->toString();
        else if (k == "fontSize") config.fontSize = it->toDouble(16);
        else if (k == "lineHeight") config.lineHeight = it->toDouble(1.5);
        else if (k == "lineColor") config.lineColor = it->toString();
        else if (k == "lineStyle") config.lineStyle = it->toString();
        else if (k == "textAlign") config.textAlign = it->toString();
        else if (k == "initialMarkdown") config.initialMarkdown = it->toString();
        else if (k == "orderedListStyle") config.orderedListStyle = it->toString();
        else if (k == "listBreakBehavior") config.listBreakBehavior = it->toString();
        else if (k == "dropCapEnabled") config.dropCapEnabled = it->toBool();
        else if (k == "firstLineIndent") config.firstLineIndent = it->toBool();
        else if (k == "aiChatConfigured") config.formatting.aiChatConfigured = it->toBool();
        else if (k == "hasNotePassword") config.hasNotePassword = it->toBool();
        else if (k == "aiEnabled") config.aiEnabled = it->toBool();
        else if (k == "ghostTextEnabled") config.ai.ghostText = it->toBool();
        else if (k == "noteId") config.noteId = it->toString();
        else if (k == "paperStyle") config.paperStyle = it->toString();
        else if (k == "ligature") config.ligature = it->toBool();
        else if (k == "fixedPageMode") config.fixedPageMode = it->toBool();
        else if (k == "forceInitialDraftEmit") config.forceInitialDraftEmit = it->toBool();
        else if (k == "fromPrimaryJson") config.fromPrimaryJson = it->toBool();
        else if (k == "noteTitle") config.noteTitle = it->toString();
        else if (k == "smartPunctuation") config.smartPunctuation = it->toBool();
        else if (k != "op") return k;
    }
    return {};
}

// One entry per body block in document order: id, the builder that drew it, its marker, height.
QString blockLayoutJson(RichDocEditor& editor) {
    kit::DocumentLayout& layout = editor.view().documentLayout();
    layout.ensureLaidOut(0, layout.totalHeight() + 1);
    json::Array out;
    for (const kit::NodePtr& n : editor.bodyNodes()) {
        const BlockDescription d = describeBlock(*n, layout.componentOf(n->id()));
        json::Object e;
        e["id"] = json::str(n->id());
        e["builder"] = json::str(d.builder);
        e["marker"] = json::str(d.marker);
        e["height"] = layout.blockRect(n->id()).height();
        out.push_back(std::move(e));
    }
    return json::write(out);
}

// The attachments folder behind the editor's attachment callbacks. Names are checked so
// that a URL never reaches outside the folder.
class ResourceFolder {
public:
    explicit ResourceFolder(QString dir) : dir_(QFileInfo(dir).canonicalFilePath()) {}

    static constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;

    // The file under the folder for an "att://", "attachment://" or "qv://asset/" URL, or nothing.
    std::optional<QString> pathOf(const QString& url) const {
        QString name;
        for (const char* prefix : {"att://", "attachment://", "qv://asset/"})
            if (url.startsWith(QLatin1String(prefix))) name = url.mid(int(qstrlen(prefix)));
        static const QRegularExpression safe(QStringLiteral(R"(^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$)"));
        if (name.isEmpty() || !safe.match(name).hasMatch() || name.contains(QLatin1String(".."))) return std::nullopt;
        const QFileInfo info(dir_ + QLatin1Char('/') + name);
        if (!info.exists() || info.isSymLink() || !info.isFile()) return std::nullopt;
        if (info.canonicalFilePath() != dir_ + QLatin1Char('/') + name) return std::nullopt;
        return info.canonicalFilePath();
    }

    QCoro::Task<std::optional<QByteArray>> resolve(QString url) const {
        const auto path = pathOf(url);
        if (!path) co_return std::nullopt;
        QFile f(*path);
        if (f.size() > kMaxBytes || !f.open(QIODevice::ReadOnly)) co_return std::nullopt;
        co_return f.readAll();
    }

    // Copies a file into the folder under a new name; its "att://" URL.
    QCoro::Task<std::optional<QString>> importFile(QString path) const {
        QFile f(path);
        if (!QFileInfo(path).isFile() || f.size() > kMaxBytes || !f.open(QIODevice::ReadOnly)) co_return std::nullopt;
        const QString suffix = QFileInfo(path).suffix().left(8).toLower();
        static const QRegularExpression plain(QStringLiteral("^[a-z0-9]*$"));
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) +
                             (suffix.isEmpty() || !plain.match(suffix).hasMatch() ? QString() : QLatin1Char('.') + suffix);
        fileio::writeAtomicSync(dir_ + QLatin1Char('/') + name, f.readAll());
        co_return QStringLiteral("att://") + name;
    }

    QCoro::Task<std::optional<QString>> saveImageBytes(QByteArray bytes) const {
        if (bytes.isEmpty() || bytes.size() > kMaxBytes) co_return std::nullopt;
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
        fileio::writeAtomicSync(dir_ + QLatin1Char('/') + name, bytes);
        co_return QStringLiteral("![](att://%1)").arg(name);
    }

private:
    QString dir_;
};

// The vault's notes behind the editor's note callbacks: DIR/TITLE.md, the title being the file's base name.
class NotesFolder {
public:
    explicit NotesFolder(const QString& dir) : dir_(dir) {
        for (const QFileInfo& f : QDir(dir).entryInfoList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
            titles_.insert(f.completeBaseName());
    }
    std::shared_ptr<const rich::TitleDigests> titles() const { return rich::lowerCaseTitles(titles_); }

    QStringList query(const QString& q) const {
        QStringList out;
        for (const QString& t : titles_)
            if (t.contains(q, Qt::CaseInsensitive)) out << t;
        out.sort(Qt::CaseInsensitive);
        return out.mid(0, 20);
    }
    // The note's text, for a title the folder has (looked up among its files, never joined into a path).
    std::optional<QString> content(const QString& title) const {
        if (!titles_.contains(title)) return std::nullopt;
        QFile f(dir_ + QLatin1Char('/') + title + QStringLiteral(".md"));
        if (f.size() > ResourceFolder::kMaxBytes || !f.open(QIODevice::ReadOnly)) return std::nullopt;
        return QString::fromUtf8(f.readAll());
    }

private:
    QString dir_;
    QSet<QString> titles_;
};

// The blocks of a note's text as the link dialog lists them (the vault's Markdown notes' rule).
std::vector<json::Object> blocksOf(const QString& text) { return blockRecords(docconv::parseBlocksFromMarkdown(text)); }

// Titles for a query; "Title#part" gives that note's headings containing the part.
QStringList queryWithHeadings(const NotesFolder& notes, const QString& q) {
    const qsizetype hash = q.indexOf(QLatin1Char('#'));
    if (hash < 0) return notes.query(q);
    const QString title = q.left(hash).trimmed(), part = q.mid(hash + 1).trimmed().toLower();
    QStringList out;
    for (const QString& t : notes.query(title))
        if (t.compare(title, Qt::CaseInsensitive) == 0)
            for (const json::Object& b : blocksOf(notes.content(t).value_or(QString())))
                if (json::getString(b, "type") == QLatin1String("heading") &&
                    json::getString(b, "preview").toLower().contains(part))
                    out << t + QLatin1Char('#') + json::getString(b, "preview").trimmed();
    return out;
}

class DemoWindow : public QWidget {
public:
    DemoWindow(RichDocEditorConfig config, QString draftOut, QString mdOut, QString shotOut, bool tracing,
               std::optional<ResourceFolder> resources, std::optional<NotesFolder> notes)
        : draftOut_(std::move(draftOut)), mdOut_(std::move(mdOut)), shotOut_(std::move(shotOut)), tracing_(tracing),
          resources_(std::move(resources)), notes_(std::move(notes)) {
        config.controller = &controller_;
        if (resources_) {
            const ResourceFolder* r = &*resources_;
            config.onImageResolve = [r](QString url) { return r->resolve(std::move(url)); };
            config.onImportAttachment = [r](QString path) { return r->importFile(std::move(path)); };
            config.onSaveImageBytes = [r](QByteArray bytes) { return r->saveImageBytes(std::move(bytes)); };
            config.onOpenAttachment = ownedCoroutine([this](QString link, QString, QVariant) -> QCoro::Task<void> {
                const auto path = resources_->pathOf(link);
                trace(tracing_, {{"event", "openAttachment"}, {"url", link}, {"found", bool(path)}});
                co_return;
            });
        }
        if (notes_) {
            const NotesFolder* n = &*notes_;
            config.knownNoteTitles = n->titles();
            config.onQueryWikiLinks = [n](const QString& q) { return queryWithHeadings(*n, q); };
            config.onFetchNoteBlocks = ownedCoroutine([n](QString title) -> QCoro::Task<std::optional<std::vector<json::Object>>> {
                co_return blocksOf(n->content(title).value_or(QString()));
            });
            config.onQueryNotePreview = ownedCoroutine([n](QString title) -> QCoro::Task<std::optional<QString>> {
                const auto text = n->content(title);
                co_return text ? std::optional<QString>(text->left(200)) : std::nullopt;
            });
            config.onGetEmbedContent = ownedCoroutine([n](QString target) -> QCoro::Task<std::optional<EmbedContent>> {
                const QString title = target.section(QLatin1Char('#'), 0, 0);  // the host drops a block anchor
                const auto text = n->content(title);
                co_return text ? std::optional<EmbedContent>(EmbedContent{title, *text, false}) : std::nullopt;
            });
            config.onResolveNoteIdByTitle = ownedCoroutine([n](QString title) -> QCoro::Task<std::optional<QString>> {
                co_return n->content(title) ? std::optional<QString>(title) : std::nullopt;
            });
        }
        config.onLinkClick = [this](const kit::Attribution& a) {
            const bool wiki = a.kind() == kit::AttributionKind::wikiLink;
            trace(tracing_, {{"event", "link"},
                             {"kind", wiki ? "wiki" : "web"},
                             {"target", a.payload()},
                             {"known", wiki && notes_ ? bool(notes_->content(a.payload())) : false}});
        };
        // Blocks and local-file links ask through the dialogs, as in the program.
        config.questions = std::make_shared<DialogQuestions>();
        config.onShowMathEditDialog = ownedCoroutine([this](QString latex, bool isBlock, QColor paper, QColor ink,
                                             QColor accent) -> QCoro::Task<std::optional<MathEditResult>> {
            const auto answer = co_await DialogService::instance().editMath(this, {latex, isBlock, paper, ink, accent});
            trace(tracing_, {{"event", "mathDialog"}, {"latex", latex}, {"block", isBlock}, {"answered", bool(answer)}});
            if (!answer) co_return std::nullopt;
            co_return MathEditResult{answer->isBlock, answer->latex};
        });
        config.onDraftPayloadChanged = [this](const doc::DraftResult& r) { lastDraft_ = r.text; };
        config.onFontSizeChanged = [this](double size) { trace(tracing_, {{"event", "zoom"}, {"size", size}}); };
        // The demo's insert actions only say which one ran.
        for (const InsertMenuItem& item : kInsertMenuItems) {
            const QString id = QString::fromLatin1(item.id);
            config.insertMenuActions.set(id, [this, id] { trace(tracing_, {{"event", "insert"}, {"id", id}}); });
        }
        editor_ = new RichDocEditor(std::move(config), this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(editor_);
        setWindowTitle("rich_editor_demo");
        QObject::connect(editor_, &RichDocEditor::draftEmitted, this, [this](const QString& why) {
            trace(tracing_, {{"event", "draft"}, {"reason", why}, {"bytes", int(lastDraft_.size())}});
        });
        QObject::connect(editor_, &RichDocEditor::undoStateChanged, this, [this](bool u, bool r) {
            trace(tracing_, {{"event", "undo"}, {"canUndo", u}, {"canRedo", r}});
        });
        QObject::connect(editor_, &RichDocEditor::documentBuilt, this, [this](int n, const QString& first) {
            trace(tracing_, {{"event", "built"}, {"nodes", n}, {"first", first}});
        });
        QObject::connect(editor_, &RichDocEditor::selectionChanged, this, [this] {
            const auto& s = editor_->composer().selection();
            if (s) trace(tracing_, {{"event", "selection"}, {"node", s->extent.nodeId}, {"offset", s->extent.offset()}});
        });
        QObject::connect(&editor_->formattingTools(), &FormattingTools::traced, this,
                         [this](const QJsonObject& e) { trace(tracing_, e); });
        QObject::connect(&editor_->linkMenus(), &LinkMenus::traced, this, [this](const QJsonObject& e) { trace(tracing_, e); });
        QObject::connect(&editor_->aiWriting(), &AiWriting::traced, this, [this](const QJsonObject& e) { trace(tracing_, e); });
        QObject::connect(&editor_->inlineCompletion(), &InlineCompletion::traced, this,
                         [this](const QJsonObject& e) { trace(tracing_, e); });
        QObject::connect(&editor_->latexPreview(), &LatexPreview::traced, this,
                         [this](const QJsonObject& e) { trace(tracing_, e); });
        QObject::connect(&editor_->blockDrag(), &BlockDragSupport::moved, this, [this](const QStringList& ids, int from, int to) {
            trace(tracing_, {{"event", "move"}, {"ids", QJsonArray::fromStringList(ids)}, {"from", from}, {"to", to}});
        });
        QObject::connect(&AiWritingService::instance(), &AiWritingService::requestSent, this,
                         [this](const QString& job, const QString& name, int length) {
                             trace(tracing_, {{"event", "aiRequest"}, {"job", job}, {"name", name}, {"textLength", length}});
                         });
        QObject::connect(&controller_, &WysController::activeFormattingChanged, this,
                         [this](const WysActiveFormatting& f) {
                             trace(tracing_, {{"event", "formatting"},
                                              {"bold", f.bold},
                                              {"italic", f.italic},
                                              {"underline", f.underline},
                                              {"strikethrough", f.strikethrough},
                                              {"inlineCode", f.inlineCode},
                                              {"headingLevel", f.headingLevel ? QJsonValue(*f.headingLevel) : QJsonValue()}});
                         });
        QObject::connect(&editor_->find(), &FindReplace::changed, this, [this] {
            const FindReplace& f = editor_->find();
            const QJsonObject e{{"event", "find"},        {"open", f.isOpen()},        {"replace", f.replaceVisible()},
                                {"query", f.lastQuery()}, {"count", int(f.matches().size())}, {"index", f.currentIndex()},
                                {"counter", f.counterText()}, {"error", f.error()}};
            if (e == lastFind_) return;
            lastFind_ = e;
            trace(tracing_, e);
        });
        QObject::connect(&editor_->slashMenu(), &SlashMenu::changed, this, [this] {
            const SlashMenu& m = editor_->slashMenu();
            QJsonArray items;
            if (m.isShown())
                for (const InsertMenuItem& item : filterInsertMenuItems(m.query().value_or(QString()))) items.append(item.label());
            trace(tracing_, {{"event", "slashMenu"},
                             {"shown", m.isShown()},
                             {"query", m.query() ? QJsonValue(*m.query()) : QJsonValue()},
                             {"items", items},
                             {"marked", m.index()}});
        });
        EditorClipboard& clip = editor_->clipboard();
        EditorToast::setObserver([this](const QString& m) { trace(tracing_, {{"event", "toast"}, {"message", m}}); });
        QObject::connect(&clip, &EditorClipboard::pasted, this, [this](const QString& h, int n) {
            trace(tracing_, {{"event", "paste"}, {"handler", h}, {"nodes", n}});
        });
        QObject::connect(&clip, &EditorClipboard::clipboardWritten, this,
                         [this](const QString& t) { trace(tracing_, {{"event", "clipboard"}, {"text", t}}); });
        qApp->installEventFilter(this);  // Ctrl+Q also from the find panel's fields
        // The first build happened in the constructor, before anyone listened.
        const auto body = editor_->bodyNodes();
        trace(tracing_, {{"event", "built"},
                         {"nodes", int(body.size())},
                         {"first", !body.empty() && body[0]->hasText() ? body[0]->text()->text() : QString()}});
    }
    RichDocEditor* editor() const { return editor_; }
    bool failed() const { return failed_; }

    // Runs one command line; false (and one line on standard error) when it is bad.
    bool runCommand(const QByteArray& line) {
        if (line.trimmed().isEmpty()) return true;
        QJsonParseError err;
        const QJsonDocument d = QJsonDocument::fromJson(line, &err);
        if (!d.isObject()) return badCommand(QStringLiteral("not a JSON object: %1").arg(QString::fromUtf8(line.left(80))));
        const QJsonObject o = d.object();
        const QString op = o.value("op").toString();
        const auto body = editor_->bodyNodes();
        auto blockId = [&](const char* key) -> QString {
            const int i = o.value(key).toInt(-1);
            return i >= 0 && i < int(body.size()) ? body[std::size_t(i)]->id() : QString();
        };
        bool ok = true;
        if (op == "undo") ok = controller_.undo();
        else if (op == "redo") ok = controller_.redo();
        else if (op == "insertHr") ok = controller_.insertHorizontalRule();
        else if (op == "insertImage") ok = controller_.insertImage(o.value("url").toString(), o.value("alt").toString());
        else if (op == "type") editor_->insertTextAtCaret(o.value("text").toString());
        else if (op == "insertCharacter") ok = controller_.insertCharacter(o.value("text").toString());
        else if (op == "pastePlain") ok = controller_.insertPlainText(o.value("text").toString());
        else if (op == "importAttachment" || op == "resolveImage") {
            if (!resources_) return badCommand(QStringLiteral("%1 needs --resources DIR").arg(op));
            if (op == "resolveImage") {
                const auto bytes = waitForTask(editor_->configuration().onImageResolve(o.value("url").toString()));
                ok = bytes.has_value();
                trace(tracing_, {{"event", "resolved"}, {"url", o.value("url").toString()}, {"bytes", ok ? int(bytes->size()) : -1}});
            } else {
                const QString path = o.value("path").toString();
                const auto url = waitForTask(editor_->configuration().onImportAttachment(path));
                if (!url) return badCommand(QStringLiteral("importAttachment: cannot read %1").arg(path));
                const QMimeType mime = QMimeDatabase().mimeTypeForFile(path);
                if (mime.name().startsWith(QLatin1String("image/"))) ok = controller_.insertImage(*url);
                else ok = controller_.insertAsset(QFileInfo(path).fileName(), mime.name(), url->mid(6), QFileInfo(path).size());
                trace(tracing_, {{"event", "imported"}, {"url", *url}, {"mime", mime.name()}});
            }
        } else if (op == "queryWikiLinks" || op == "notePreview") {
            if (!notes_) return badCommand(QStringLiteral("%1 needs --notes DIR").arg(op));
            if (op == "queryWikiLinks") {
                const QStringList titles = editor_->configuration().onQueryWikiLinks(o.value("query").toString());
                trace(tracing_, {{"event", "wikiLinks"}, {"titles", QJsonArray::fromStringList(titles)}});
            } else {
                const auto text = waitForTask(editor_->configuration().onQueryNotePreview(o.value("title").toString()));
                ok = text.has_value();
                trace(tracing_, {{"event", "preview"}, {"text", text.value_or(QString())}});
            }
        }
        else if (op == "select" || op == "setParagraphText" || op == "scrollToBlock") {
            const QString id = blockId("block");
            if (id.isEmpty()) return badCommand(QStringLiteral("%1: no block %2").arg(op).arg(o.value("block").toInt(-1)));
            if (op == "scrollToBlock") ok = controller_.scrollToBlock(id);
            else if (op == "select") {
                const auto node = editor_->document().nodeById(id);
                const int len = node->hasText() ? node->text()->length() : 0;
                editor_->composer().setSelection(kit::DocumentSelection::collapsed(
                    kit::DocumentPosition::text(id, std::clamp(o.value("offset").toInt(0), 0, len))));
            } else {
                try {
                    editor_->setParagraphText(id, o.value("text").toString());
                } catch (const AppError& e) {
                    return badCommand(QStringLiteral("setParagraphText: %1").arg(e.message()));
                }
            }
        } else if (op == "paste") ok = controller_.paste();
        else if (op == "pasteAsPlainText") ok = controller_.pasteAsPlainText();
        else if (op == "copy") ok = controller_.copy();
        else if (op == "cut") ok = controller_.cut();
        else if (op == "contextMenu") {
            editor_->clipboard().showContextMenu(
                editor_->view().viewport()->mapToGlobal(QPoint(o.value("x").toInt(80), o.value("y").toInt(40))));
        } else if (op == "contextSubmenu") {
            // Opens a submenu of the open context menu beside its entry, as hovering it does.
            EditorContextMenu* m = editor_->clipboard().contextMenu();
            QMenu* sub = m ? m->submenu(o.value("name").toString()) : nullptr;
            ok = sub && m->menu();
            if (ok) {
                m->menu()->setActiveAction(sub->menuAction());
                sub->popup(m->menu()->mapToGlobal(m->menu()->actionGeometry(sub->menuAction()).topRight() + QPoint(-4, -4)));
            }
        } else if (op == "linkMenu") {
            // The menu of the link at a block's offset, opened under that character.
            const auto nodes = editor_->bodyNodes();
            const int block = o.value("block").toInt(), offset = o.value("offset").toInt();
            ok = block >= 0 && block < int(nodes.size());
            const auto link = ok ? editor_->linkMenus().linkAt(nodes[std::size_t(block)]->id(), offset) : std::nullopt;
            ok = link.has_value();
            if (ok) {
                const QRectF r = editor_->view().documentLayout().caretRect(
                    kit::DocumentPosition::text(nodes[std::size_t(block)]->id(), offset));
                editor_->linkMenus().showMenu(*link, editor_->view().viewport()->mapToGlobal(
                                                         editor_->view().documentToViewport(r.bottomLeft()).toPoint()));
            }
        } else if (op == "scrollToHeading") ok = controller_.scrollToHeading(o.value("index").toInt(-1));
        else if (op == "scrollToTask") ok = controller_.scrollToTask(o.value("index").toInt(-1));
        else if (op == "scrollToBlockById") ok = controller_.scrollToBlockById(o.value("id").toString());
        else if (op == "scrollToTaskByText") ok = controller_.scrollToTaskByText(o.value("text").toString());
        else if (op == "scrollToHeader") ok = controller_.scrollToHeader(o.value("index").toInt(-1));
        else if (op == "config") {
            RichDocEditorConfig next = editor_->configuration();
            if (const QString bad = applyConfig(next, o); !bad.isEmpty())
                return badCommand(QStringLiteral("config: unknown value %1").arg(bad));
            editor_->setConfiguration(std::move(next));
        } else if (op == "selectRange") {
            const QString from = blockId("block");
            const QString to = o.contains("toBlock") ? blockId("toBlock") : from;
            if (from.isEmpty() || to.isEmpty()) return badCommand(QStringLiteral("selectRange: no such block"));
            editor_->composer().setSelection(kit::DocumentSelection{
                kit::DocumentPosition::text(from, o.value("from").toInt(0)),
                kit::DocumentPosition::text(to, o.value("to").toInt(0))});
        } else if (op == "tool") {
            SelectionToolbar& t = editor_->formattingTools().toolbar();
            const QString name = o.value("name").toString();
            const QString hex = o.value("hex").toString();
            if (name == "painter") ok = editor_->formattingTools().toggleFormatPainter(false);
            else if (name == "painterLocked") ok = editor_->formattingTools().toggleFormatPainter(true);
            else if (name == "clear") t.tapClear();
            else if (name == "bold") t.tapBold();
            else if (name == "italic") t.tapItalic();
            else if (name == "underline") t.tapUnderline();
            else if (name == "strike") t.tapStrike();
            else if (name == "link") t.tapLink();
            else if (name == "more") t.toggleExpanded();
            else if (name == "highlight") hex.isEmpty() ? t.toggleSubmenu("highlight") : t.applyHighlight(hex);
            else if (name == "textColor") hex.isEmpty() ? t.toggleSubmenu("textColor") : t.applyTextColor(hex);
            else if (name == "align") o.contains("align") ? t.setAlign(o.value("align").toString()) : t.toggleSubmenu("align");
            else return badCommand(QStringLiteral("tool: unknown name \"%1\"").arg(name));
        } else if (op == "linkInsert" || op == "linkFill" || op == "linkCancel") {
            LinkDialog* d = editor_->formattingTools().links().openDialog();
            if (!d) return badCommand(QStringLiteral("%1: no link dialog is open").arg(op));
            if (op == "linkCancel") d->cancel();
            else {
                if (o.contains("target")) d->setTargetText(o.value("target").toString());
                if (o.contains("text")) d->setDisplayText(o.value("text").toString());
                if (o.value("standalone").toBool()) d->setStandalone(true);
                if (o.value("loadBlocks").toBool()) d->loadBlocks();
                if (o.contains("pickBlock")) d->pickBlock(o.value("pickBlock").toInt());
                // linkFill leaves the dialog open, to be looked at or finished by hand.
                if (op == "linkInsert") ok = d->insert();
            }
        } else if (op == "embed") {
            // An embedded block or formula at the caret, as the pane's insert menus give it.
            const QString what = o.value("what").toString();
            const QString latex = o.value("latex").toString();
            if (what == "table") ok = controller_.insertTable(o.value("columns").toInt(3), o.value("rows").toInt(3));
            else if (what == "diagram") ok = controller_.insertDiagramBlock();
            else if (what == "canvas") ok = controller_.insertCanvasBlock();
            else if (what == "ink") ok = controller_.insertInkCanvasBlock();
            else if (what == "fold") ok = controller_.insertFoldMarker();
            else if (what == "hr") ok = controller_.insertHrBlock();
            else if (what == "mathInline") ok = controller_.insertMathInline(latex);
            else if (what == "mathBlock") ok = controller_.insertMathBlock(latex);
            else return badCommand(QStringLiteral("embed: unknown block \"%1\"").arg(what));
        } else if (op == "format") {
            const QString name = o.value("name").toString();
            const QString hex = o.value("hex").toString();
            const std::optional<QString> colour = hex.isEmpty() ? std::nullopt : std::optional<QString>(hex);
            if (name == "bold") ok = controller_.bold();
            else if (name == "italic") ok = controller_.italic();
            else if (name == "underline") ok = controller_.underline();
            else if (name == "strike") ok = controller_.strike();
            else if (name == "codeInline") ok = controller_.codeInline();
            else if (name == "superscript") ok = controller_.superscript();
            else if (name == "subscript") ok = controller_.subscript();
            else if (name == "textColor") ok = controller_.textColor(colour);
            else if (name == "highlight") ok = controller_.highlight(colour);
            else if (name == "fontSize") ok = controller_.fontSize(o.value("scale").toDouble(1));
            else if (name == "clear") ok = controller_.clearInlineFormatting();
            else return badCommand(QStringLiteral("format: unknown name \"%1\"").arg(name));
        } else if (op == "findAll") {
            const int n = controller_.findAll(o.value("query").toString());
            trace(tracing_, {{"event", "found"}, {"count", n}});
        } else if (op == "findNext" || op == "findPrev") {
            const int i = op == "findNext" ? controller_.findNext() : controller_.findPrev();
            trace(tracing_, {{"event", "found"}, {"index", i}});
        } else if (op == "findOptions") {
            const FindReplace& f = editor_->find();
            controller_.setFindOptions(o.value("caseSensitive").toBool(f.caseSensitive()),
                                       o.value("wholeWord").toBool(f.wholeWord()), o.value("regex").toBool(f.regex()));
        } else if (op == "moveBlockUp") ok = controller_.moveBlockUp();
        else if (op == "moveBlockDown") ok = controller_.moveBlockDown();
        else if (op == "moveBlock") {
            const QString id = blockId("block");
            if (id.isEmpty()) return badCommand(QStringLiteral("moveBlock: no block %1").arg(o.value("block").toInt(-1)));
            const int to = o.value("to").toInt(-1);
            if (to < 0 || to > int(body.size())) return badCommand(QStringLiteral("moveBlock: no place %1").arg(to));
            ok = BlockMoveEngine::moveBlocks(editor_->blockDrag().moveContext(), {id}, std::nullopt,
                                             to + editor_->virtualHeaderOffset());
        } else if (op == "replaceAllMarkdown") ok = controller_.replaceAllMarkdown(o.value("markdown").toString());
        else if (op == "insertMarkdown") ok = controller_.insertMarkdownAtCursor(o.value("markdown").toString());
        else if (op == "appendMarkdown") ok = controller_.appendMarkdown(o.value("markdown").toString());
        else if (op == "ai") {
            const QString name = o.value("action").toString();
            const std::optional<AiWritingAction> a = aiWritingActionFromName(name);
            if (!a) return badCommand(QStringLiteral("ai: unknown action \"%1\"").arg(name));
            if (*a == AiWritingAction::custom) {
                const QString instruction = o.value("instruction").toString();
                editor_->aiWriting().instructionPrompt = [instruction] { return std::optional<QString>(instruction); };
                editor_->aiWriting().showCustomInstructionDialog();
                editor_->aiWriting().instructionPrompt = nullptr;
            } else if (*a == AiWritingAction::translate && !o.contains("language")) {
                ok = controller_.showAiTranslateDialog();
            } else {
                AiWriting::LaunchOptions options;
                if (o.contains("language")) options.targetLanguage = AiWritingService::langFromCode(o.value("language").toString());
                editor_->aiWriting().launch(*a, options);
            }
            ok = editor_->aiWriting().suggestionOpen();
        } else if (op == "aiApply" || op == "aiApplyText" || op == "aiReject" || op == "aiRetry" || op == "aiFollowUp" ||
                   op == "aiLanguage") {
            AiSuggestionController* c = editor_->aiWriting().suggestion();
            AiSuggestionPanel* panel = c ? c->panel() : nullptr;
            if (!panel) return badCommand(QStringLiteral("%1: no suggestion panel is open").arg(op));
            if (op == "aiApply") panel->apply();
            else if (op == "aiApplyText") {
                panel->answerView()->setPlainText(o.value("text").toString());
                panel->apply();
            } else if (op == "aiReject") panel->reject();
            else if (op == "aiRetry") panel->retry();
            else if (op == "aiFollowUp") {
                panel->followUpField()->setText(o.value("question").toString());
                panel->askFollowUp();
            } else {
                QComboBox* box = panel->languageBox();
                const int i = box ? box->findData(o.value("code").toString()) : -1;
                if (i < 0) return badCommand(QStringLiteral("aiLanguage: no language %1 here").arg(o.value("code").toString()));
                box->setCurrentIndex(i);
                emit box->activated(i);
            }
        } else if (op == "extract") {
            try {
                ok = editor_->aiWriting().launchExtraction(o.value("kind").toString());
            } catch (const AppError& e) {
                return badCommand(QStringLiteral("extract: %1").arg(e.message()));
            }
        } else if (op == "aiTemplate") {
            ok = controller_.showAiTemplateDialog();
            AiTemplateDialog* d = editor_->aiWriting().templateDialog();
            ok = ok && d;
            if (ok && o.contains("template")) {
                const QString id = o.value("template").toString();
                const std::vector<AiTemplate>& all = aiTemplates();
                for (int i = 0; i < int(all.size()); ++i)
                    if (all[size_t(i)].id == id) d->selectTemplate(i);
                d->topicField()->setText(o.value("topic").toString());
                d->generate();
            }
        } else if (op == "aiTemplateInsert") {
            AiTemplateDialog* d = editor_->aiWriting().templateDialog();
            if (!d) return badCommand(QStringLiteral("aiTemplateInsert: no template dialog is open"));
            d->insertButton()->click();
        } else if (op == "ghostRequest") editor_->inlineCompletion().tryShow();
        else if (op == "latexPin") editor_->latexPreview().togglePin();
        else if (op == "latexClose") editor_->latexPreview().close();
        else if (op == "latexZoom") {
            const int steps = o.value("steps").toInt(1);
            for (int k = 0; k < std::abs(steps); ++k) editor_->latexPreview().wheelZoom(steps < 0);
        } else if (op == "screenshot") {
            // "screen": the whole screen, so dialogs of their own show too.
            QScreen* screen = o.value("screen").toBool() ? QGuiApplication::primaryScreen() : nullptr;
            ok = (screen ? screen->grabWindow(0) : grab()).save(o.value("path").toString());
        } else if (op == "quit") close();
        else return badCommand(QStringLiteral("unknown op \"%1\"").arg(op));
        trace(tracing_, {{"event", "command"}, {"op", op}, {"ok", ok}});
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() == Qt::Key_Q && k->modifiers() == Qt::ControlModifier) {
                close();
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    void closeEvent(QCloseEvent* event) override {
        // With a menu open the picture is the whole screen, so the menus show in it.
        const auto picture = [this] {
            QScreen* screen = QApplication::activePopupWidget() ? QGuiApplication::primaryScreen() : nullptr;
            return screen ? screen->grabWindow(0) : grab();
        };
        if (!shotOut_.isEmpty() && !picture().save(shotOut_)) {
            std::fprintf(stderr, "rich_editor_demo: cannot save %s\n", qPrintable(shotOut_));
            failed_ = true;
        }
        auto write = [this](const QString& path, const QString& text) {
            if (path.isEmpty()) return;
            try {
                fileio::writeAtomicSync(path, text.toUtf8());
            } catch (const AppError& e) {
                std::fprintf(stderr, "rich_editor_demo: cannot save %s: %s\n", qPrintable(path), qPrintable(e.message()));
                failed_ = true;
            }
        };
        // The last draft the editor emitted; a pending edit goes out first, as on a tick.
        editor_->draftTimer().tick();
        write(draftOut_, lastDraft_.isEmpty() ? editor_->lastDraftJson() : lastDraft_);
        write(mdOut_, editor_->exportMarkdown());
        if (!layoutOut.isEmpty()) write(layoutOut, blockLayoutJson(*editor_));
        event->accept();
    }

private:
    bool badCommand(const QString& message) {
        std::fprintf(stderr, "rich_editor_demo: %s\n", qPrintable(message));
        badCommand_ = true;
        close();
        return false;
    }

public:
    bool badCommand_ = false;

private:
    WysController controller_;
    RichDocEditor* editor_ = nullptr;
    QJsonObject lastFind_;
    QString draftOut_, mdOut_, shotOut_, lastDraft_;

public:
    QString layoutOut;

private:
    bool tracing_ = false;
    std::optional<ResourceFolder> resources_;
    std::optional<NotesFolder> notes_;
    bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString open, draftOut, mdOut, configPath, header, shot, lang, resourcesDir, notesDir, layoutOut, aiValue;
    bool tracing = false, commands = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        bool ok = true;
        if (a == "--open") ok = value(open);
        else if (a == "--save-draft-on-quit") ok = value(draftOut);
        else if (a == "--save-markdown-on-quit") ok = value(mdOut);
        else if (a == "--config") ok = value(configPath);
        else if (a == "--header") ok = value(header);
        else if (a == "--resources") ok = value(resourcesDir);
        else if (a == "--notes") ok = value(notesDir);
        else if (a == "--layout-on-quit") ok = value(layoutOut);
        else if (a == "--screenshot-on-quit") ok = value(shot);
        else if (a == "--ai") ok = value(aiValue);
        else if (a == "--trace") tracing = true;
        else if (a == "--commands") commands = true;
        else if (a == "--lang") {
            ok = value(lang);
            if (ok && lang != "en" && lang != "zh") return fail(QStringLiteral("--lang takes en or zh"));
        }
        else return fail(QStringLiteral("unknown option %1 (see --help)").arg(a));
        if (!ok) return fail(QStringLiteral("%1 needs a value").arg(a));
    }
    if (open.isEmpty()) return fail(QStringLiteral("--open FILE is required (see --help)"));
    QFile f(open);
    if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read %1").arg(open));
    const QByteArray bytes = f.readAll();
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes || text.contains(QChar(0))) return fail(QStringLiteral("%1 is neither Markdown nor a draft").arg(open));

    RichDocEditorConfig config;
    if (text.trimmed().startsWith('{')) {
        try {
            config.initialDraftMap = std::make_shared<const json::Object>(json::parseObject(text));
        } catch (const AppError&) {
            return fail(QStringLiteral("%1 is neither Markdown nor a draft").arg(open));
        }
        config.initialDraftJson = text;
    } else {
        config.initialMarkdown = text;
    }
    if (!configPath.isEmpty()) {
        QFile cf(configPath);
        if (!cf.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read %1").arg(configPath));
        QJsonParseError err;
        const QJsonDocument d = QJsonDocument::fromJson(cf.readAll(), &err);
        if (!d.isObject()) return fail(QStringLiteral("%1 is not a JSON object").arg(configPath));
        if (const QString bad = applyConfig(config, d.object()); !bad.isEmpty())
            return fail(QStringLiteral("unknown configuration value %1").arg(bad));
    }
    if (!aiValue.isNull()) {
        try {
            AiService::instance().setChatProvider(demoAiProvider(aiValue, qEnvironmentVariable("RICH_EDITOR_DEMO_AI_KEY")));
        } catch (const AppError& e) {
            return fail(QStringLiteral("--ai: %1").arg(e.message()));
        }
        config.aiEnabled = true;
        config.ai.ghostText = true;
        config.ai.service = serviceEditorAi();
        config.formatting.aiChatConfigured = true;
        if (config.noteId.isEmpty()) config.noteId = QStringLiteral("demo");
    }
    if (!header.isEmpty()) {
        config.headerNode = NoteHeaderNode::create({.noteId = QStringLiteral("demo"), .title = header});
        config.footerNode = NoteFooterNode::create({}, QStringLiteral("demo"), {});
    }
    std::optional<ResourceFolder> resources;
    std::optional<NotesFolder> notes;
    for (const auto& [option, dir] : {std::pair{"--resources", resourcesDir}, std::pair{"--notes", notesDir}}) {
        if (dir.isEmpty()) continue;
        const QFileInfo info(dir);
        if (!info.isDir() || !info.isReadable())
            return fail(QStringLiteral("%1: %2 is not a readable folder").arg(QLatin1String(option), dir));
    }
    if (!resourcesDir.isEmpty()) resources.emplace(resourcesDir);
    if (!notesDir.isEmpty()) notes.emplace(notesDir);
    std::optional<ScopedLocalization> localization;
    localization.emplace(lang == "zh" ? QStringLiteral("zh") : QStringLiteral("en"));
    DemoWindow window(std::move(config), draftOut, mdOut, shot, tracing, std::move(resources), std::move(notes));
    window.layoutOut = layoutOut;
    std::unique_ptr<QSocketNotifier> input;
    QByteArray pending;
    if (commands) {
        input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input.get(), &QSocketNotifier::activated, &window, [&] {
            char buf[4096];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                input->setEnabled(false);  // end of input: the window stays for the user
                return;
            }
            pending.append(buf, n);
            qsizetype nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(nl);
                pending.remove(0, nl + 1);
                if (!window.runCommand(line)) return;
            }
        });
    }
    window.resize(820, 640);
    window.show();
    window.editor()->view().setFocus();
    const int rc = app.exec();
    if (window.badCommand_) return 2;
    return window.failed() ? 1 : rc;
}
