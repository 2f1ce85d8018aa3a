#include "widgets/rich_doc_editor/link_menus.h"

#include "config/s.h"
#include "widgets/rich_doc_editor/format_calls.h"
#include "widgets/rich_doc_editor/link_dialog.h"
#include "widgets/rich_doc_editor/link_opening.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/universal_link.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QTimer>

namespace skerrow::rich {

namespace {

bool isWikiLink(const kit::Attribution& a) { return a.kind() == kit::AttributionKind::wikiLink; }
bool isWebLink(const kit::Attribution& a) { return a.kind() == kit::AttributionKind::link; }
bool isAnyLink(const kit::Attribution& a) { return isWikiLink(a) || isWebLink(a); }

QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

bool isTextBlock(const kit::Node& n) {
    return n.hasText() && (n.kind() == kit::NodeKind::paragraph || n.kind() == kit::NodeKind::listItem ||
                           n.kind() == kit::NodeKind::task);
}

}  // namespace

LinkMenus::LinkMenus(RichDocEditor& editor) : QObject(&editor), editor_(editor) {}

LinkMenus::~LinkMenus() {
    *alive_ = false;
    closeMenu();
}

std::optional<LinkSpan> LinkMenus::linkAt(const QString& nodeId, int k) const {
    const kit::NodePtr n = editor_.document().nodeById(nodeId);
    if (!n || !isTextBlock(*n)) return std::nullopt;
    const kit::AttributedText& t = *n->text();
    std::vector<int> tries{k};
    if (k > 0) tries.push_back(k - 1);
    if (k + 1 < t.length()) tries.push_back(k + 1);
    for (const int o : tries) {
        if (o < 0 || o >= t.length()) continue;
        for (const kit::AttributionPredicate& pred : {kit::AttributionPredicate(isWikiLink), kit::AttributionPredicate(isWebLink)})
            for (const kit::Span& s : t.spansWhere(pred))
                if (s.start <= o && o <= s.end)
                    return LinkSpan{isWikiLink(s.attribution) ? QStringLiteral("wiki") : QStringLiteral("web"),
                                    s.attribution.payload(), nodeId, s.start, s.end};
    }
    return std::nullopt;
}

std::optional<LinkSpan> LinkMenus::linkAtViewport(const QPointF& point) const {
    kit::DocumentEditorView& view = editor_.view();
    const auto at = view.documentLayout().positionAt(view.viewportToDocument(point));
    if (!at || !at->isText()) return std::nullopt;
    return linkAt(at->nodeId, at->offset());
}

void LinkMenus::closeMenu() {
    if (menu_) menu_->close();
    menu_ = nullptr;
}

void LinkMenus::showMenu(const LinkSpan& link, const QPoint& globalPointer) {
    closeMenu();
    const PaperColors colors = paperColors(editor_);
    auto* menu = new QMenu(&editor_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(link.wiki() ? QStringLiteral("wikiLinkMenu") : QStringLiteral("webLinkMenu"));
    menu->setAccessibleName(localizedOrEnglish(QStringLiteral("Link menu"), QStringLiteral("链接菜单")));
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                                       " padding: 4px 0; min-width: 220px; max-width: 360px; }"
                                       "QMenu::item { padding: 0 16px 0 12px; min-height: 48px; }"
                                       "QMenu::icon { padding-left: 12px; }"
                                       "QMenu::item:selected { background: %4; }")
                            .arg(colors.paper.name(), colors.ink.name(), rgba(colors.ink, 0.10), rgba(colors.ink, 0.08)));
    menu->setToolTipsVisible(true);
    auto add = [&](const QString& value, const QString& icon, const QString& en, const QString& zh, bool strong) {
        const QString label = localizedOrEnglish(en, zh);
        QAction* a = menu->addAction(QIcon::fromTheme(icon), label);
        a->setData(value);
        a->setObjectName(value);
        a->setToolTip(label);
        if (strong) {
            QFont f = a->font();
            f.setWeight(QFont::DemiBold);
            a->setFont(f);
        }
    };
    if (link.wiki()) {
        // A long title is cut with an ellipsis; the whole one stays in the tooltip.
        const QString jumpEn = QStringLiteral("Jump to: ") + link.target, jumpZh = QStringLiteral("跳转: ") + link.target;
        add(QStringLiteral("jump"), QStringLiteral("go-jump"), jumpEn, jumpZh, true);
        if (QAction* jump = menu->actions().constLast())
            jump->setText(QFontMetrics(jump->font()).elidedText(jump->text(), Qt::ElideRight, 300));
        add(QStringLiteral("change_target"), QStringLiteral("document-edit"), QStringLiteral("Edit Link"), QStringLiteral("修改链接"), false);
        add(QStringLiteral("copy"), QStringLiteral("edit-copy"), QStringLiteral("Copy Link"), QStringLiteral("复制链接"), false);
    } else {
        const bool file = link.target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
        add(QStringLiteral("launch"), file ? QStringLiteral("folder-open") : QStringLiteral("applications-internet"),
            file ? QStringLiteral("Open File") : QStringLiteral("Open Web Page"),
            file ? QStringLiteral("打开文件") : QStringLiteral("打开网页"), true);
        add(QStringLiteral("edit"), QStringLiteral("document-edit"), QStringLiteral("Edit Link"), QStringLiteral("编辑链接"), false);
        add(QStringLiteral("copy"), QStringLiteral("edit-copy"), QStringLiteral("Copy Address"), QStringLiteral("复制地址"), false);
    }
    add(QStringLiteral("remove"), QStringLiteral("edit-delete"), QStringLiteral("Remove Link"), QStringLiteral("移除链接"), false);
    // The entry acts once the menu has closed; closing without a choice does nothing.
    std::weak_ptr<bool> alive = alive_;
    QObject::connect(menu, &QMenu::triggered, this, [this, alive, link](QAction* a) {
        const QString value = a->data().toString();
        QTimer::singleShot(0, this, [this, alive, link, value] {
            if (auto live = alive.lock(); live && *live) act(value, link);
        });
    });
    menu_ = menu;
    emit traced({{"event", "linkMenu"}, {"type", link.type}, {"target", link.target}});
    menu->popup(globalPointer + QPoint(0, kMenuDrop));
}

void LinkMenus::act(const QString& value, const LinkSpan& link) {
    emit traced({{"event", "linkMenuAction"}, {"value", value}, {"target", link.target}});
    if (value == QLatin1String("launch")) {
        (void)openEditorLink(editor_, link.target);
    } else if (value == QLatin1String("jump")) {
        if (editor_.configuration().onLinkClick) editor_.configuration().onLinkClick(kit::Attribution::wikiLink(link.target));
    } else if (value == QLatin1String("copy")) {
        QGuiApplication::clipboard()->setText(link.wiki() ? QStringLiteral("[[") + link.target + QStringLiteral("]]")
                                                          : link.target);
    } else if (value == QLatin1String("remove")) {
        removeLink(link);
    } else if (value == QLatin1String("edit") || value == QLatin1String("change_target")) {
        editLink(link);
    }
}

void LinkMenus::editLink(const LinkSpan& link) {
    const kit::NodePtr n = editor_.document().nodeById(link.nodeId);
    if (!n || !n->hasText() || n->text()->isEmpty()) return;
    const kit::AttributedText& t = *n->text();
    const int b = std::clamp(link.start, 0, t.length() - 1), e = std::clamp(link.end, 0, t.length() - 1);
    if (e < b) return;
    QString shown = t.textInRange(b, e + 1);
    // A note link whose text is its title opens the dialog with an empty display text.
    if (link.wiki() && shown == link.target) shown.clear();
    const PaperColors colors = paperColors(editor_);
    std::weak_ptr<bool> alive = alive_;
    const bool wasWiki = link.wiki();
    LinkDialog::open(&editor_, shown, link.target, linkSources(editor_.configuration()), colors.paper, colors.ink,
                     [this, alive, link, wasWiki](std::optional<LinkDialogResult> r) {
                         auto live = alive.lock();
                         if (!live || !*live || !r) return;
                         const QString target = r->target.trimmed(), text = r->text.trimmed();
                         if (target.isEmpty()) return;  // an empty target leaves the link as it was
                         rewriteLink(link, text.isEmpty() ? target : text, target, r->type == QLatin1String("wiki"));
                     },
                     wasWiki ? localizedOrEnglish(QStringLiteral("Edit Link"), QStringLiteral("修改链接")) : QString());
}

void LinkMenus::rewriteLink(const LinkSpan& link, const QString& text, const QString& target, bool wiki) {
    const kit::NodePtr n = editor_.document().nodeById(link.nodeId);
    if (!n || !n->hasText()) return;
    kit::AttributedText t = *n->text();
    const int length = t.length();
    if (length == 0) return;
    const int b = std::clamp(link.start, 0, length), e = std::clamp(link.end, 0, length - 1);
    if (e < b) return;
    // The old link marks go; every other span and formula outside the link is carried.
    t.removeAttributionsWhere(isAnyLink, b, e);
    t.replace(b, e + 1, kit::AttributedText(text));
    const int c = b + int(text.size());
    if (!text.isEmpty()) t.addAttribution(wiki ? kit::Attribution::wikiLink(target) : kit::Attribution::link(target), b, c - 1);
    editor_.pushHistorySnapshot(QStringLiteral("linkRewrite"), true);
    kit::Editor& ed = editor_.kitEditor();
    ed.runAsOneChange([&] {
        ed.execute(kit::ReplaceNodeRequest{RichDocEditor::cloneTextNodeWithText(n, t)});
        ed.execute(kit::ChangeSelectionRequest{kit::DocumentSelection::collapsed(kit::DocumentPosition::text(n->id(), c))});
    });
    editor_.draftTimer().emitNow();
}

void LinkMenus::removeLink(const LinkSpan& link) {
    const kit::NodePtr n = editor_.document().nodeById(link.nodeId);
    if (!n || !n->hasText()) return;
    kit::AttributedText t = *n->text();
    const int length = t.length();
    if (length == 0) return;
    const int b = std::clamp(link.start, 0, length), e = std::clamp(link.end, 0, length - 1);
    if (e < b) return;
    t.removeAttributionsWhere(isAnyLink, b, e);
    editor_.pushHistorySnapshot(QStringLiteral("linkRemove"), true);
    kit::Editor& ed = editor_.kitEditor();
    ed.runAsOneChange([&] {
        ed.execute(kit::ReplaceNodeRequest{RichDocEditor::cloneTextNodeWithText(n, t)});
        ed.execute(kit::ChangeSelectionRequest{kit::DocumentSelection::collapsed(kit::DocumentPosition::text(n->id(), b))});
    });
    editor_.draftTimer().emitNow();
}

}  // namespace skerrow::rich
