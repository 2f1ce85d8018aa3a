#include "ui/editor_pane/pane_virtual_blocks.h"

#include "config/s.h"
#include "widgets/blocks/header_style.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

namespace skerrow {

std::optional<QString> paneEditorFontFamily(const AppSettings& settings) {
    const QString family = settings.editorFontFamily.value_or(QString());
    if (family.isEmpty() || family == localized(QStringLiteral("System Default"), QStringLiteral("系统默认"))) return std::nullopt;
    return family;
}

PaneVirtualBlocks::PaneVirtualBlocks(PaneState& state) : state_(state) {}

std::shared_ptr<const NoteHeaderNode> PaneVirtualBlocks::headerNode() const {
    const NoteEntry& note = *state_.note;
    const NoteMeta& m = note.meta;
    NoteHeaderFields f;
    f.noteId = state_.noteId().toString();
    f.title = note.title();
    f.tags = note.tags(state_.vault.tagNames());
    f.kind = m.kind;
    f.createdAtMs = std::max<qint64>(0, m.createdMs.value_or(0));
    f.pinned = m.pinned;
    // A plain Markdown file has no password of its own to set.
    if (state_.isVaultNote()) f.hasNotePassword = m.hasNp;
    f.hidden = m.hidden;
    f.backlinkCount = links ? int(links().first.size()) : 0;
    f.headerStyle = headerStyleFromId(m.headerPresetId.value_or(QString())).value_or(HeaderStyle::defaultStyle);
    f.subtitle = m.subtitle;
    f.authorLine = m.authorLine;
    f.abstractText = m.abstractText;
    f.coverImageId = m.coverImageId;
    f.titleAlignment = m.titleAlign;
    return NoteHeaderNode::create(std::move(f));
}

std::shared_ptr<const NoteFooterNode> PaneVirtualBlocks::footerNode() const {
    auto [in, out] = links ? links() : std::pair<std::vector<BacklinkEntry>, std::vector<BacklinkEntry>>{};
    return NoteFooterNode::create(std::move(in), state_.noteId().toString(), std::move(out));
}

NoteHeaderInputs PaneVirtualBlocks::headerInputs() const {
    const AppSettings s = state_.look();
    NoteHeaderInputs in = headerActions;
    in.paperColorHex = s.editorPaperColorHex;
    in.fontColorHex = s.editorFontColorHex;
    in.fontFamily = paneEditorFontFamily(s);
    in.fontSize = s.editorFontSize;
    const HeaderStyle style =
        headerStyleFromId(state_.note->meta.headerPresetId.value_or(QString())).value_or(HeaderStyle::defaultStyle);
    // A fixed sheet has its own top margin; the continuous page leaves room by density and width.
    in.topMargin = fixedPage && fixedPage()
                       ? 0
                       : rich::calculateHeaderTopMargin(rich::headerDensityFromId(s.headerDensity), style, windowWidth ? windowWidth() : 1000);
    in.titleEditable = state_.host && state_.host->renamesTitles();
    in.metaPinned = s.headerMetaPinned;
    return in;
}

NoteFooterInputs PaneVirtualBlocks::footerInputs() const {
    const AppSettings s = state_.look();
    NoteFooterInputs in = footerActions;
    in.paperColorHex = s.editorPaperColorHex;
    in.fontColorHex = s.editorFontColorHex;
    return in;
}

void PaneVirtualBlocks::fill(rich::RichDocEditorConfig& config, bool modern) {
    header_.reset();
    footer_.reset();
    config.virtualBlockBuilders.clear();
    config.headerNode.reset();
    config.footerNode.reset();
    if (!modern) return;
    header_ = std::make_shared<NoteHeaderComponentBuilder>(headerInputs());
    footer_ = std::make_shared<NoteFooterComponentBuilder>(footerInputs());
    config.virtualBlockBuilders = {header_, footer_};
    config.headerNode = headerNode();
    config.footerNode = footerNode();
    std::weak_ptr<NoteHeaderComponentBuilder> header = header_;
    config.onFocusTitle = [header] {
        if (auto h = header.lock()) h->focusTitleAtEnd();
    };
}

void PaneVirtualBlocks::refresh(rich::RichDocEditor& editor) {
    if (!header_ || !editor.configuration().headerNode) return;
    header_->setInputs(headerInputs());
    footer_->setInputs(footerInputs());
    editor.setVirtualNodes(headerNode(), footerNode());
    // The header's height follows its inputs too (the top margin changes with the width).
    editor.view().refreshBlock(kNoteHeaderNodeId);
}

void PaneVirtualBlocks::followWidth(rich::RichDocEditor& editor) {
    if (!header_ || !editor.configuration().headerNode) return;
    NoteHeaderInputs next = headerInputs();
    if (next.topMargin == header_->inputs().topMargin) return;
    header_->setInputs(std::move(next));
    editor.view().refreshBlock(kNoteHeaderNodeId);
}

}  // namespace skerrow
