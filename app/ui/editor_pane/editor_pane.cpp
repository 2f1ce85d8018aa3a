#include "ui/editor_pane/editor_pane.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/ai/agent_api/block_json_utils.h"
#include "models/note_model.h"
#include "models/primary_note_document.h"
#include "services/file_service.h"
#include "services/note_service.h"
#include "services/note_tag_rewriter.h"
#include "services/vault_session.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("EditorPane");
const QChar kEmptyParagraph(0x200B);

QString shownText(const QString& stored) { return stored == QString(kEmptyParagraph) ? QString() : stored; }
QString storedText(const QString& shown) { return shown.isEmpty() ? QString(kEmptyParagraph) : shown; }

const json::Object* blockOf(const json::Object& docMap, const json::Value& id) {
    const json::Object* blocks = json::optObject(docMap, "blocks");
    if (!blocks || !id.is_string()) return nullptr;
    auto it = blocks->find(id.get_string());
    return it != blocks->end() && it->value().is_object() ? &it->value().get_object() : nullptr;
}

std::optional<QString> lineOf(const json::Object& block) {
    const json::Object* content = json::optObject(block, "content");
    if (!content) return std::nullopt;
    auto text = content->find("text");
    if (text == content->end() || !text->value().is_string()) return std::nullopt;
    const QString value = json::toQString(text->value().get_string());
    if (value.contains(QLatin1Char('\n'))) return std::nullopt;
    return shownText(value);
}

// Flushes the note and waits for every write of it that started before, completing done.
QCoro::Task<void> flushNote(QString noteId, Completion<bool> done) {
    NoteService& notes = NoteService::instance();
    try {
        co_await notes.flushPrimaryJson(noteId);
        // A write the debounce started earlier holds the note's queue until it is on disk.
        AsyncMutex::Guard settled = co_await notes.writeQueue(noteId).lock();
        done.complete(!notes.hasPendingPrimaryJson(noteId));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("flushing %1 failed: %2").arg(noteId, errorText(e)));
        done.complete(false);
    }
}

}  // namespace

EditorPane::EditorPane(std::shared_ptr<NoteEntry> note, Inputs inputs, QWidget* parent)
    : QWidget(parent), note_(std::move(note)), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("editorPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("editorPaneTitle"));
    title_->setWordWrap(true);
    title_->setProperty("role", QStringLiteral("title"));  // the theme's title style
    title_->setContentsMargins(20, 16, 4, 4);
    banner_ = new QLabel(this);
    banner_->setObjectName(QStringLiteral("editorPaneBanner"));
    banner_->setWordWrap(true);
    banner_->setContentsMargins(16, 8, 16, 8);
    banner_->hide();
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("editorPaneText"));
    edit_->setAccessibleName(localized(QStringLiteral("Note text"), QStringLiteral("笔记正文")));
    edit_->setFrameShape(QFrame::NoFrame);
    edit_->setReadOnly(true);  // until loaded
    layout->addWidget(title_);
    layout->addWidget(banner_);
    layout->addWidget(edit_, 1);
    connect(edit_, &QPlainTextEdit::textChanged, this, &EditorPane::onTextChanged);
}

EditorPane::~EditorPane() { *alive_ = false; }

bool EditorPane::isVaultNote() const {
    return note_->file.endsWith(QLatin1String(".md.enc")) || note_->file.endsWith(QLatin1String(".json.enc"));
}

bool EditorPane::isReadOnly() const { return readOnly_; }

QString EditorPane::text() const { return edit_->toPlainText(); }

void EditorPane::setFocusMode(bool on) {
    const int margin = on ? 96 : 24;
    layout()->setContentsMargins(margin, on ? 32 : 8, margin, 8);
}

void EditorPane::showTitle() {
    title_->setText(note_->title().isEmpty() ? localized(QStringLiteral("Untitled Note"), QStringLiteral("未命名笔记"))
                                             : note_->title());
}

void EditorPane::showReadOnly(const QString& reason) {
    readOnly_ = true;
    edit_->setReadOnly(true);
    banner_->setText(reason);
    banner_->show();
}

std::optional<QStringList> EditorPane::linesOf(const json::Object& docMap) {
    const json::Array* root = json::optArray(docMap, "root");
    if (!root) return QStringList{};
    QStringList lines;
    for (const json::Value& id : *root) {
        const json::Object* block = blockOf(docMap, id);
        if (!block) return std::nullopt;
        std::optional<QString> line = lineOf(*block);
        if (!line) return std::nullopt;
        lines << *line;
    }
    return lines;
}

json::Object EditorPane::documentFor(const QStringList& lines, const json::Object& previous) {
    // The previous blocks and their lines, in order.
    std::vector<std::pair<QString, json::Object>> old;
    if (const json::Array* root = json::optArray(previous, "root")) {
        for (const json::Value& id : *root)
            if (const json::Object* block = blockOf(previous, id))
                if (std::optional<QString> line = lineOf(*block)) old.emplace_back(*line, *block);
    }
    const qsizetype n = lines.size();
    const qsizetype m = qsizetype(old.size());
    qsizetype prefix = 0;
    while (prefix < n && prefix < m && lines[prefix] == old[size_t(prefix)].first) ++prefix;
    qsizetype suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && lines[n - 1 - suffix] == old[size_t(m - 1 - suffix)].first)
        ++suffix;

    json::Array root;
    json::Object blocks;
    auto put = [&](json::Object block) {
        const json::Value id = block.at("id");
        root.push_back(id);
        blocks[id.get_string()] = std::move(block);
    };
    for (qsizetype i = 0; i < prefix; ++i) put(old[size_t(i)].second);
    // The edited middle: old blocks are reused in order with their new text, extra lines
    // become paragraphs, and old blocks left over are removed.
    const qsizetype oldMiddle = m - prefix - suffix;
    for (qsizetype i = prefix; i < n - suffix; ++i) {
        const QString text = storedText(lines[i]);
        if (i - prefix < oldMiddle) {
            json::Object block = old[size_t(i)].second;
            json::Object content = json::optObject(block, "content") ? block.at("content").as_object() : json::Object();
            content["text"] = json::str(text);
            content["spans"] = json::Array();  // offsets of the old text no longer fit
            block["content"] = std::move(content);
            put(std::move(block));
        } else {
            put(BlockJsonUtils::createParagraph(text));
        }
    }
    for (qsizetype i = m - suffix; i < m; ++i) put(old[size_t(i)].second);

    json::Object out;
    for (const auto& member : previous)
        if (member.key() != "root" && member.key() != "blocks") out[member.key()] = member.value();
    out["root"] = std::move(root);
    out["blocks"] = std::move(blocks);
    return out;
}

QCoro::Task<void> EditorPane::load() {
    std::weak_ptr<bool> alive = alive_;
    QStringList lines;
    std::optional<QString> readOnlyReason;
    if (isVaultNote()) {
        NoteService& notes = NoteService::instance();
        const QString noteId = note_->id();
        const bool exists = notes.primaryJsonExists(noteId);
        const std::optional<json::Object> doc =
            co_await notes.tryReadPrimaryJson(noteId, FileService::instance().getCachedNpPassword(noteId));
        if (alive.expired()) co_return;
        if (doc) {
            try {
                NoteMeta meta = noteMetaFromPrimaryDocument(*doc);
                // The main window's answer knows of a note password that an older document may not state.
                meta.hasNp = meta.hasNp || note_->meta.hasNp;
                if (VaultSession* session = VaultSession::current())
                    adoptIndexTags(meta, session->store().findRecord(noteId));
                note_->meta = std::move(meta);
                docMap_ = json::optObject(*doc, "doc") ? doc->at("doc").as_object() : json::Object();
                if (std::optional<QStringList> found = linesOf(docMap_))
                    lines = *found;
                else
                    readOnlyReason = localized(
                        QStringLiteral("This note holds content that only the full editor can change; it is shown read-only here."),
                        QStringLiteral("此笔记包含只有完整编辑器才能修改的内容，此处以只读方式显示。"));
                if (readOnlyReason) {
                    // Show what can be shown, one line per block.
                    if (const json::Array* root = json::optArray(docMap_, "root"))
                        for (const json::Value& id : *root)
                            if (const json::Object* block = blockOf(docMap_, id)) lines << lineOf(*block).value_or(QStringLiteral("…"));
                }
            } catch (const AppError& e) {
                readOnlyReason = userMessage(e);
            }
        } else if (exists) {
            readOnlyReason = localized(QStringLiteral("The note could not be read; nothing will be changed."),
                                       QStringLiteral("无法读取此笔记，不会做任何修改。"));
        } else {
            lines = note_->text.split(QLatin1Char('\n'));  // an older note without a document yet
        }
    } else {
        lines = note_->text.split(QLatin1Char('\n'));
    }
    showTitle();
    applying_ = true;
    edit_->setPlainText(lines.join(QLatin1Char('\n')));
    applying_ = false;
    loaded_ = true;
    if (readOnlyReason) {
        showReadOnly(*readOnlyReason);
    } else {
        edit_->setReadOnly(false);
    }
}

void EditorPane::onTextChanged() {
    if (applying_ || !loaded_ || readOnly_) return;
    dirty_ = true;
    recordSave();
    if (inputs_.onChanged) inputs_.onChanged();
    emit changed();
}

void EditorPane::recordSave() {
    const QStringList lines = text().split(QLatin1Char('\n'));
    if (isVaultNote()) {
        docMap_ = documentFor(lines, docMap_);
        NoteService::instance().savePrimaryJsonDebounced(docMap_, note_, note_->id());
    } else {
        note_->text = lines.join(QLatin1Char('\n'));
        if (inputs_.onMarkdownSave) inputs_.onMarkdownSave(NoteService::serialize(note_->meta, note_->text));
    }
}

QCoro::Task<void> EditorPane::restoreContent(json::Object content) {
    if (!loaded_ || readOnly_ || !isVaultNote())
        throw StateError(localized(QStringLiteral("This note cannot be restored here."), QStringLiteral("此笔记无法在这里恢复。")));
    const std::optional<QStringList> lines = linesOf(content);
    if (!lines)
        throw FormatError(localized(QStringLiteral("This version holds content the plain editor cannot show."),
                                    QStringLiteral("此版本包含纯文本编辑器无法显示的内容。")));
    applying_ = true;
    edit_->setPlainText(lines->join(QLatin1Char('\n')));
    applying_ = false;
    docMap_ = std::move(content);
    dirty_ = true;
    NoteService::instance().savePrimaryJsonDebounced(docMap_, note_, note_->id());
    if (inputs_.onChanged) inputs_.onChanged();
    emit changed();
    const bool written = co_await flushAndWait(kRestoreLimitMs);
    if (!written)
        throw IoError(localized(QStringLiteral("The restored version could not be saved yet; it will be tried again."),
                                QStringLiteral("恢复的版本暂未保存，将自动重试。")));
}

void EditorPane::setTitle(const QString& title) {
    note_->setTitle(title);
    showTitle();
    // The next write carries the new title rather than the one the pane opened with.
    if (loaded_ && !readOnly_) recordSave();
}

void EditorPane::flushSaveChain() {
    if (!loaded_ || readOnly_ || !isVaultNote()) return;
    Completion<bool> done;
    flushNote(note_->id(), done);
}

QCoro::Task<bool> EditorPane::flushAndWait(qint64 timeoutMs) {
    if (!loaded_ || readOnly_ || !isVaultNote()) co_return true;
    Completion<bool> done;
    Timer limit;
    limit.start(timeoutMs, [done]() mutable { done.complete(false); });
    flushNote(note_->id(), done);
    const bool written = co_await done;
    co_return written;
}

}  // namespace skerrow
