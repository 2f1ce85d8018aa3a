#include "config/s.h"
#include "l10n/app_localizations.h"

#include "models/note_model.h"

#include "utils/errors.h"

namespace skerrow {

namespace {
std::unique_ptr<AppLocalizations>& slot() {
    static std::unique_ptr<AppLocalizations> current;
    return current;
}
}  // namespace

QString S::noLocalizationDiagnostic() {
    return QStringLiteral(
        "S.current 为空！\n"
        "原因：界面框架未能加载语言资源（当前窗口尚未设置本地化）。\n"
        "解决：请在应用外壳中设置语言解析回调，并在构建界面前调用 S.init。");
}

const AppLocalizations& S::current() {
    if (!slot()) throw StateError(noLocalizationDiagnostic());
    return *slot();
}

const AppLocalizations& S::currentOrEnglish() {
    if (slot()) return *slot();
    static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(QLocale(QLocale::English));
    return *english;
}

bool S::isLoaded() { return slot() != nullptr; }

void S::setCurrent(std::unique_ptr<AppLocalizations> localizations) { slot() = std::move(localizations); }

void S::load(const QLocale& locale) {
    std::unique_ptr<AppLocalizations> next = lookupAppLocalizations(isSupportedLocale(locale) ? locale : QLocale(QLocale::English));
    // Every settings save comes through here: the table in force stays while its language does,
    // so a coroutine that read it before a wait still holds a live one after.
    if (slot() && slot()->localeName() == next->localeName()) return;
    slot() = std::move(next);
}

std::optional<QLocale> localeFromSetting(const QString& setting) {
    if (setting.isEmpty() || setting == QLatin1String("system")) return std::nullopt;
    return QLocale(setting);  // "zh_TW" is language and country; "fr" a language alone
}

QLocale chooseSupportedLocale(const std::optional<QLocale>& asked, const QLocale& system) {
    const QLocale wanted = asked.value_or(system);
    if (wanted.language() == QLocale::Chinese) return QLocale(QLocale::Chinese);
    return QLocale(QLocale::English);
}

QString localized(const QString& en, const QString& zh) { return S::current().isZh() ? zh : en; }

QString localizedOrEnglish(const QString& en, const QString& zh) { return S::isLoaded() ? localized(en, zh) : en; }

QString localizedCount(qint64 count, const QString& enOne, const QString& enMany, const QString& zh) {
    return localizedOrEnglish(count == 1 || count == -1 ? enOne : enMany, zh);
}

QString noteCountText(qint64 count) {
    return localizedCount(count, QStringLiteral("%1 note"), QStringLiteral("%1 notes"), QStringLiteral("%1 篇笔记"))
        .arg(count);
}

QString noteKindLabel(NoteKind kind) {
    switch (kind) {
    case NoteKind::note: return localized(QStringLiteral("Note"), QStringLiteral("笔记"));
    case NoteKind::task: return localized(QStringLiteral("Task"), QStringLiteral("任务"));
    case NoteKind::project: return localized(QStringLiteral("Project"), QStringLiteral("项目"));
    case NoteKind::meeting: return localized(QStringLiteral("Meeting"), QStringLiteral("会议"));
    case NoteKind::reference: return localized(QStringLiteral("Reference"), QStringLiteral("资料"));
    case NoteKind::journal: return localized(QStringLiteral("Journal"), QStringLiteral("日志"));
    }
    return noteKindName(kind);
}

ScopedLocalization::ScopedLocalization(const QString& localeName) : previous_(std::move(slot())) {
    S::load(QLocale(localeName));
}

ScopedLocalization::~ScopedLocalization() { slot() = std::move(previous_); }

}  // namespace skerrow
