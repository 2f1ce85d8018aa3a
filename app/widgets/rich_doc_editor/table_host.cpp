#include "widgets/rich_doc_editor/table_host.h"

#include "core/editor/blocks/table_node.h"
#include "widgets/rich_doc_editor/draft_emission_timer.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/math_editing.h"

#include "core/table/table_requests.h"

namespace skerrow::rich {

namespace {

bool isTextNode(const kit::Node& n) {
    return n.kind() == kit::NodeKind::paragraph || n.kind() == kit::NodeKind::listItem || n.kind() == kit::NodeKind::task;
}

QString tableIdOf(const kit::EditRequest& request) {
    if (const auto* custom = std::get_if<std::shared_ptr<const kit::CustomEditRequest>>(&request))
        if (const auto* t = dynamic_cast<const table::TableEditRequest*>(custom->get())) return t->nodeId;
    return {};
}

}  // namespace

RichDocTableHost::RichDocTableHost(RichDocEditor& editor) : editor_(editor) {
    connect(&editor, &RichDocEditor::selectionChanged, this, &TableEditHost::selectionChanged);
}

void RichDocTableHost::mutate(const QString& tag, const kit::EditRequest& request) {
    if (!editor_.isMounted()) return;
    // A table still selected is what an undo of this edit selects again; a structural edit
    // noted it before it moved the caret out.
    if (const auto& id = tableIdOf(request); !id.isEmpty())
        if (const std::optional<kit::DocumentSelection> sel = editor_.composer().selection();
            sel && (sel->base.nodeId == id || sel->extent.nodeId == id))
            keepSelectionForUndo();
    editor_.applyTableMutation([&] { editor_.kitEditor().execute(request); }, tag);
}

namespace {
template <typename R, typename... A>
kit::EditRequest tableRequest(A&&... args) {
    return std::shared_ptr<const kit::CustomEditRequest>(std::make_shared<const R>(std::forward<A>(args)...));
}
}  // namespace

void RichDocTableHost::insertRow(const QString& id, int i) { mutate(table_tag::rowInsert, tableRequest<table::QVInsertTableRowRequest>(id, i)); }
void RichDocTableHost::removeRow(const QString& id, int i) { mutate(table_tag::rowRemove, tableRequest<table::QVRemoveTableRowRequest>(id, i)); }
void RichDocTableHost::insertColumn(const QString& id, int i) { mutate(table_tag::colInsert, tableRequest<table::QVInsertTableColumnRequest>(id, i)); }
void RichDocTableHost::removeColumn(const QString& id, int i) { mutate(table_tag::colRemove, tableRequest<table::QVRemoveTableColumnRequest>(id, i)); }
void RichDocTableHost::moveRow(const QString& id, int from, int to) {
    if (from == to) return;
    mutate(table_tag::rowMove, tableRequest<table::QVMoveTableRowRequest>(id, from, to));
}
void RichDocTableHost::moveColumn(const QString& id, int from, int to) {
    if (from == to) return;
    mutate(table_tag::colMove, tableRequest<table::QVMoveTableColumnRequest>(id, from, to));
}
void RichDocTableHost::mergeCells(const QString& id, int sr, int sc, int er, int ec) {
    mutate(table_tag::merge, tableRequest<table::QVMergeTableCellsRequest>(id, sr, sc, er, ec));
}
void RichDocTableHost::unmergeCells(const QString& id, int r, int c) { mutate(table_tag::unmerge, tableRequest<table::QVUnmergeTableCellsRequest>(id, r, c)); }
void RichDocTableHost::sortByColumn(const QString& id, int c, bool ascending, bool) {
    // The table's sort always keeps its header row.
    mutate(table_tag::sort, tableRequest<table::QVSortTableByColumnRequest>(id, c, ascending, true));
}
void RichDocTableHost::updateCellText(const QString& id, int r, int c, const QString& text) {
    mutate(table_tag::cell, tableRequest<table::QVUpdateTableCellTextRequest>(id, r, c, text));
}

void RichDocTableHost::updateCellImage(const QString& id, int r, int c, const std::optional<QString>& ref) {
    mutate(table_tag::cellImage, tableRequest<table::QVUpdateTableCellImageRequest>(id, r, c, ref.value_or(QString())));
}

void RichDocTableHost::updateCells(const QString& id, const table::CellsUpdate& update) {
    if (update.cells.empty() && update.appendRows <= 0 && update.appendCols <= 0) return;
    mutate(table_tag::cells, tableRequest<table::QVUpdateTableCellsRequest>(id, update));
}

void RichDocTableHost::updateMetadata(const QString& id, const QString& key, const QVariant& value) {
    if (!editor_.isMounted()) return;
    editor_.kitEditor().execute(tableRequest<table::QVUpdateTableMetadataRequest>(id, key, value));
    markDocumentDirty();
}

void RichDocTableHost::markDocumentDirty() {
    if (editor_.isMounted()) editor_.draftTimer().markDirty();
}

void RichDocTableHost::openCellTextChanged() {
    // As a key typed into a paragraph: the draft goes out after the pause in typing.
    if (!editor_.isMounted()) return;
    editor_.draftTimer().noteEdit();
    editor_.draftTimer().markDirty();
}

void RichDocTableHost::placeCaretAfterTable(const QString& nodeId) {
    if (!editor_.isMounted()) return;
    kit::Document& doc = editor_.document();
    const int i = doc.indexOf(nodeId);
    if (i < 0) return;
    const std::vector<kit::NodePtr> body = editor_.bodyNodes();
    const auto it = std::find_if(body.begin(), body.end(), [&](const kit::NodePtr& n) { return n->id() == nodeId; });
    QString target;
    if (it != body.end() && std::next(it) != body.end() && (*std::next(it))->kind() == kit::NodeKind::paragraph)
        target = (*std::next(it))->id();
    if (target.isEmpty()) {
        target = editor_.uniqueNodeId();
        editor_.kitEditor().execute(kit::InsertNodeAfterRequest{nodeId, kit::ParagraphNode::create(target, {})});
    }
    editor_.composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(target, 0)),
                                    kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::userInteraction);
    if (!editor_.view().hasFocus()) editor_.view().setFocus();
}

void RichDocTableHost::suspendEditorImeForOverlay() {
    if (!editor_.isMounted()) return;
    if (editor_.view().hasFocus()) editor_.view().clearFocus();
    const std::optional<kit::DocumentSelection> sel = editor_.composer().selection();
    if (!sel) return;
    const kit::NodePtr at = editor_.document().nodeById(sel->extent.nodeId);
    if (!at || isTextNode(*at)) return;
    const std::vector<kit::NodePtr> body = editor_.bodyNodes();
    auto it = std::find_if(body.begin(), body.end(), [&](const kit::NodePtr& n) { return n->id() == at->id(); });
    QString target;
    if (it != body.end())
        for (auto next = std::next(it); next != body.end(); ++next)
            if (isTextNode(**next)) {
                target = (*next)->id();
                break;
            }
    if (target.isEmpty()) {
        target = editor_.uniqueNodeId();
        const QString last = body.empty() ? at->id() : body.back()->id();
        editor_.kitEditor().execute(kit::InsertNodeAfterRequest{last, kit::ParagraphNode::create(target, {})});
    }
    editor_.composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(target, 0)),
                                    kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::userInteraction);
}

void RichDocTableHost::resumeEditorImeAfterOverlay() {
    if (editor_.isMounted()) editor_.resumeImeAfterOverlay();
}

QCoro::Task<std::optional<QString>> RichDocTableHost::askInlineFormula() {
    if (!editor_.isMounted()) co_return std::nullopt;
    QPointer<RichDocEditor> editor(&editor_);
    const std::optional<MathEditResult> result = co_await editor_.math().showMathEditDialog(QString(), false);
    if (!editor || !result || result->latex.trimmed().isEmpty()) co_return std::nullopt;
    co_return result->latex.trimmed();
}

void RichDocTableHost::keepSelectionForUndo() {
    if (editor_.isMounted()) editor_.history().keepSelectionBeforeChange(QStringLiteral("tableSelection"));
}

void RichDocTableHost::requestEditorUndo() {
    if (editor_.isMounted()) editor_.undo();  // the editor's undo ends a composition softly first
}

void RichDocTableHost::requestEditorRedo() {
    if (editor_.isMounted()) editor_.redo();
}

QCoro::Task<std::optional<QString>> RichDocTableHost::saveImageBytes(QByteArray bytes) {
    const auto save = editor_.configuration().onSaveImageBytes;
    if (!save || bytes.isEmpty()) co_return std::nullopt;
    const std::optional<QString> markdown = co_await save(std::move(bytes));
    if (!markdown) co_return std::nullopt;
    co_return imageReferenceIn(*markdown);
}

QCoro::Task<std::optional<QByteArray>> RichDocTableHost::resolveResourceBytes(QString imageRef) {
    const auto resolve = editor_.configuration().onImageResolve;
    if (!resolve) co_return std::nullopt;
    co_return co_await resolve(resolvableImageReference(imageRef));
}

QCoro::Task<void> RichDocTableHost::exportText(QString suggestedName, QString extension, QString text) {
    const auto exportText = editor_.configuration().onExportText;
    if (!exportText) co_return;
    co_await exportText(std::move(suggestedName), std::move(extension), std::move(text));
}

QString RichDocTableHost::paperColorHex() const { return editor_.configuration().paperColorHex; }

QStringList RichDocTableHost::latexFavoriteIds() const { return editor_.configuration().latexFavoriteIds; }

void RichDocTableHost::updateLatexFavorites(const QStringList& ids) {
    if (const auto update = editor_.configuration().onUpdateLatexFavorites) update(ids);
}

}  // namespace skerrow::rich
