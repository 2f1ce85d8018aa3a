#include "core/template_library.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "platform/app_paths.h"
#include "utils/atomic_file.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QStringDecoder>


#include <algorithm>

namespace skerrow {

namespace {

struct Shipped {
    const char* path;  // below the root
    const char* text;
};

// The templates that come with the program, by locale.
const Shipped kShipped[] = {
    {"en/life/blank-note.md", "---\ntitle: Blank Note\nemoji: 📄\ncategory: life\nsummary: An empty page with a title.\n---\n# Untitled\n\n"},
    {"en/work/meeting-notes.md",
     "---\ntitle: Meeting Notes\nemoji: 🗓️\ncategory: work\nkind: meeting\ntags: [meeting]\nkeywords: [agenda, minutes]\n"
     "summary: Attendees, agenda, decisions and action items.\n---\n# Meeting Notes\n\n**Date:** \n**Attendees:** \n\n"
     "## Agenda\n\n- \n\n## Decisions\n\n- \n\n## Action Items\n\n- [ ] \n"},
    {"en/work/weekly-review.md",
     "---\ntitle: Weekly Review\nemoji: 📊\ncategory: work\ntags: [review]\nsummary: What went well, what did not, what comes next.\n---\n"
     "# Weekly Review\n\n## Done this week\n\n- \n\n## What went well\n\n- \n\n## To improve\n\n- \n\n## Next week\n\n- [ ] \n"},
    {"en/study/reading-notes.md",
     "---\ntitle: Reading Notes\nemoji: 📚\ncategory: study\ntags: [reading]\nsummary: A book or paper: key ideas, quotes and questions.\n---\n"
     "# Reading Notes\n\n**Source:** \n\n## Key ideas\n\n- \n\n## Quotes\n\n> \n\n## Questions\n\n- \n"},
    {"en/research/experiment-log.md",
     "---\ntitle: Experiment Log\nemoji: 🔬\ncategory: research\nkind: project\ntags: [research]\n"
     "summary: Hypothesis, method, results and conclusion.\n---\n# Experiment Log\n\n## Hypothesis\n\n## Method\n\n"
     "## Results\n\n## Conclusion\n"},
    {"en/snippets/checklist.md", "---\ntitle: Checklist\nemoji: ✅\n---\n- [ ] \n- [ ] \n- [ ] \n"},
    {"en/snippets/callout.md", "---\ntitle: Note Callout\nemoji: 💡\n---\n> **Note:** \n"},
    {"zh/life/blank-note.md", "---\ntitle: 空白笔记\nemoji: 📄\ncategory: life\nsummary: 只有标题的空白页。\n---\n# 未命名\n\n"},
    {"zh/work/meeting-notes.md",
     "---\ntitle: 会议纪要\nemoji: 🗓️\ncategory: work\nkind: meeting\ntags: [会议]\nkeywords: [议程, 纪要]\n"
     "summary: 参会人、议程、决定与行动项。\n---\n# 会议纪要\n\n**日期：** \n**参会人：** \n\n## 议程\n\n- \n\n## 决定\n\n- \n\n"
     "## 行动项\n\n- [ ] \n"},
    {"zh/work/weekly-review.md",
     "---\ntitle: 周复盘\nemoji: 📊\ncategory: work\ntags: [复盘]\nsummary: 本周完成、做得好的、待改进与下周计划。\n---\n"
     "# 周复盘\n\n## 本周完成\n\n- \n\n## 做得好的\n\n- \n\n## 待改进\n\n- \n\n## 下周计划\n\n- [ ] \n"},
    {"zh/study/reading-notes.md",
     "---\ntitle: 读书笔记\nemoji: 📚\ncategory: study\ntags: [阅读]\nsummary: 书或论文的要点、摘录与问题。\n---\n"
     "# 读书笔记\n\n**来源：** \n\n## 要点\n\n- \n\n## 摘录\n\n> \n\n## 问题\n\n- \n"},
    {"zh/research/experiment-log.md",
     "---\ntitle: 实验记录\nemoji: 🔬\ncategory: research\nkind: project\ntags: [研究]\nsummary: 假设、方法、结果与结论。\n---\n"
     "# 实验记录\n\n## 假设\n\n## 方法\n\n## 结果\n\n## 结论\n"},
    {"zh/snippets/checklist.md", "---\ntitle: 清单\nemoji: ✅\n---\n- [ ] \n- [ ] \n- [ ] \n"},
    {"zh/snippets/callout.md", "---\ntitle: 提示框\nemoji: 💡\n---\n> **提示：** \n"},
};

QString unquote(QString v) {
    if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) ||
                          (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
        return v.mid(1, v.size() - 2).trimmed();
    return v;
}

void addUnique(QStringList& list, const QString& v) {
    if (!v.isEmpty() && !list.contains(v)) list << v;
}

void addInline(QStringList& list, QString rest) {
    if (rest.startsWith(QLatin1Char('['))) rest.remove(0, 1);
    if (rest.endsWith(QLatin1Char(']'))) rest.chop(1);
    for (const QString& piece : rest.split(QLatin1Char(','))) addUnique(list, unquote(piece.trimmed()));
}

bool isMarkdown(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".md")) || lower.endsWith(QLatin1String(".markdown"));
}

constexpr int kMaxDepth = 8;
// Entries looked at per folder: a folder chosen by mistake (a whole home folder) stays quick.
constexpr int kMaxEntries = 5000;
const QString kTag = QStringLiteral("templates");

bool isLink(const QFileInfo& fi) { return fi.isSymLink() || fi.isJunction(); }

// Whether the text opens a front matter ("---" first, a byte order mark and trailing blanks
// allowed) that no later line "---" closes.
bool frontMatterUnclosed(const QString& raw) {
    QString text = raw;
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString first = lines.value(0);
    while (!first.isEmpty() && first.back().isSpace()) first.chop(1);
    if (first != QLatin1String("---")) return false;
    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].trimmed() == QLatin1String("---")) return false;
    return true;
}

struct Reader {
    QString canonRoot;  // every file read lies below it
    TemplateSource source;
    QList<TemplateSkip>& skipped;
    int budget = kMaxEntries;

    std::nullopt_t skip(const QString& path, TemplateSkip::Reason reason) {
        skipped << TemplateSkip{QDir::toNativeSeparators(path), reason};
        // Runs on the worker: no localised text here.
        log::info(kTag, QStringLiteral("skipped %1 (reason %2)").arg(path).arg(int(reason)));
        return std::nullopt;
    }

    bool inside(const QFileInfo& fi) const {
        const QString canon = fi.canonicalFilePath();
        return !canon.isEmpty() && canon.startsWith(canonRoot + QLatin1Char('/'));
    }

    // A folder of the layout ("en", "full", "snippets"): read only when it is a plain folder inside.
    bool plainDir(const QString& path) {
        const QFileInfo fi(path);
        if (!fi.exists() && !isLink(fi)) return false;
        if (isLink(fi) || (fi.isDir() && !inside(fi))) {
            skip(path, TemplateSkip::Reason::link);
            return false;
        }
        return fi.isDir();
    }

    std::optional<TemplateItem> read(const QFileInfo& fi, TemplateType type) {
        const QString path = fi.filePath();
        // A link is not followed, even to a file inside: what it points at may change under it.
        if (isLink(fi) || !inside(fi)) return skip(path, TemplateSkip::Reason::link);
        // A pipe or device would block the read or never end.
        if (!fi.isFile()) return skip(path, TemplateSkip::Reason::notRegular);
        // A template is a page of text: anything larger is not read into every picker opening.
        if (fi.size() > TemplateLibrary::kMaxTemplateBytes) return skip(path, TemplateSkip::Reason::tooLarge);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return skip(path, TemplateSkip::Reason::unreadable);
        const QByteArray bytes = f.read(TemplateLibrary::kMaxTemplateBytes + 1);
        if (bytes.size() > TemplateLibrary::kMaxTemplateBytes) return skip(path, TemplateSkip::Reason::tooLarge);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(bytes);
        if (utf8.hasError() || bytes.contains('\0')) return skip(path, TemplateSkip::Reason::notText);
        if (frontMatterUnclosed(text)) return skip(path, TemplateSkip::Reason::unclosedFrontMatter);
        const TemplateFrontFields fm = TemplateLibrary::parseFrontFields(text);
        TemplateItem t{fm.id, fm.title.value_or(fi.completeBaseName()), text, fm.tags, path, type, fm.emoji,
                       fm.subtitle, fm.summary ? fm.summary : fm.description, fm.category, fm.keywords, fm.kind, source};
        return t;
    }

    // The Markdown files of a folder; below it too when recursive, except in "snippets" folders
    // when skipSnippets.
    void walk(const QString& dir, bool recursive, bool skipSnippets, TemplateType type, QList<TemplateItem>& into,
              int depth = 0) {
        const QFileInfoList entries =
            QDir(dir).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& fi : entries) {
            if (--budget < 0) return;
            if (isLink(fi)) {
                if (fi.isDir() || isMarkdown(fi.fileName())) skip(fi.filePath(), TemplateSkip::Reason::link);
                continue;
            }
            if (fi.isDir()) {
                if (recursive && depth < kMaxDepth && !(skipSnippets && fi.fileName() == QLatin1String("snippets")))
                    walk(fi.filePath(), recursive, skipSnippets, type, into, depth + 1);
                continue;
            }
            if (!isMarkdown(fi.fileName())) continue;
            if (auto t = read(fi, type)) into << *t;
        }
    }
};

void sortByTitle(QList<TemplateItem>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const TemplateItem& a, const TemplateItem& b) { return a.title.toLower() < b.title.toLower(); });
}

// One folder into the lists: by locale when the locale folder exists, else flat.
void readFolder(const QString& folder, const QString& locale, TemplateSource source,
                TemplateLibrary::ScanResult& into) {
    const QFileInfo info(folder);
    const QString canonRoot = info.canonicalFilePath();
    if (canonRoot.isEmpty() || !info.isDir()) return;
    Reader reader{canonRoot, source, into.skipped, kMaxEntries};
    const QDir root(canonRoot);
    const QFileInfo localeInfo(root.filePath(locale));
    if (localeInfo.exists() || isLink(localeInfo)) {
        if (!reader.plainDir(localeInfo.filePath())) return;
        reader.walk(localeInfo.filePath(), true, true, TemplateType::full, into.full);
        const QString snippets = root.filePath(locale + QStringLiteral("/snippets"));
        if (reader.plainDir(snippets)) reader.walk(snippets, true, false, TemplateType::snippet, into.snippets);
        return;
    }
    const std::pair<const char*, TemplateType> flat[] = {
        {"full", TemplateType::full}, {"snippet", TemplateType::snippet}, {"snppit", TemplateType::snippet}};
    for (const auto& [name, type] : flat) {
        const QString dir = root.filePath(QString::fromLatin1(name));
        if (reader.plainDir(dir))
            reader.walk(dir, false, false, type, type == TemplateType::full ? into.full : into.snippets);
    }
}

}  // namespace

TemplateLibrary::TemplateLibrary() = default;
TemplateLibrary::~TemplateLibrary() {
    // Its waiters end with it: a closed vault's scan answers nobody.
    completed_ = requested_;
    std::exchange(passDone_, Completion<void>{}).complete();
}

TemplateFrontFields TemplateLibrary::parseFrontFields(const QString& raw) {
    TemplateFrontFields fm;
    QString probe = raw;
    if (probe.startsWith(QChar(0xFEFF))) probe.remove(0, 1);
    const QString firstLine = probe.section(QLatin1Char('\n'), 0, 0);
    QString trimmedEnd = firstLine;
    while (!trimmedEnd.isEmpty() && trimmedEnd.back().isSpace()) trimmedEnd.chop(1);
    if (trimmedEnd != QLatin1String("---")) return fm;
    QString text = raw;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    int close = -1;
    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].trimmed() == QLatin1String("---")) {
            close = i;
            break;
        }
    if (close < 0) return fm;
    QStringList* listKey = nullptr;
    static const char* const textKeys[] = {"id",       "locale",       "title",        "subtitle",      "summary",
                                           "description", "author",    "date",         "emoji",         "category",
                                           "difficulty",  "header_style", "author_line", "abstract_text", "kind"};
    QStringList scenarios;
    for (int i = 1; i < close; ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1String("- "))) {
            if (listKey) addUnique(*listKey, unquote(line.mid(2).trimmed()));
            continue;
        }
        bool matched = false;
        for (const char* key : textKeys) {
            const QString k = QString::fromLatin1(key) + QLatin1Char(':');
            if (!line.startsWith(k)) continue;
            matched = true;
            listKey = nullptr;
            const QString v = unquote(line.mid(k.size()).trimmed());
            const QString name = QString::fromLatin1(key);
            if (name == QLatin1String("id")) fm.id = v;
            else if (name == QLatin1String("title")) fm.title = v;
            else if (name == QLatin1String("subtitle")) fm.subtitle = v;
            else if (name == QLatin1String("summary")) fm.summary = v;
            else if (name == QLatin1String("description")) fm.description = v;
            else if (name == QLatin1String("emoji")) fm.emoji = v;
            else if (name == QLatin1String("category")) fm.category = v;
            else if (name == QLatin1String("kind") && !v.isEmpty()) fm.kind = migrateKind(v);
            break;
        }
        if (matched) continue;
        const std::pair<const char*, QStringList*> lists[] = {{"tags:", &fm.tags}, {"scenarios:", &scenarios}, {"keywords:", &fm.keywords}};
        for (const auto& [k, list] : lists) {
            const QString key = QString::fromLatin1(k);
            if (!line.startsWith(key)) continue;
            matched = true;
            const QString rest = line.mid(key.size()).trimmed();
            if (rest.startsWith(QLatin1Char('['))) {
                addInline(*list, rest);
                listKey = nullptr;
            } else {
                listKey = list;
            }
            break;
        }
        if (!matched) listKey = nullptr;
    }
    return fm;
}

QString TemplateLibrary::stripFrontMatterForPreview(const QString& raw) {
    QString text = raw;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!text.startsWith(QLatin1String("---"))) return text;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].trimmed() == QLatin1String("---")) return lines.mid(i + 1).join(QLatin1Char('\n')).trimmed();
    return text;
}

QString TemplateLibrary::localeFolder() {
    const QString name = S::isLoaded() ? S::current().localeName() : QString();
    return name.startsWith(QLatin1String("zh")) ? QStringLiteral("zh") : QStringLiteral("en");
}

void TemplateLibrary::installShipped(const QString& root) {
    const QDir dir(root);
    if ((dir.exists(QStringLiteral("zh")) && dir.exists(QStringLiteral("zh/snippets"))) ||
        (dir.exists(QStringLiteral("en")) && dir.exists(QStringLiteral("en/snippets"))))
        return;
    for (const Shipped& s : kShipped) {
        const QString target = dir.filePath(QString::fromUtf8(s.path));
        if (QFileInfo::exists(target)) continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        try {
            fileio::writeAtomicSync(target, QByteArray(s.text));
        } catch (...) {
            // One template that cannot be written is left out.
        }
    }
}

QString TemplateLibrary::skipReasonText(TemplateSkip::Reason reason) {
    switch (reason) {
    case TemplateSkip::Reason::link: return localized(QStringLiteral("a link, not followed"), QStringLiteral("是链接，未跟随"));
    case TemplateSkip::Reason::notRegular: return localized(QStringLiteral("not a plain file"), QStringLiteral("不是普通文件"));
    case TemplateSkip::Reason::tooLarge: return localized(QStringLiteral("larger than 1 MiB"), QStringLiteral("超过 1 MiB"));
    case TemplateSkip::Reason::unreadable: return localized(QStringLiteral("cannot be read"), QStringLiteral("无法读取"));
    case TemplateSkip::Reason::notText: return localized(QStringLiteral("not UTF-8 text"), QStringLiteral("不是 UTF-8 文本"));
    case TemplateSkip::Reason::unclosedFrontMatter:
        return localized(QStringLiteral("its front matter has no closing \"---\" line"),
                         QStringLiteral("文件头缺少结尾的“---”行"));
    }
    return {};
}

QString TemplateLibrary::defaultRoot() { return QDir(AppPaths::appDataDir()).filePath(QStringLiteral("templates")); }

void TemplateLibrary::initDefaultRoot() {
    if (initialised_) return;
    initialised_ = true;
    if (!root_.isEmpty()) return;
    const QString root = defaultRoot();
    QDir().mkpath(root);
    installShipped(root);
    root_ = root;
    reload();
}

void TemplateLibrary::initPersistentTemplateDir(const std::optional<QString>& chosen) {
    initialised_ = true;
    const QString dir = chosen ? chosen->trimmed() : QString();
    if (!dir.isEmpty() && QFileInfo(dir).isDir()) {
        missingChosen_.clear();
        root_ = dir;
        return;
    }
    missingChosen_ = dir;
    const QString def = defaultRoot();
    if (root_ == def) return;
    QDir().mkpath(def);
    installShipped(def);
    root_ = def;
}

bool TemplateLibrary::usesDefaultRoot() const { return QDir::cleanPath(root_) == QDir::cleanPath(defaultRoot()); }

QString TemplateLibrary::prepareVaultTemplateDir(const QString& vaultDir) {
    if (vaultDir.isEmpty()) return {};
    const QString dir = QDir(vaultDir).filePath(QStringLiteral("templates"));
    const QFileInfo fi(dir);
    // A planted link would take the vault's templates from anywhere on the disk.
    if (isLink(fi)) {
        log::info(kTag, QStringLiteral("the vault's templates folder is a link; not read: ") + dir);
        return {};
    }
    if (fi.exists() && !fi.isDir()) return {};
    if (!fi.exists()) {
        QDir().mkpath(QDir(dir).filePath(QStringLiteral("full")));
        QDir().mkpath(QDir(dir).filePath(QStringLiteral("snippet")));
    }
    return QFileInfo(dir).isDir() ? dir : QString();
}

void TemplateLibrary::setVaultTemplateDir(const QString& folder) { vault_ = folder; }

TemplateLibrary::ScanResult TemplateLibrary::scan(const ScanInput& in) {
    ScanResult r;
    if (!in.root.trimmed().isEmpty()) readFolder(in.root, in.locale, TemplateSource::library, r);
    if (!in.vault.isEmpty()) {
        const QFileInfo vaultInfo(in.vault);
        if (isLink(vaultInfo)) {
            r.skipped << TemplateSkip{QDir::toNativeSeparators(in.vault), TemplateSkip::Reason::link};
        } else if (vaultInfo.canonicalFilePath() != QFileInfo(in.root).canonicalFilePath()) {
            readFolder(in.vault, in.locale, TemplateSource::vault, r);
        }
    }
    sortByTitle(r.full);
    sortByTitle(r.snippets);
    return r;
}

TemplateLibrary::ScanInput TemplateLibrary::scanInput() const { return {root_, vault_, localeFolder()}; }

void TemplateLibrary::apply(ScanResult result) {
    full_ = std::move(result.full);
    snippets_ = std::move(result.snippets);
    skipped_ = std::move(result.skipped);
}

bool TemplateLibrary::loadFromFolder(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    root_ = folder;
    missingChosen_.clear();
    reload();
    return true;
}

void TemplateLibrary::reload() {
    // A scan still running on the worker was asked for before this one: its lists are older.
    ++generation_;
    apply(scan(scanInput()));
    restartWatch();
    emit scanned();
}

QCoro::Task<void> TemplateLibrary::reloadInBackground() {
    const quint64 wanted = ++requested_;
    if (!scanning_) {
        auto running = runScans();
        Q_UNUSED(running);
    }
    while (completed_ < wanted) {
        const Completion<void> pass = passDone_;
        co_await pass;
    }
}

QCoro::Task<void> TemplateLibrary::runScans() {
    scanning_ = true;
    // Requests made during a scan are answered by one more scan after it.
    while (completed_ < requested_) {
        const quint64 answers = requested_;
        const quint64 generation = ++generation_;
        const ScanInput in = scanInput();
        std::optional<ScanResult> result;
        // The library goes with its vault session, which may close while the worker reads.
        const QPointer<TemplateLibrary> self = this;
        try {
            auto scanning = runInWorker([in] { return scan(in); });
            result = co_await std::move(scanning);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("Scanning the template folders"), e);
        }
        // A later turn always: a worker that ended before it was awaited resumes at once, and the
        // caller of reloadInBackground would get the new lists back before its call returned.
        co_await YieldIfTurnSpent{0};
        if (!self) co_return;
        // A root set, or a reload made, meanwhile outdates this scan.
        if (result && generation == generation_) apply(std::move(*result));
        completed_ = answers;
        restartWatch();
        std::exchange(passDone_, Completion<void>{}).complete();
        emit scanned();
    }
    scanning_ = false;
}

void TemplateLibrary::restartWatch() {
    // The root and the vault's folder, with the folders their layout reads (not deeper).
    QStringList folders;
    const QString locale = localeFolder();
    for (const QString& base : {root_, vault_}) {
        if (base.trimmed().isEmpty() || !QFileInfo(base).isDir()) continue;
        const QDir dir(base);
        folders << dir.absolutePath();
        for (const QString& sub : {locale, locale + QStringLiteral("/snippets"), QStringLiteral("full"),
                                   QStringLiteral("snippet"), QStringLiteral("snppit")}) {
            const QFileInfo fi(dir.filePath(sub));
            if (fi.isDir() && !isLink(fi)) folders << fi.absoluteFilePath();
        }
    }
    folders.removeDuplicates();
    folders.sort();
    if (folders == watched_) return;
    watched_ = folders;
    if (!watcher_) {
        watcher_ = new QFileSystemWatcher(this);
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { folderChanged(); });
    }
    if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
    if (!folders.isEmpty()) watcher_->addPaths(folders);
}

void TemplateLibrary::folderChanged() {
    // A burst of events (a copy of many files) makes one scan, 300 ms after the last. The waits
    // are outdated rather than cancelled: the library outlives any one clock a test installs.
    const quint64 due = ++debounceGeneration_;
    Clock::current().schedule(kWatchDebounceMs, [self = QPointer<TemplateLibrary>(this), due] {
        if (!self || due != self->debounceGeneration_) return;
        auto reloading = self->reloadInBackground();
        Q_UNUSED(reloading);
    });
}

}  // namespace skerrow
