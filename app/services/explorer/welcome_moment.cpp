#include "services/explorer/welcome_moment.h"

#include "config/s.h"
#include "config/settings_service.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "utils/log.h"

#include <array>
#include <memory>

namespace skerrow::explorer {

namespace {

const QString kTag = QStringLiteral("WelcomePanel");
constexpr char kCacheMember[] = "welcomePanelAiCache";

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

struct Message {
    const char* en;
    const char* zh;
};

// Each language has its own text; a row's two are not always translations of each other.
const std::array<std::array<Message, 4>, 5> kMessages{{
    {{{"Quiet hours — ideas grow in stillness", "夜已深，灵感在安静中生长"},
      {"The house is quiet now", "安静的夜晚，适合和自己对话"},
      {"Still hours, honest thoughts", "夜色正好，思绪慢慢沉淀"},
      {"Late nights hold the truest words", "深夜的笔触，往往最真实"}}},
    {{{"Morning clarity — your freshest thoughts", "清晨的思绪，往往最清澈"},
      {"Ideas wake with you", "早晨醒来，想法也跟着醒了"},
      {"Morning light is best for thinking", "早晨的光线最适合思考"},
      {"The day is still young", "今天还很长，慢慢开始"}}},
    {{{"The day pauses around noon", "停一停，给思维留一点空白"},
      {"Slow down — good ideas need room", "慢下来，好想法需要空间"},
      {"A quiet moment before the afternoon", "午后阳光正暖，不急"},
      {"Take it easy — inspiration finds you when you rest", "放松片刻，灵感会自己找上门"}}},
    {{{"Afternoon flow — a good time to write", "午后正好，适合沉浸创作"},
      {"Afternoons are for thinking out loud", "午后的笔，写得最稳"},
      {"Write quietly — time will wait for you", "安静地写，时间会等你"},
      {"Ideas often grow further by afternoon", "想到哪里，写到哪里"}}},
    {{{"Reflect on the day — capture what matters", "回顾今天，把想法留住"},
      {"The day is ending — your thoughts are still here", "一天将尽，值得记录的都还在"},
      {"Evening thoughts run calm and clear", "晚间的思考，沉稳而清晰"},
      {"Some thoughts only come at this hour", "这一天，留下些什么都好"}}},
}};

std::optional<QDate> keyDate(const QString& key) {
    const QDate d = QDate::fromString(key.section(QLatin1Char('_'), 0, 0), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return std::nullopt;
    return d;
}

QCoro::Task<void> saveCache(json::Object values) {
    try {
        co_await SettingsService::instance().saveUiAndEditor(std::move(values));
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Saving the welcome messages"), e);
    }
}

// The first of the answer and the limit wins; the other finds the race settled.
// The limit is never cancelled on the clock, only finds the race gone or settled.
struct Race {
    bool settled = false;
    std::function<void(QString)> onAnswer;
};

QCoro::Task<void> askInto(AiRequest request, std::shared_ptr<Race> race) {
    try {
        auto t = AiService::instance().complete(std::move(request));
        const AiResult result = co_await std::move(t);
        if (race->settled) co_return;
        race->settled = true;
        const QString text = result.content.trimmed();
        if (!text.isEmpty() && race->onAnswer) race->onAnswer(text);
    } catch (const std::exception& e) {
        race->settled = true;
        log::swallowed(kTag, QStringLiteral("Asking for the welcome message"), e);
    }
}

}  // namespace

QString welcomeGreeting(int hour) {
    if (hour < 6) return tr2("Still up?", "夜深了");
    if (hour < 12) return tr2("Good Morning", "清晨");
    if (hour < 14) return tr2("Hello there", "中午");
    if (hour < 18) return tr2("Good Afternoon", "午后");
    return tr2("Good Evening", "入夜");
}

MomentPeriod momentPeriod(int hour) {
    if (hour < 6) return MomentPeriod::lateNight;
    if (hour < 11) return MomentPeriod::morning;
    if (hour < 14) return MomentPeriod::noon;
    if (hour < 18) return MomentPeriod::afternoon;
    return MomentPeriod::evening;
}

QString momentIcon(MomentPeriod period) {
    switch (period) {
    case MomentPeriod::lateNight: return QStringLiteral("☾");
    case MomentPeriod::morning: return QStringLiteral("☀");
    case MomentPeriod::noon: return QStringLiteral("☕");
    case MomentPeriod::afternoon: return QStringLiteral("✎");
    case MomentPeriod::evening: return QStringLiteral("📖");
    }
    return {};
}

QString aiPeriodKey(int hour) {
    if (hour < 6) return QStringLiteral("late_night");
    if (hour < 12) return QStringLiteral("morning");
    if (hour < 14) return QStringLiteral("noon");
    if (hour < 18) return QStringLiteral("afternoon");
    return QStringLiteral("evening");
}

QString periodNameLocalized(const QString& key) {
    if (key == QLatin1String("late_night")) return tr2("Late Night", "深夜");
    if (key == QLatin1String("morning")) return tr2("Morning", "早晨");
    if (key == QLatin1String("noon")) return tr2("Noon", "中午");
    if (key == QLatin1String("afternoon")) return tr2("Afternoon", "下午");
    if (key == QLatin1String("evening")) return tr2("Evening", "傍晚");
    return key;
}

QString fixedMoment(MomentPeriod period, int index) {
    const Message& m = kMessages[std::size_t(period)][std::size_t(((index % 4) + 4) % 4)];
    return tr2(m.en, m.zh);
}

int fixedMomentIndex(const QDateTime& now) {
    const QDateTime start = QDate(now.date().year(), 1, 1).startOfDay();
    // Elapsed time, so a day of summer time turns at 01:00.
    const qint64 days = (now.toMSecsSinceEpoch() - start.toMSecsSinceEpoch()) / 86'400'000;
    return int(((days % 4) + 4) % 4);
}

QString welcomeCacheKey(const QDateTime& now) {
    const QDate d = now.date();
    return QStringLiteral("%1-%2-%3_%4")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(aiPeriodKey(now.time().hour()));
}

AiRequest welcomeAiRequest(const QString& periodKey) {
    AiRequest r;
    r.systemPrompt = localizedOrEnglish(
        QStringLiteral("You are a warm note-taking app assistant. The user just opened their notes app. Generate a short, "
                       "warm greeting or inspirational message (10-20 words) suitable for the current time of day. Output "
                       "only the message, no quotes or explanation."),
        QStringLiteral("你是一个温暖的笔记应用助手。用户打开了笔记应用，请生成一句简短的问候或寄语（15-30字），语气温馨、有文采、适合当前时段。只输出一句话，不要加引号、不要解释。"));
    const QString name = S::isLoaded() ? periodNameLocalized(periodKey) : periodKey;
    r.userPrompt = localizedOrEnglish(QStringLiteral("Current time: %1. Generate a greeting.").arg(name),
                                      QStringLiteral("当前时段：%1。请生成一句问候。").arg(name));
    r.temperature = 0.9;
    r.maxOutputTokens = 60;
    r.jsonResponse = false;
    r.kind = QStringLiteral("welcome_moment");
    return r;
}

bool welcomeCacheKeyKept(const QString& key, const QDateTime& now) {
    const std::optional<QDate> d = keyDate(key);
    if (!d) return false;
    const QDateTime midnight = d->startOfDay();
    return midnight.toMSecsSinceEpoch() > now.toMSecsSinceEpoch() - WelcomeMomentCache::kKeepSeconds * 1000;
}

WelcomeMomentCache& WelcomeMomentCache::instance() {
    static WelcomeMomentCache cache;
    return cache;
}

void WelcomeMomentCache::reset() {
    entries_.clear();
    loaded_ = false;
}

void WelcomeMomentCache::ensureLoaded(const QDateTime& now) {
    if (loaded_) return;
    loaded_ = true;
    try {
        const json::Object section = SettingsService::instance().loadUiAndEditor();
        const json::Object* stored = json::optObject(section, kCacheMember);
        if (!stored) return;
        for (const auto& member : *stored) {
            if (!member.value().is_string()) continue;
            const QString key = json::toQString(member.key());
            if (!welcomeCacheKeyKept(key, now)) continue;
            entries_[key] = json::toQString(member.value().get_string());
        }
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Reading the welcome messages"), e);
    }
}

std::optional<QString> WelcomeMomentCache::find(const QString& key) const {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

void WelcomeMomentCache::store(const QString& key, const QString& text, const QDateTime& now) {
    entries_[key] = text;
    std::erase_if(entries_, [&](const auto& kv) { return !welcomeCacheKeyKept(kv.first, now); });
    json::Object cache;
    for (const auto& [k, v] : entries_) cache[json::str(k)] = json::str(v);
    json::Object values;
    values[kCacheMember] = std::move(cache);
    auto t = saveCache(std::move(values));
    Q_UNUSED(t);
}

void WelcomeMomentCache::ask(const QDateTime& now, std::function<void(QString)> onAnswer) {
    auto race = std::make_shared<Race>();
    race->onAnswer = std::move(onAnswer);
    Clock::current().schedule(kAnswerLimitMs, [weak = std::weak_ptr<Race>(race)] {
        if (const auto r = weak.lock()) r->settled = true;
    });
    auto t = askInto(welcomeAiRequest(aiPeriodKey(now.time().hour())), race);
    Q_UNUSED(t);
}

}  // namespace skerrow::explorer
