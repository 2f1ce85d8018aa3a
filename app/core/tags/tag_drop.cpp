#include "core/tags/tag_drop.h"

#include "config/s.h"
#include "core/tags/tag_graph.h"
#include "core/tags/tag_service_v2.h"
#include "utils/errors.h"

#include <QSet>

namespace skerrow {

namespace {

QString quoted(const QString& s) { return QStringLiteral("\"") + s + QStringLiteral("\""); }

bool ancestorWalk(const TagGraph& graph, const QString& dragged, const QString& id, QSet<QString>& seen) {
    if (seen.contains(id)) return false;
    seen.insert(id);
    const TagNode* n = graph.node(id);
    if (!n) return false;
    for (const QString& p : n->parents) {
        if (p == dragged) return true;
        if (ancestorWalk(graph, dragged, p, seen)) return true;
    }
    return false;
}

}  // namespace

bool tagIsAncestor(const TagGraph& graph, const QString& dragged, const QString& target) {
    QSet<QString> seen;
    return ancestorWalk(graph, dragged, target, seen);
}

bool tagRowAcceptsDrag(const TagGraph& graph, const QString& dragged, const QString& rowId, bool appendFlag) {
    if (dragged == rowId) return false;
    if (!appendFlag) return true;
    return !tagIsAncestor(graph, dragged, rowId);
}

TagDropPlan planTagDrop(const TagGraph& graph, const QString& dragged, const std::optional<QString>& target,
                        bool appendMode) {
    TagDropPlan plan;
    plan.dragged = dragged;
    plan.target = target.value_or(QString());
    const TagNode* d = graph.node(dragged);
    if (!d) return plan;
    if (!target) {
        plan.kind = TagDropKind::madeRoot;
        return plan;
    }
    const TagNode* p = graph.node(*target);
    if (appendMode && d->parents.contains(*target)) {
        plan.kind = TagDropKind::alreadyMember;
        plan.parents = d->parents;
        return plan;
    }
    if (!p || !p->isLive()) {
        plan.kind = TagDropKind::targetMissing;
        plan.parents = d->parents;
        return plan;
    }
    if (graph.wouldCreateCycle(dragged, *target).hasCycle) {
        plan.kind = TagDropKind::cycle;
        plan.parents = d->parents;
        return plan;
    }
    plan.kind = TagDropKind::added;
    plan.parents = QStringList{*target};
    if (appendMode)
        for (const QString& q : d->parents)
            if (q != *target) plan.parents << q;
    return plan;
}

QString tagDropMessage(const TagDropPlan& plan) {
    switch (plan.kind) {
    case TagDropKind::madeRoot:
        return localized(QStringLiteral("Set "), QStringLiteral("已将 ")) + quoted(plan.dragged) +
               localized(QStringLiteral(" as root tag"), QStringLiteral(" 设为顶级标签"));
    case TagDropKind::added:
        return localized(QStringLiteral("Added "), QStringLiteral("已将 ")) + quoted(plan.dragged) +
               localized(QStringLiteral(" to "), QStringLiteral(" 归属到 ")) + quoted(plan.target);
    case TagDropKind::alreadyMember:
        return quoted(plan.target) + localized(QStringLiteral(" is already a membership"), QStringLiteral(" 已是所属"));
    case TagDropKind::cycle:
        return localized(QStringLiteral("Cannot add: would create a cycle"), QStringLiteral("无法添加：会形成循环依赖"));
    case TagDropKind::targetMissing:
        return localized(QStringLiteral("Parent tag not found: "), QStringLiteral("找不到父标签：")) + plan.target;
    case TagDropKind::draggedMissing:
        break;
    }
    return {};
}

QCoro::Task<TagDropOutcome> applyTagDrop(TagServiceV2& service, QString dragged, std::optional<QString> target,
                                         bool appendMode) {
    TagDropOutcome out;
    out.plan = planTagDrop(service.graph(), dragged, target, appendMode);
    if (!out.plan.changes()) co_return out;
    const QStringList before = service.graph().node(dragged)->parents;
    service.beginBatch();
    std::optional<QString> failure;
    try {
        // The new parent first: when the graph refuses it, the old parents are all still there.
        if (out.plan.kind == TagDropKind::added && !before.contains(out.plan.target))
            co_await service.addParent(dragged, out.plan.target);
        for (const QString& p : before)
            if (!out.plan.parents.contains(p)) co_await service.removeParent(dragged, p);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    try {
        co_await service.endBatch();
    } catch (const std::exception& e) {
        if (!failure) failure = errorText(e);
    }
    if (failure) {
        out.error = *failure;
        co_return out;
    }
    out.stored = true;
    co_return out;
}

}  // namespace skerrow
