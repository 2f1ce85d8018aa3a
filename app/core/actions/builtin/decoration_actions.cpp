#include "core/actions/builtin/decoration_actions.h"

#include "config/s.h"
#include "core/actions/builtin/action_builder.h"
#include "core/actions/builtin/action_support.h"
#include "core/sticker/sticker_pack_registry.h"

#include <QRegularExpression>
#include <QUuid>
#include <array>
#include <cmath>
#include <exception>

namespace skerrow {

namespace decoration_actions {

namespace {

const QRegularExpression& safeId() {
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9._\\-]+$"));
    return pattern;
}

constexpr std::array<AnchorRelation, 4> kRelations{AnchorRelation::before, AnchorRelation::after,
                                                   AnchorRelation::overlay, AnchorRelation::free};
constexpr std::array<DecorationKind, 4> kKinds{DecorationKind::sticker, DecorationKind::tape, DecorationKind::stamp,
                                               DecorationKind::stickyNote};
constexpr double kOffsetLimit = 1000000.0;
constexpr qsizetype kExtrasLimit = 4096;

bool absent(const json::Value* v) { return !v || v->is_null(); }

// A number as a double; anything else is not one.
double numberOrNan(const json::Value* v) { return v && v->is_number() ? v->to_number<double>() : std::nan(""); }

}  // namespace

std::pair<std::optional<DecorationAnchor>, QString> parseAnchor(const json::Value* value) {
    if (!value || !value->is_object()) return {std::nullopt, QStringLiteral("anchor must be an object.")};
    const json::Object& o = value->as_object();
    const QString rel = json::optString(o, "rel").value_or(QString());
    std::optional<AnchorRelation> relation;
    for (AnchorRelation r : kRelations)
        if (anchorRelationName(r) == rel) relation = r;
    if (!relation) return {std::nullopt, QStringLiteral("anchor.rel must be one of: before, after, overlay, free.")};
    const json::Value* block = o.if_contains("blockId");
    if (absent(block)) block = o.if_contains("block_id");
    std::optional<QString> blockId;
    if (!absent(block)) {
        if (!block->is_string()) return {std::nullopt, QStringLiteral("anchor.blockId must be a string.")};
        blockId = json::toQString(block->as_string());
        if (blockId->isEmpty() || blockId->size() > 200)
            return {std::nullopt, QStringLiteral("anchor.blockId length must be in (0, 200].")};
        if (!safeId().match(*blockId).hasMatch())
            return {std::nullopt, QStringLiteral("anchor.blockId contains illegal characters.")};
    }
    if (*relation == AnchorRelation::free && blockId)
        return {std::nullopt, QStringLiteral("anchor.rel=\"free\" must not have a blockId.")};
    if (*relation != AnchorRelation::free && !blockId)
        return {std::nullopt, QStringLiteral("anchor.rel=\"%1\" requires a blockId.").arg(rel)};
    DecorationAnchor anchor;
    anchor.blockId = blockId;
    anchor.rel = *relation;
    const auto offset = [&o](std::string_view key) {
        const json::Value* v = o.if_contains(key);
        return v && v->is_number() ? v->to_number<double>() : 0.0;
    };
    anchor.dx = offset("dx");
    anchor.dy = offset("dy");
    const auto bad = [](double v) { return !std::isfinite(v) || std::abs(v) > kOffsetLimit; };
    if (bad(anchor.dx)) return {std::nullopt, QStringLiteral("anchor.dx must be a finite number within ±1000000.0.")};
    if (bad(anchor.dy)) return {std::nullopt, QStringLiteral("anchor.dy must be a finite number within ±1000000.0.")};
    return {anchor, QString()};
}

std::pair<std::optional<DecorationTransform>, QString> parseTransform(const json::Value* value) {
    if (absent(value)) return {std::nullopt, QString()};
    if (!value->is_object()) return {std::nullopt, QStringLiteral("transform must be an object.")};
    const json::Object& o = value->as_object();
    const json::Value* scale = o.if_contains("scale");
    const json::Value* rotation = o.if_contains("rotation");
    const json::Value* opacity = o.if_contains("opacity");
    const json::Value* z = o.if_contains("zIndex");
    if (absent(z)) z = o.if_contains("z_index");
    const auto check = [](const json::Value* v, const char* message) -> QString {
        return !absent(v) && !std::isfinite(numberOrNan(v)) ? QString::fromUtf8(message) : QString();
    };
    for (const QString& error : {check(scale, "transform.scale must be a finite number."),
                                 check(rotation, "transform.rotation must be a finite number."),
                                 check(opacity, "transform.opacity must be a finite number.")})
        if (!error.isEmpty()) return {std::nullopt, error};
    qint64 zIndex = 0;
    if (!absent(z)) {
        if (!z->is_number() || !std::isfinite(z->to_number<double>()))
            return {std::nullopt, QStringLiteral("transform.zIndex must be an integer.")};
        zIndex = z->is_double() ? qint64(std::trunc(z->as_double())) : z->to_number<qint64>();
    }
    const auto or1 = [](const json::Value* v, double fallback) { return absent(v) ? fallback : numberOrNan(v); };
    return {DecorationTransform(or1(scale, 1.0), or1(rotation, 0.0), zIndex, or1(opacity, 1.0)), QString()};
}

std::pair<std::optional<json::Object>, QString> validateExtras(const json::Value* value) {
    if (absent(value)) return {std::nullopt, QString()};
    if (!value->is_object()) return {std::nullopt, QStringLiteral("extras must be an object.")};
    const json::Object& o = value->as_object();
    for (const auto& entry : o) {
        const QString key = json::toQString(entry.key());
        if (key.isEmpty() || key.size() > 64) return {std::nullopt, QStringLiteral("extras key length must be in (0, 64].")};
        if (!safeId().match(key).hasMatch())
            return {std::nullopt, QStringLiteral("extras key \"%1\" contains illegal characters.").arg(key)};
    }
    const qsizetype size = json::write(*value).size();
    if (size > kExtrasLimit)
        return {std::nullopt,
                QStringLiteral("extras serialized size (%1 bytes) exceeds max (%2).").arg(size).arg(kExtrasLimit)};
    return {o, QString()};
}

QString validateKind(const QString& kind) {
    for (DecorationKind k : kKinds)
        if (decorationKindName(k) == kind) return QString();
    return localizedOrEnglish(QStringLiteral("Invalid kind \"%1\". Must be one of: sticker, tape, stamp, sticky_note."),
                              QStringLiteral("无效的装饰类型“%1”。"))
        .arg(kind);
}

QString validateResourceId(const QString& resourceId) {
    if (resourceId.isEmpty()) return QStringLiteral("resourceId must be non-empty.");
    if (resourceId.size() > 200) return QStringLiteral("resourceId exceeds max length (200).");
    if (!safeId().match(resourceId).hasMatch())
        return QStringLiteral("resourceId contains illegal characters (allowed: a-z A-Z 0-9 . _ -).");
    return QString();
}

std::optional<json::Object> mergeStickerDefaults(const QString& resourceId, const std::optional<json::Object>& extras) {
    json::Object out;
    if (const std::optional<StickerSpec> spec = StickerPackRegistry::findSpecByResourceId(resourceId)) {
        if (spec->params)
            for (const auto& entry : *spec->params) out[entry.key()] = entry.value();
        if (spec->packId) out["pack_id"] = json::str(*spec->packId);
    }
    if (resourceId.startsWith(QLatin1String("sticky-note-"))) {
        const QString colour = resourceId == QLatin1String("sticky-note-pink")    ? QStringLiteral("#F8BBD0")
                               : resourceId == QLatin1String("sticky-note-green") ? QStringLiteral("#C5E1A5")
                               : resourceId == QLatin1String("sticky-note-blue")  ? QStringLiteral("#90CAF9")
                                                                                  : QStringLiteral("#FFEB3B");
        out["bg_color"] = json::str(colour);
        out["text_color"] = "#212121";
        out["text"] = "";
    }
    if (extras)
        for (const auto& entry : *extras) out[entry.key()] = entry.value();
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace decoration_actions

namespace {

using namespace decoration_actions;

const QString kNoNote = QStringLiteral("noteId is required (and no current note in context).");

std::optional<QString> resolveNoteId(const json::Object& params, const WorkspaceContext& context) {
    if (const std::optional<QString> given = json::optString(params, "noteId"); given && !given->trimmed().isEmpty())
        return given->trimmed();
    if (context.currentNoteId && !context.currentNoteId->trimmed().isEmpty()) return context.currentNoteId->trimmed();
    return std::nullopt;
}

std::optional<Decoration> readable(const json::Value& element) {
    if (!element.is_object()) return std::nullopt;
    try {
        return Decoration::fromJson(element.as_object());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The place of the first readable decoration with that id, or -1.
qsizetype placeOf(const json::Array& list, const QString& id) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (const std::optional<Decoration> d = readable(list[i]); d && d->id == id) return qsizetype(i);
    return -1;
}

// The readable decorations in their JSON form, as the open editor takes them.
json::Array readableList(const json::Array& list) {
    json::Array out;
    for (const json::Value& v : list)
        if (const std::optional<Decoration> d = readable(v)) out.push_back(d->toJson());
    return out;
}

struct Edited {
    std::optional<json::Array> written;  // nothing: the note has no primary document
    bool changed = false;
};

// The stored list changed in place; whether it changed.
using DecorationChange = std::function<bool(json::Array& decorations)>;

// The change applied to the stored list: nothing when it changed nothing, else the list with the
// library stickers' vault copies.
QCoro::Task<std::optional<json::Array>> changedWithCopies(json::Array list, DecorationChange change,
                                                          std::shared_ptr<const ActionServices> services, bool* changed) {
    *changed = change(list);
    if (!*changed) co_return std::nullopt;
    if (!services || !services->withStickerCopies) co_return list;
    QCoro::Task<json::Array> copying = services->withStickerCopies(std::move(list));
    json::Array copied = co_await std::move(copying);
    co_return copied;
}

// One read, edit and write through the vault; the open editor of the note takes the list written.
QCoro::Task<Edited> editDecorations(const WorkspaceContext& context, QString noteId, DecorationChange edit) {
    AiVault& vault = vaultOf(context);
    Edited out;
    bool changed = false;
    AiVault::DecorationEdit noting = [&changed, edit, services = context.services](json::Array list) {
        return changedWithCopies(std::move(list), edit, services, &changed);
    };
    out.written = co_await writing(context, vault.editNoteDecorations(noteId, noting));
    out.changed = changed && out.written;
    if (out.changed && context.callbacks.applyDecorations) context.callbacks.applyDecorations(noteId, readableList(*out.written));
    co_return out;
}

json::Value elementAt(const json::Array& list, qsizetype at) {
    return at >= 0 && at < qsizetype(list.size()) ? list[std::size_t(at)] : json::Value(nullptr);
}

// What an undo needs: the decoration's stored element before and after the call, and its place.
UndoPayload undoOf(const QString& action, const QString& noteId, const QString& decorationId, qsizetype at,
                   json::Value before, const Edited& edited, WorkspaceContext context) {
    const qsizetype now = edited.written ? placeOf(*edited.written, decorationId) : -1;
    json::Object data{{"noteId", json::str(noteId)},
                      {"decorationId", json::str(decorationId)},
                      {"index", std::int64_t(at)},
                      {"before", std::move(before)},
                      {"after", edited.written ? elementAt(*edited.written, now) : json::Value(nullptr)}};
    json::Object params{{"noteId", json::str(noteId)}, {"decorationId", json::str(decorationId)}};
    return UndoPayload{action, std::move(params), std::move(data), std::move(context)};
}

ActionResult done(json::Object data, const QString& message, std::optional<UndoPayload> undo = std::nullopt) {
    return ActionResult{true, ActionResultType::simple, std::move(data), message, std::move(undo)};
}

ActionResult notFound(const QString& noteId) { return ActionResult::failure(localizedOrEnglish(QStringLiteral("Note not found: "), QStringLiteral("未找到笔记：")) + noteId); }

QCoro::Task<ActionResult> listDecorations(json::Object params, WorkspaceContext context) {
    const std::optional<QString> noteId = resolveNoteId(params, context);
    if (!noteId) co_return ActionResult::failure(kNoNote);
    DecorationChange readOnly = [](json::Array&) { return false; };
    const Edited read = co_await editDecorations(context, *noteId, std::move(readOnly));
    if (!read.written) co_return notFound(*noteId);
    json::Array list = readableList(*read.written);
    const auto count = std::int64_t(list.size());
    co_return done(json::Object{{"noteId", json::str(*noteId)}, {"count", count}, {"decorations", std::move(list)}},
                   localizedOrEnglish(QStringLiteral("Listed %1 decoration(s)."), QStringLiteral("已列出 %1 个装饰。")).arg(count));
}

QCoro::Task<ActionResult> addDecoration(json::Object params, WorkspaceContext context) {
    const std::optional<QString> noteId = resolveNoteId(params, context);
    if (!noteId) co_return ActionResult::failure(kNoNote);
    const std::optional<QString> kind = json::optString(params, "kind");
    if (!kind) co_return ActionResult::failure(QStringLiteral("kind is required (string)."));
    if (QString e = validateKind(*kind); !e.isEmpty()) co_return ActionResult::failure(e);
    const std::optional<QString> resourceId = json::optString(params, "resourceId");
    if (!resourceId) co_return ActionResult::failure(QStringLiteral("resourceId is required (string)."));
    if (QString e = validateResourceId(*resourceId); !e.isEmpty()) co_return ActionResult::failure(e);
    const auto [anchor, anchorError] = parseAnchor(params.if_contains("anchor"));
    if (!anchor) co_return ActionResult::failure(anchorError);
    const auto [transform, transformError] = parseTransform(params.if_contains("transform"));
    if (!transformError.isEmpty()) co_return ActionResult::failure(transformError);
    const auto [extras, extrasError] = validateExtras(params.if_contains("extras"));
    if (!extrasError.isEmpty()) co_return ActionResult::failure(extrasError);

    Decoration d;
    d.id = QStringLiteral("deco-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (DecorationKind k : {DecorationKind::sticker, DecorationKind::tape, DecorationKind::stamp, DecorationKind::stickyNote})
        if (decorationKindName(k) == *kind) d.kind = k;
    d.resourceId = *resourceId;
    d.anchor = *anchor;
    d.transform = transform.value_or(DecorationTransform());
    d.extras = mergeStickerDefaults(*resourceId, extras);
    const json::Object element = d.toJson();
    qsizetype at = -1;
    DecorationChange append = [&element, &at](json::Array& list) {
        at = qsizetype(list.size());
        list.push_back(element);
        return true;
    };
    const Edited edited = co_await editDecorations(context, *noteId, std::move(append));
    if (!edited.written) co_return notFound(*noteId);
    UndoPayload undo = undoOf(QStringLiteral("decoration.add"), *noteId, d.id, at, nullptr, edited, context);
    co_return done(json::Object{{"noteId", json::str(*noteId)}, {"decorationId", json::str(d.id)}},
                   localizedOrEnglish(QStringLiteral("Decoration added."), QStringLiteral("已添加装饰。")), std::move(undo));
}

// remove, update and move: one decoration, the first of its id, changed by change (nothing: it
// goes). The message names what was applied.
using Change = std::function<std::optional<Decoration>(const Decoration&)>;

QCoro::Task<ActionResult> changeOne(const QString& action, const QString& noteId, const QString& decorationId,
                                    Change change, WorkspaceContext context, json::Object data, QString message) {
    qsizetype at = -1;
    json::Value before = nullptr;
    DecorationChange edit = [&](json::Array& list) {
        at = placeOf(list, decorationId);
        if (at < 0) return false;
        before = list[std::size_t(at)];
        const std::optional<Decoration> next = change(*readable(before));
        if (!next) {
            list.erase(list.begin() + at);
            return true;
        }
        json::Value element = next->toJson();
        if (element == before) return false;
        list[std::size_t(at)] = std::move(element);
        return true;
    };
    const Edited edited = co_await editDecorations(context, noteId, std::move(edit));
    if (!edited.written) co_return notFound(noteId);
    if (at < 0) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Decoration not found: "), QStringLiteral("未找到装饰：")) + decorationId);
    std::optional<UndoPayload> undo;
    // A call that changed nothing leaves nothing to undo.
    if (edited.changed) undo = undoOf(action, noteId, decorationId, at, std::move(before), edited, context);
    data["noteId"] = json::str(noteId);
    data["decorationId"] = json::str(decorationId);
    co_return done(std::move(data), message, std::move(undo));
}

// The note and decoration ids every change of one decoration starts with.
std::optional<ActionResult> idsMissing(const json::Object& params, const WorkspaceContext& context, QString& noteId,
                                       QString& decorationId) {
    const std::optional<QString> note = resolveNoteId(params, context);
    if (!note) return ActionResult::failure(kNoNote);
    noteId = *note;
    decorationId = json::optString(params, "decorationId").value_or(QString());
    if (decorationId.isEmpty()) return ActionResult::failure(QStringLiteral("decorationId is required."));
    return std::nullopt;
}

QCoro::Task<ActionResult> removeDecoration(json::Object params, WorkspaceContext context) {
    QString noteId, decorationId;
    if (std::optional<ActionResult> missing = idsMissing(params, context, noteId, decorationId)) co_return *missing;
    Change gone = [](const Decoration&) { return std::optional<Decoration>(); };
    ActionResult r = co_await changeOne(QStringLiteral("decoration.remove"), noteId, decorationId, std::move(gone),
                                        context, {}, localizedOrEnglish(QStringLiteral("Decoration removed."), QStringLiteral("已移除装饰。")));
    co_return r;
}

QCoro::Task<ActionResult> moveDecoration(json::Object params, WorkspaceContext context) {
    QString noteId, decorationId;
    if (std::optional<ActionResult> missing = idsMissing(params, context, noteId, decorationId)) co_return *missing;
    const auto [anchor, error] = parseAnchor(params.if_contains("newAnchor"));
    if (!anchor) co_return ActionResult::failure(error);
    const DecorationAnchor to = *anchor;
    Change change = [to](const Decoration& d) {
        Decoration next = d;
        next.anchor = to;
        return std::optional<Decoration>(next);
    };
    ActionResult r = co_await changeOne(QStringLiteral("decoration.move"), noteId, decorationId, std::move(change),
                                        context, {}, localizedOrEnglish(QStringLiteral("Decoration moved."), QStringLiteral("已移动装饰。")));
    co_return r;
}

// What an update's patch asks for, or the message of its first fault.
struct Patch {
    std::optional<DecorationAnchor> anchor;
    std::optional<DecorationTransform> transform;
    bool clear = false;
    std::optional<json::Object> extras;
    QStringList applied;
    QString error;
};

Patch readPatch(const json::Object& params) {
    Patch p;
    const json::Object* patch = json::optObject(params, "patch");
    if (!patch) {
        p.error = QStringLiteral("patch is required (object).");
        return p;
    }
    static const QStringList allowed{QStringLiteral("anchor"), QStringLiteral("transform"), QStringLiteral("extras"),
                                     QStringLiteral("clearExtras")};
    for (const auto& entry : *patch) {
        const QString key = json::toQString(entry.key());
        if (!allowed.contains(key)) {
            p.error = QStringLiteral("patch key \"%1\" is not allowed. id/kind/resourceId are immutable. Allowed: "
                                     "anchor, transform, extras, clearExtras.")
                          .arg(key);
            return p;
        }
    }
    if (patch->contains("anchor")) {
        std::tie(p.anchor, p.error) = parseAnchor(patch->if_contains("anchor"));
        if (!p.anchor) return p;
    }
    std::tie(p.transform, p.error) = parseTransform(patch->if_contains("transform"));
    if (!p.error.isEmpty()) return p;
    p.clear = json::isTrue(*patch, "clearExtras");
    if (!p.clear) {
        std::tie(p.extras, p.error) = validateExtras(patch->if_contains("extras"));
        if (!p.error.isEmpty()) return p;
    }
    if (p.anchor) p.applied << QStringLiteral("anchor");
    if (p.transform) p.applied << QStringLiteral("transform");
    if (p.clear)
        p.applied << QStringLiteral("extras (cleared)");
    else if (p.extras)
        p.applied << QStringLiteral("extras");
    return p;
}

QCoro::Task<ActionResult> updateDecoration(json::Object params, WorkspaceContext context) {
    QString noteId, decorationId;
    if (std::optional<ActionResult> missing = idsMissing(params, context, noteId, decorationId)) co_return *missing;
    const Patch patch = readPatch(params);
    if (!patch.error.isEmpty()) co_return ActionResult::failure(patch.error);
    Change change = [patch](const Decoration& d) {
        Decoration next = d;
        if (patch.anchor) next.anchor = *patch.anchor;
        if (patch.transform) next.transform = *patch.transform;
        if (patch.clear)
            next.extras.reset();
        else if (patch.extras)
            next.extras = patch.extras;
        return std::optional<Decoration>(next);
    };
    const QString message = localizedOrEnglish(QStringLiteral("Decoration updated (%1)."), QStringLiteral("已更新装饰（%1）。")).arg(patch.applied.join(QStringLiteral(", ")));
    json::Object data;
    data["appliedKeys"] = json::strArray(patch.applied);
    ActionResult r = co_await changeOne(QStringLiteral("decoration.update"), noteId, decorationId, std::move(change),
                                        context, std::move(data), message);
    co_return r;
}

// Only the call's own decoration goes back: an add takes it out again, a remove puts the same
// element back at its former place, an update or move puts back the former element while the
// decoration still holds what the call wrote (a user's change since stays).
QCoro::Task<void> undoDecoration(UndoPayload payload) {
    const json::Object data = payload.undoData;
    const QString noteId = json::stringOr(data, "noteId", QString());
    const QString decorationId = json::stringOr(data, "decorationId", QString());
    if (noteId.isEmpty() || decorationId.isEmpty()) throw std::runtime_error("no decoration to undo");
    const QString action = payload.actionName;
    DecorationChange edit = [action, data, decorationId](json::Array& list) {
        const qsizetype at = placeOf(list, decorationId);
        const json::Value before = data.contains("before") ? data.at("before") : json::Value(nullptr);
        if (action == QLatin1String("decoration.add")) {
            if (at < 0) return false;
            list.erase(list.begin() + at);
            return true;
        }
        if (action == QLatin1String("decoration.remove")) {
            if (at >= 0 || before.is_null()) return false;
            const qsizetype former = qsizetype(json::optInt(data, "index").value_or(std::int64_t(list.size())));
            list.insert(list.begin() + std::clamp<qsizetype>(former, 0, qsizetype(list.size())), before);
            return true;
        }
        if (at < 0 || before.is_null() || !data.contains("after") || list[std::size_t(at)] != data.at("after")) return false;
        list[std::size_t(at)] = before;
        return true;
    };
    co_await editDecorations(payload.context, noteId, std::move(edit));
}

// The text of the note's blocks, in the order of the document's block map, one a line.
QString plainTextOf(const json::Object& document) {
    QString out;
    const json::Object* doc = json::optObject(document, "doc");
    const json::Object* blocks = doc ? json::optObject(*doc, "blocks") : nullptr;
    if (!blocks) return out;
    for (const auto& entry : *blocks) {
        if (!entry.value().is_object()) continue;
        const json::Object* content = json::optObject(entry.value().as_object(), "content");
        const QString text = content ? json::optString(*content, "text").value_or(QString()) : QString();
        if (!text.isEmpty()) out += text + QLatin1Char('\n');
    }
    return out;
}

int intParam(const json::Object& params, std::string_view key, int fallback) {
    const json::Value* v = params.if_contains(key);
    if (!v || !v->is_number()) return fallback;
    const double d = std::trunc(v->to_number<double>());
    return std::isfinite(d) ? int(std::clamp(d, -1e9, 1e9)) : fallback;
}

QCoro::Task<ActionResult> suggestDecorations(json::Object params, WorkspaceContext context) {
    const std::optional<QString> noteId = resolveNoteId(params, context);
    if (!noteId) co_return ActionResult::failure(kNoNote);
    const int count = std::clamp(intParam(params, "maxN", 3), 1, 10);
    if (!context.vault || !context.services || !context.services->suggestDecorations)
        throw std::runtime_error("Vault not unlocked");
    const std::optional<json::Object> document = co_await context.vault->noteDocument(*noteId);
    if (!document) co_return notFound(*noteId);
    const json::Object* meta = json::optObject(*document, "meta");
    const QString title = meta ? json::optString(*meta, "title").value_or(QString()) : QString();
    const QString kind = meta ? json::optString(*meta, "kind").value_or(QStringLiteral("note")) : QStringLiteral("note");
    // A note under its own password never reaches the AI: the local score answers for it.
    const bool mayUseAi = !hasOwnPassword(context, *noteId);
    json::Array suggestions = co_await context.services->suggestDecorations(plainTextOf(*document), count, kind, title, mayUseAi);
    const auto found = std::int64_t(suggestions.size());
    co_return done(json::Object{{"noteId", json::str(*noteId)}, {"count", found}, {"suggestions", std::move(suggestions)}},
                   localizedOrEnglish(QStringLiteral("Suggested %1 decoration(s)."), QStringLiteral("已推荐 %1 个装饰。")).arg(found));
}

int stickerCount(const json::Object& params) { return intParam(params, "count", 4); }

QCoro::Task<ActionResult> generateStickers(json::Object params, WorkspaceContext context) {
    if (!aiConfigured(context) || !context.services->generateStickers)
        co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("AI service is not configured."), QStringLiteral("AI 服务未配置。")));
    const QString prompt = json::optString(params, "prompt").value_or(QString()).trimmed();
    if (prompt.isEmpty()) co_return ActionResult::failure(QStringLiteral("prompt is required."));
    const int count = stickerCount(params);
    if (count != 4 && count != 7 && count != 10) co_return ActionResult::failure(QStringLiteral("count must be one of 4, 7, 10."));
    const ActionStickerBatch batch = co_await context.services->generateStickers(count, prompt);
    if (!batch.error && batch.produced > 0)
        co_return done(json::Object{{"requestedCount", batch.requested},
                                    {"successCount", batch.produced},
                                    {"fullSuccess", batch.produced == batch.requested}},
                       localizedOrEnglish(QStringLiteral("Generated %1/%2 sticker(s) into My Library."), QStringLiteral("已生成 %1/%2 个贴纸到我的素材库。")).arg(batch.produced).arg(batch.requested));
    const QString token = batch.error.value_or(QStringLiteral("unknown"));
    co_return ActionResult{false, ActionResultType::simple,
                           json::Object{{"errorToken", json::str(token)},
                                        {"requestedCount", batch.requested},
                                        {"successCount", batch.produced}},
                           localizedOrEnglish(QStringLiteral("Generation failed: %1."), QStringLiteral("生成失败：%1。")).arg(token), std::nullopt};
}

QString generatePreviewText(int count, const QString& prompt) {
    return localizedCount(count,
                          QStringLiteral("Generate %1 transparent PNG sticker for \"%2\" and store it in My Library."),
                          QStringLiteral("Generate %1 transparent PNG stickers for \"%2\" and store them in My Library."),
                          QStringLiteral("为「%2」生成 %1 张透明背景贴纸并存入\"我的库\"。"))
        .arg(count)
        .arg(prompt);
}

QCoro::Task<ActionPreview> previewGenerate(json::Object params, WorkspaceContext) {
    co_return ActionPreview{generatePreviewText(stickerCount(params), json::optString(params, "prompt").value_or(QString()).trimmed())};
}

ActionSafety decorationRisk(const json::Object& params, const WorkspaceContext&) {
    const json::Array* ids = json::optArray(params, "decorationIds");
    return ids && ids->size() > 20 ? ActionSafety::dangerous : ActionSafety::confirmation;
}

ActionParam noteIdParam() {
    return withZh(actionParam("noteId", ActionParamType::string,
                              "The note id. Optional — if omitted, the current note in context is used."),
                  "笔记 ID。可选 —— 省略时使用当前笔记。");
}

ActionParam decorationIdParam(const char* en, const char* zh) {
    return withZh(actionParam("decorationId", ActionParamType::string, en, true), zh);
}

const char* kResourceIdEn =
    "Resource id. Built-in catalog (use EXACTLY these strings — inventing names like \"heart\" produces a placeholder "
    "shape):\n"
    "  kind=sticker: sticker-heart, sticker-star, sticker-thumb-up, sticker-lightbulb, sticker-bookmark, sticker-fire, "
    "sticker-celebration, sticker-trophy, sticker-sparkle, sticker-flag, sticker-check, sticker-cross.\n"
    "  kind=stamp: stamp-done, stamp-urgent, stamp-info, stamp-warning, stamp-label, stamp-new, stamp-verified, "
    "stamp-pending, stamp-paid, stamp-locked.\n"
    "  kind=tape: tape-{yellow|pink|green|blue}-{solid|stripe} (e.g. tape-yellow-solid).\n"
    "  kind=sticky_note: sticky-note-{yellow|pink|green|blue}.\n"
    "For user-uploaded images, use the attachment id (att-* etc.) — no default tint will be applied.";

const char* kResourceIdZh =
    "资源 ID。**必须**用以下内置 ID 之一（猜测如 \"heart\" 会渲染为占位形状）：\n"
    "  kind=sticker: sticker-heart, sticker-star, sticker-thumb-up, sticker-lightbulb, sticker-bookmark, sticker-fire, "
    "sticker-celebration, sticker-trophy, sticker-sparkle, sticker-flag, sticker-check, sticker-cross。\n"
    "  kind=stamp: stamp-done, stamp-urgent, stamp-info, stamp-warning, stamp-label, stamp-new, stamp-verified, "
    "stamp-pending, stamp-paid, stamp-locked。\n"
    "  kind=tape: tape-{yellow|pink|green|blue}-{solid|stripe}（如 tape-yellow-solid）。\n"
    "  kind=sticky_note: sticky-note-{yellow|pink|green|blue}。\n"
    "用户上传的图片用附件 ID（att-* 等）—— 无默认 tint。";

ActionParam anchorParam(const char* name, const char* en, const char* zh) {
    return withZh(actionParam(name, ActionParamType::object, en, true), zh);
}

}  // namespace

const QList<ActionDefPtr>& decorationActions() {
    static const QList<ActionDefPtr> list{
        ActionBuilder("decoration.list", ActionCategory::search,
                      "List all decorations on a note. CALL THIS FIRST before remove / update / move to discover valid "
                      "decoration ids — never guess decoration ids. For noteId, use the current note's id from context.")
            .param(noteIdParam())
            .handler(&listDecorations)
            .build(),
        ActionBuilder(
            "decoration.add", ActionCategory::editor,
            "Add a decoration (sticker / tape / stamp / sticky-note) to a note. For noteId, use the current note's id "
            "from context — do not ask the user. Anchor relation semantics: \"before\" / \"after\" = attach beside a "
            "specific block (blockId is REQUIRED — use the currently selected block's nodeId, or omit and let the "
            "system default to first/last block); \"overlay\" = overlay on a block (blockId is REQUIRED); \"free\" = "
            "absolute positioning anywhere on the page (blockId optional, prefer position field). When unsure which "
            "relation to use, default to \"after\" with the most relevant block.")
            .param(noteIdParam())
            .param(withZh(actionParam("kind", ActionParamType::string, "Decoration kind: sticker | tape | stamp | sticky_note.", true),
                          "装饰类型: sticker | tape | stamp | sticky_note。"))
            .param(withZh(actionParam("resourceId", ActionParamType::string, kResourceIdEn, true), kResourceIdZh))
            .param(anchorParam("anchor", "Anchor object: {blockId?, rel: before|after|overlay|free, dx?, dy?}.",
                               "锚点对象: {blockId?, rel: before|after|overlay|free, dx?, dy?}。"))
            .param(withZh(actionParam("transform", ActionParamType::object,
                                      "Optional transform: {scale?, rotation?, zIndex?, opacity?}."),
                          "可选 transform: {scale?, rotation?, zIndex?, opacity?}。"))
            .param(withZh(actionParam("extras", ActionParamType::object, "Optional kind-specific extras (≤ 4KB serialized)."),
                          "可选 kind 特定的 extras（序列化 ≤ 4KB）。"))
            .safety(ActionSafety::confirmation)
            .risk(&decorationRisk)
            .undo(&undoDecoration)
            .handler(&addDecoration)
            .build(),
        ActionBuilder("decoration.remove", ActionCategory::editor,
                      "Remove a decoration from a note by id. CALL decoration.list FIRST to obtain valid decoration ids — "
                      "never guess or fabricate ids. For noteId, use the current note's id from context.")
            .param(noteIdParam())
            .param(decorationIdParam("The decoration id to remove.", "要删除的装饰 ID。"))
            .safety(ActionSafety::confirmation)
            .risk(&decorationRisk)
            .undo(&undoDecoration)
            .handler(&removeDecoration)
            .build(),
        ActionBuilder("decoration.update", ActionCategory::editor,
                      "Update a decoration's anchor / transform / extras. id, kind, and resourceId are IMMUTABLE — they "
                      "cannot be changed via this action (remove and re-add if you need a different kind / resource). "
                      "CALL decoration.list FIRST to obtain the decoration id. For noteId, use the current note's id "
                      "from context.")
            .param(noteIdParam())
            .param(decorationIdParam("The decoration id to update.", "要更新的装饰 ID。"))
            .param(withZh(actionParam("patch", ActionParamType::object,
                                      "Patch object. Allowed keys: anchor, transform, extras, clearExtras.", true),
                          "补丁对象。允许的键: anchor, transform, extras, clearExtras。"))
            .safety(ActionSafety::confirmation)
            .risk(&decorationRisk)
            .undo(&undoDecoration)
            .handler(&updateDecoration)
            .build(),
        ActionBuilder("decoration.move", ActionCategory::editor,
                      "Move a decoration to a new anchor (e.g. re-attach to a different block, or convert from \"free\" "
                      "to \"after\" a block). CALL decoration.list FIRST to obtain the decoration id. For noteId, use the "
                      "current note's id from context. See decoration.add for anchor relation semantics (before / after "
                      "/ overlay / free).")
            .param(noteIdParam())
            .param(decorationIdParam("The decoration id to move.", "要移动的装饰 ID。"))
            .param(anchorParam("newAnchor", "The new anchor: {blockId?, rel: before|after|overlay|free, dx?, dy?}.",
                               "新锚点: {blockId?, rel: before|after|overlay|free, dx?, dy?}。"))
            .safety(ActionSafety::confirmation)
            .risk(&decorationRisk)
            .undo(&undoDecoration)
            .handler(&moveDecoration)
            .build(),
        ActionBuilder("decoration.suggest", ActionCategory::search,
                      "Recommend N decorations for a note based on its content (AI when available, keyword + kind-match "
                      "fallback otherwise). Read-only — returns a recommendation list; pair with decoration.add to "
                      "insert. Each item is {resourceId, reason}. resourceId values are guaranteed to be valid "
                      "(registry-filtered).")
            .param(noteIdParam())
            .param(withZh(actionParam("maxN", ActionParamType::int_,
                                      "How many recommendations to return. Default 3, clamped to [1, 10]."),
                          "返回的推荐数量。默认 3，限制在 [1, 10] 范围。"))
            .handler(&suggestDecorations)
            .build(),
        ActionBuilder("decoration.generate", ActionCategory::note,
                      "Generate N transparent-background PNG stickers from a text prompt (e.g. \"my orange cat wearing "
                      "glasses reading\"). Generated images are stored in the local \"My Library\" and become "
                      "draggable like any other sticker. requires an OpenAI-compatible cloud provider configured with "
                      "an API key. count must be 4, 7 or 10. prompt max 2000 chars.")
            .param(withZh(actionParam("prompt", ActionParamType::string,
                                      "The text description of the stickers to generate.", true),
                          "要生成的贴纸的文字描述。"))
            .param(withZh(actionParam("count", ActionParamType::int_, "Number of stickers to generate (4, 7 or 10). Default 4."),
                          "生成贴纸数量（4 / 7 / 10），默认 4。"))
            .safety(ActionSafety::confirmation)
            .preview(&previewGenerate)
            .handler(&generateStickers)
            .build(),
    };
    return list;
}

}  // namespace skerrow
