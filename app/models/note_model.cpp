#include "models/note_model.h"

#include "utils/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <memory>
#include <mutex>

namespace skerrow {

// ---- NoteKind -------------------------------------------------------------

namespace {

const char* const kKindNames[] = {"note", "task", "project", "meeting", "reference", "journal"};

}  // namespace

const std::array<NoteKind, 6>& allNoteKinds() {
    static const std::array<NoteKind, 6> kinds = {NoteKind::note,    NoteKind::task,      NoteKind::project,
                                                  NoteKind::meeting, NoteKind::reference, NoteKind::journal};
    return kinds;
}

QString noteKindName(NoteKind kind) { return QLatin1String(kKindNames[int(kind)]); }

QString noteKindText(NoteKind kind) { return QStringLiteral("NoteKind.") + noteKindName(kind); }

std::optional<NoteKind> noteKindFromName(const QString& name) {
    for (NoteKind kind : allNoteKinds())
        if (name == QLatin1String(kKindNames[int(kind)])) return kind;
    return std::nullopt;
}

NoteKind migrateKind(const QString& storedName) {
    if (storedName == QLatin1String("diary")) return NoteKind::journal;
    return noteKindFromName(storedName).value_or(NoteKind::note);  // "idea", "other" and the rest
}

// ---- TagPolicy ------------------------------------------------------------

TagPolicy TagPolicy::fromJson(const json::Object& json) {
    TagPolicy p;
    p.dynamicEnabled = json::boolOr(json, "dynamic_enabled", true);
    p.autoSuggest = json::boolOr(json, "auto_suggest", p.dynamicEnabled);
    p.maxTags = json::optInt(json, "max_tags").value_or(20);
    p.inheritParentTags = json::boolOr(json, "inherit_parent_tags", false);
    p.allowMultiParent = json::boolOr(json, "allow_multi_parent", false);
    return p;
}

json::Object TagPolicy::toJson() const {
    json::Object o;
    o["auto_suggest"] = autoSuggest;
    o["max_tags"] = std::int64_t(maxTags);
    o["inherit_parent_tags"] = inheritParentTags;
    o["dynamic_enabled"] = dynamicEnabled;
    o["allow_multi_parent"] = allowMultiParent;
    return o;
}

// ---- NoteTags -------------------------------------------------------------

NoteTags NoteTags::fromJson(const json::Object& json) {
    NoteTags t;
    if (const json::Array* list = json::optArray(json, "assignments")) {
        for (const auto& element : *list)
            if (element.is_object()) t.assignments.push_back(TagAssignment::fromJson(element.get_object()));
    }
    if (const json::Object* policy = json::optObject(json, "policy")) t.policy = TagPolicy::fromJson(*policy);
    if (const json::Object* styles = json::optObject(json, "styles")) t.styles = *styles;
    return t;
}

json::Object NoteTags::toJson() const {
    json::Object o;
    json::Array list;
    for (const auto& a : assignments) list.emplace_back(a.toJson());
    o["assignments"] = std::move(list);
    o["policy"] = policy.toJson();
    if (!styles.empty()) o["styles"] = styles;
    return o;
}

QList<TagAssignment> NoteTags::staticTags() const {
    QList<TagAssignment> out;
    for (const auto& a : assignments)
        if (a.kind == TagKind::static_) out.push_back(a);
    return out;
}

QStringList NoteTags::staticTagIds() const {
    QStringList out;
    for (const auto& a : assignments)
        if (a.kind == TagKind::static_) out.push_back(a.tagId);
    return out;
}

QList<TagAssignment> NoteTags::publicStaticTags() const {
    QList<TagAssignment> out;
    for (const auto& a : assignments)
        if (a.kind == TagKind::static_ && a.visibility == TagVisibility::public_) out.push_back(a);
    return out;
}

bool NoteTags::hasTag(const QString& tagId) const {
    for (const auto& a : assignments)
        if (a.tagId == tagId) return true;
    return false;
}

void NoteTags::addUserTag(const QString& tagId) {
    removeTag(tagId);
    assignments.push_back(TagAssignment::userStatic(tagId));
}

void NoteTags::removeTag(const QString& tagId) {
    assignments.removeIf([&tagId](const TagAssignment& a) { return a.tagId == tagId; });
}

// ---- NoteMeta -------------------------------------------------------------

NoteMeta::NoteMeta(QString title_, bool pinned_, NoteKind kind_, std::optional<qint64> createdMs_, QStringList tags,
                   NoteMetaOptions o)
    : title(std::move(title_)),
      aliases(std::move(o.aliases)),
      pinned(pinned_),
      kind(kind_),
      hidden(o.hidden),
      enc(o.enc),
      hasNp(o.hasNp),
      dropCapEnabled(o.dropCapEnabled),
      alg(std::move(o.alg)),
      salt(std::move(o.salt)),
      nonce(std::move(o.nonce)),
      mac(std::move(o.mac)),
      createdMs(createdMs_),
      updatedMs(o.updatedMs),
      headerPresetId(std::move(o.headerPresetId)),
      subtitle(std::move(o.subtitle)),
      authorLine(std::move(o.authorLine)),
      abstractText(std::move(o.abstractText)),
      coverImageId(std::move(o.coverImageId)),
      customPresetId(std::move(o.customPresetId)),
      titleAlign(std::move(o.titleAlign)),
      pageZoom(o.pageZoom),
      dueDateMs(o.dueDateMs),
      reminderMinutesBefore(o.reminderMinutesBefore),
      remindAtMs(o.remindAtMs),
      remindFiredMs(o.remindFiredMs),
      styleOverride(std::move(o.styleOverride)),
      tagsV2(std::move(o.tagsV2)),
      tags_(std::move(tags)) {}

QStringList NoteMeta::tags(const TagNames& names) const {
    if (!tagsV2) return tags_;
    QStringList out;
    for (const auto& a : tagsV2->publicStaticTags()) out.push_back(names.displayName(a.tagId));
    return out;
}

void NoteMeta::setTags(const QStringList& tags, TagNames& names) {
    // The assignments may differ from the legacy list (read from a document that keeps only
    // them): they follow the list even when the list is unchanged.
    if (tags == tags_ && !tagsV2) return;
    tags_ = tags;
    if (tagsV2) syncV2FromLegacy(tags, names);
}

void NoteMeta::syncV2FromLegacy(const QStringList& tagNames, TagNames& names) {
    const QStringList before = tagsV2->staticTagIds();
    const QSet<QString> current(before.begin(), before.end());
    QSet<QString> wanted;
    for (const QString& name : tagNames) {
        const QString id = names.ensureTag(name);
        wanted.insert(id);
        if (!current.contains(id)) tagsV2->addUserTag(id);
    }
    for (const QString& id : before)
        if (!wanted.contains(id)) tagsV2->removeTag(id);
}

std::optional<QDateTime> NoteMeta::created() const {
    if (!createdMs) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*createdMs);
}

std::optional<QDateTime> NoteMeta::dueDate() const {
    if (!dueDateMs) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*dueDateMs);
}

void NoteMeta::setDueDate(const std::optional<QDateTime>& time) {
    if (time)
        dueDateMs = time->toMSecsSinceEpoch();
    else
        dueDateMs.reset();
}

bool NoteMeta::isDueSoon() const {
    if (kind != NoteKind::task || !dueDateMs) return false;
    const qint64 left = *dueDateMs - Clock::current().nowMs();
    return left > 0 && left <= 86'400'000;
}

bool NoteMeta::isOverdue() const {
    return kind == NoteKind::task && dueDateMs && *dueDateMs < Clock::current().nowMs();
}

void NoteMeta::addAlias(const QString& alias) {
    const QString trimmed = alias.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(title, Qt::CaseInsensitive) == 0) return;
    for (const QString& existing : aliases)
        if (existing.compare(trimmed, Qt::CaseInsensitive) == 0) return;
    aliases.push_back(trimmed);
}

// ---- NoteEntry ------------------------------------------------------------

NoteEntry::NoteEntry(QString file, NoteMeta meta_, QString text_, std::optional<qint64> updatedMs, bool masked_)
    : meta(std::move(meta_)), text(std::move(text_)), masked(masked_), file_(std::move(file)) {
    if (updatedMs) meta.updatedMs = *updatedMs;
    // The list names a vault note by its index path or by its primary document's file.
    if (file_.endsWith(QLatin1String(".md.enc")) || file_.endsWith(QLatin1String(".json.enc"))) {
        if (std::optional<NoteId> id = NoteId::tryFrom(this->id())) noteId_ = std::move(*id);
    }
}

NoteEntry::NoteEntry(NoteId id, const QString& vaultDir, NoteMeta meta_, QString text_, std::optional<qint64> updatedMs,
                     bool masked_)
    : NoteEntry(id.isEmpty() ? QDir(vaultDir).filePath(QStringLiteral("notes/.md.enc")) : QString(), std::move(meta_),
                std::move(text_), updatedMs, masked_) {
    if (id.isEmpty()) return;  // the path above names no note
    // The id the path would give back (a safe id holds no separator): the caller's string.
    noteId_ = std::move(id);
    file_ = vaultDir;
    nominal_ = true;
}

QString NoteEntry::path() const {
    if (!nominal_) return file_;
    return QDir(file_).filePath(QStringLiteral("notes/%1.md.enc").arg(noteId_.toString()));
}

QString NoteEntry::vaultDir() const {
    if (!isVaultNote()) return {};
    QDir dir = QFileInfo(path()).dir();
    dir.cdUp();
    return QDir::cleanPath(dir.path());
}

QString NoteEntry::id() const {
    // Set only from this same file name: the shared string, not a copy per call.
    if (!noteId_.isEmpty()) return noteId_.toString();
    const qsizetype cut = std::max(file_.lastIndexOf(QLatin1Char('/')), file_.lastIndexOf(QLatin1Char('\\')));
    const QString name = file_.mid(cut + 1);
    for (const char* suffix : {".md.enc", ".enc", ".md"}) {
        const QLatin1String s(suffix);
        if (name.endsWith(s)) return name.chopped(s.size());
    }
    return name;
}

void NoteEntry::setTitle(const QString& title) {
    if (title == meta.title) return;
    meta.title = title;
    dirty = true;
    notifyListeners();
}

void NoteEntry::setBody(const QString& body) {
    if (body == text) return;
    text = body;
    dirty = true;
    meta.updatedMs = Clock::current().nowMs();
}

QDateTime NoteEntry::updated() const { return QDateTime::fromMSecsSinceEpoch(meta.updatedMs.value_or(0)); }

void NoteEntry::setUpdated(const QDateTime& time) { meta.updatedMs = time.toMSecsSinceEpoch(); }

void NoteEntry::setTags(const QStringList& tags, TagNames& names) {
    // Without structured tags the list read is the stored one: an equal list is no change.
    // With them every set goes through and the meta compares with its legacy list.
    if (!meta.tagsV2 && tags == meta.legacyTags()) return;
    meta.setTags(tags, names);
    dirty = true;
    notifyListeners();
}

void NoteEntry::setPinned(bool pinned) {
    if (pinned == meta.pinned) return;
    meta.pinned = pinned;
    dirty = true;
    notifyListeners();
}

NoteEntry::ListenerId NoteEntry::addListener(Listener listener) {
    if (!listeners_) listeners_ = std::make_unique<Listeners>();
    const ListenerId id = listeners_->next++;
    listeners_->list.emplace_back(id, std::move(listener));
    return id;
}

void NoteEntry::removeListener(ListenerId id) {
    if (listeners_) std::erase_if(listeners_->list, [id](const auto& entry) { return entry.first == id; });
}

namespace {

// The listeners of every entry, replaced whole on a change so that a round runs on a list
// nobody changes under it.
struct AnyListeners {
    using List = std::vector<std::pair<NoteEntry::ListenerId, std::shared_ptr<const NoteEntry::AnyListener>>>;
    std::mutex mutex;
    std::shared_ptr<const List> list = std::make_shared<const List>();
    NoteEntry::ListenerId next = 1;
};

AnyListeners& anyListeners() {
    static AnyListeners listeners;
    return listeners;
}

}  // namespace

NoteEntry::ListenerId NoteEntry::addAnyListener(AnyListener listener) {
    AnyListeners& all = anyListeners();
    std::lock_guard lock(all.mutex);
    auto list = std::make_shared<AnyListeners::List>(*all.list);
    const ListenerId id = all.next++;
    list->emplace_back(id, std::make_shared<const AnyListener>(std::move(listener)));
    all.list = std::move(list);
    return id;
}

void NoteEntry::removeAnyListener(ListenerId id) {
    AnyListeners& all = anyListeners();
    std::lock_guard lock(all.mutex);
    auto list = std::make_shared<AnyListeners::List>(*all.list);
    std::erase_if(*list, [id](const auto& l) { return l.first == id; });
    all.list = std::move(list);
}

void NoteEntry::notifyListeners() {
    // Listeners added during the round wait for the next one; removed ones are skipped.
    std::vector<ListenerId> ids;
    if (listeners_) {
        ids.reserve(listeners_->list.size());
        for (const auto& entry : listeners_->list) ids.push_back(entry.first);
    }
    for (ListenerId id : ids) {
        auto& list = listeners_->list;
        auto it = std::find_if(list.begin(), list.end(), [id](const auto& e) { return e.first == id; });
        if (it == list.end()) continue;
        Listener call = it->second;  // the listener may remove itself while running
        call();
    }
    std::shared_ptr<const AnyListeners::List> round;
    {
        AnyListeners& all = anyListeners();
        std::lock_guard lock(all.mutex);
        round = all.list;
    }
    for (const auto& [id, listener] : *round) {
        {
            // One removed during the round is skipped.
            AnyListeners& all = anyListeners();
            std::lock_guard lock(all.mutex);
            const auto& now = *all.list;
            if (std::none_of(now.begin(), now.end(), [&id = id](const auto& l) { return l.first == id; })) continue;
        }
        (*listener)(*this);
    }
}

}  // namespace skerrow
