#include "core/actions/builtin/style_actions.h"

#include "config/s.h"
#include "core/actions/builtin/action_builder.h"
#include "core/actions/builtin/action_support.h"
#include "l10n/app_localizations.h"
#include "utils/errors.h"

namespace skerrow {

namespace {

const char* const kDescription =
    "Set the visual style of a tag \u2014 color, variant (filled/outlined/soft/ghost/glass/gradient), shape "
    "(rounded/capsule/square), icon (material icon name or emoji like \U0001F525), glow, font, opacity, gradient. Only "
    "pass the fields you want to change; unset fields keep their current values. Semantic colors: neutral, primary, "
    "success, warning, danger, info, work, personal, creative, learning, health, finance, travel, social. Icons: "
    "work, briefcase, task, check, calendar, clock, alarm, target, timer, event, todo, done, star, flag, bookmark, "
    "pin, alert, warning, priority, verified, hot, trending, home, folder, label, tag, archive, inbox, category, "
    "dashboard, palette, brush, camera, music, movie, design, photo, video, mic, draw, edit, color, image, book, "
    "school, science, code, lightbulb, brain, idea, library, article, note, notebook, language, history, research, "
    "health, fitness, heart, meditation, food, sleep, spa, run, water, medicine, pet, money, wallet, bank, chart, "
    "savings, receipt, shopping, store, gift, people, person, group, chat, email, call, share, family, celebration, "
    "cake, travel, car, map, location, explore, hotel, beach, mountain, train, ship, world, computer, phone, cloud, "
    "link, api, bug, terminal, database, security, settings, sun, moon, flower, tree, leaf, fire, bolt, key, lock, "
    "trophy, diamond, rocket, magic, puzzle, game, tools, bulb, thumb_up, smile.";

QStringList materialIconsOf(const WorkspaceContext& context) {
    return context.services && context.services->materialIcons ? context.services->materialIcons() : QStringList();
}

bool beyondAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 0x7F) return true;
    return false;
}

QString printed(const json::Object& params, std::string_view key) {
    const json::Value& v = params.at(key);
    return v.is_string() ? json::toQString(v.as_string()) : json::write(v);
}

QStringList changesOf(const json::Object& params, const QStringList& materialIcons) {
    QStringList out;
    const auto add = [&](const char* key, const char* label) {
        if (params.contains(key)) out << QString::fromLatin1(label) + QLatin1Char('=') + printed(params, key);
    };
    add("variant", "variant");
    add("semantic", "color");
    add("colorHex", "color");
    add("shape", "shape");
    if (params.contains("icon")) {
        const QString icon = printed(params, "icon");
        const bool unknown = !icon.isEmpty() && !beyondAscii(icon) && !materialIcons.contains(icon);
        out << QStringLiteral("icon=") + icon +
                   (unknown ? QStringLiteral(" (\u26A0\uFE0F unknown icon name, may not display \u2014 use an emoji "
                                             "instead or pick from available icons)")
                            : QString());
    }
    add("glowIntensity", "glow");
    add("gradientPreset", "gradient");
    return out;
}

QCoro::Task<ActionResult> setTagStyle(json::Object params, WorkspaceContext context) {
    const QString tag = json::optString(params, "tag").value_or(QString());
    if (tag.isEmpty()) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Tag name is required."), QStringLiteral("需要标签名。")));
    AiVault& vault = vaultOf(context);
    const QString tagId = vault.ensureTag(tag);
    // The tag's own style, not the effective one: a tag that inherited or guessed its look gets
    // none of its own back on undo.
    const std::optional<json::Object> own = vault.ownTagStyle(tagId);
    co_await vault.restyleTag(tagId, params);
    if (context.callbacks.refreshNoteList) co_await context.callbacks.refreshNoteList();
    const QStringList changes = changesOf(params, materialIconsOf(context));
    json::Object undo{{"tagId", json::str(tagId)}};
    undo["oldStyle"] = own ? json::Value(*own) : json::Value(nullptr);
    co_return ActionResult{
        true, ActionResultType::simple,
        json::Object{{"tagId", json::str(tagId)}, {"tagName", json::str(tag)}, {"changes", json::strArray(changes)}},
        localizedOrEnglish(QStringLiteral("Updated #%1 style: %2."), QStringLiteral("已更新 #%1 的样式：%2。")).arg(tag, changes.join(QStringLiteral(", "))),
        UndoPayload{QStringLiteral("set_tag_style"), params, std::move(undo), context}};
}

QCoro::Task<void> undoSetTagStyle(UndoPayload payload) {
    const QString tagId = json::stringOr(payload.undoData, "tagId", QString());
    const json::Value* old = payload.undoData.if_contains("oldStyle");
    if (tagId.isEmpty() || !old) co_return;
    AiVault& vault = vaultOf(payload.context);
    const std::optional<json::Object> style =
        old->is_object() ? std::optional<json::Object>(old->as_object()) : std::nullopt;
    co_await vault.putTagStyle(tagId, style);
}

QCoro::Task<ActionPreview> previewStyle(json::Object params, WorkspaceContext) {
    co_return ActionPreview{
        S::currentOrEnglish().action_preview_set_tag_style(json::optString(params, "tag").value_or(QString()))};
}

}  // namespace

const QList<ActionDefPtr>& styleActions() {
    static const QList<ActionDefPtr> list{
        ActionBuilder("set_tag_style", ActionCategory::tag, kDescription)
            .params({
                actionParam("tag", ActionParamType::string, "Tag name to style", true),
                actionParam("variant", ActionParamType::enum_, "Pill display variant", false,
                            {"filled", "outlined", "soft", "ghost", "glass", "gradient"}),
                actionParam("semantic", ActionParamType::enum_, "Semantic color (theme-adaptive)", false,
                            {"neutral", "primary", "secondary", "success", "warning", "danger", "info", "work",
                             "personal", "creative", "learning", "health", "finance", "travel", "social"}),
                actionParam("colorHex", ActionParamType::string,
                            "Custom color hex (e.g., \"#3B82F6\"), overrides semantic"),
                actionParam("shape", ActionParamType::enum_, "Border shape", false, {"rounded", "capsule", "square"}),
                actionParam("icon", ActionParamType::string,
                            "Material icon name (e.g., \"folder\", \"star\") or emoji (e.g., \"\U0001F525\")"),
                actionParam("glowIntensity", ActionParamType::double_, "Glow effect intensity 0.0-1.0"),
                actionParam("fontScale", ActionParamType::double_,
                            "Font size scale (e.g., 0.85 for smaller, 1.15 for larger)"),
                actionParam("fontWeight", ActionParamType::int_,
                            "Font weight (300=light, 400=normal, 500=medium, 600=semibold, 700=bold)"),
                actionParam("opacity", ActionParamType::double_, "Overall opacity 0.0-1.0"),
                actionParam("gradientPreset", ActionParamType::enum_, "Gradient preset (only for gradient variant)",
                            false, {"sunset", "ocean", "forest", "purple", "midnight"}),
            })
            .safety(ActionSafety::confirmation)
            .handler(&setTagStyle)
            .undo(&undoSetTagStyle)
            .preview(&previewStyle)
            .build(),
    };
    return list;
}

}  // namespace skerrow
