#pragma once

// Domains group a vault's tags (work, study, health, ...), each with a
// bilingual label, an icon, a light and a dark colour and its member tags.
// The accepted list is stored per vault in "tag_domains".

#include "core/tags/tag_events.h"
#include "core/tags/tag_style.h"
#include "core/tags/tag_vault_files.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class TagServiceV2;

enum class DomainSource { ai, rule, user };

struct TagDomain {
    QString id;
    QString label;
    QString labelEn;
    std::optional<QString> iconName;
    std::optional<quint32> colorLight;  // ARGB
    std::optional<quint32> colorDark;
    QStringList tagIds;
    DomainSource source = DomainSource::ai;
    double confidence = 0.8;
    qint64 sortOrder = 999;

    // The icon-font code point of iconName, else the label glyph.
    char32_t resolveIcon() const;
    // The stored colour for the brightness, else a palette pair picked by a stable hash of the id.
    QColor resolveColor(Brightness brightness) const;

    json::Object toJson() const;
    static TagDomain fromJson(const json::Object& json);
    friend bool operator==(const TagDomain&, const TagDomain&) = default;
};

// The 15 light/dark pairs domains without colours take.
const QList<ColorPair>& domainPalette();
// The domain icon keys in table order.
QStringList domainIconNames();

// The domains of one vault, held by its tag service.
class TagDomainService {
public:
    TagDomainService();
    TagDomainService(const TagDomainService&) = delete;
    TagDomainService& operator=(const TagDomainService&) = delete;

    // Binds the vault's files and reads its domains; a failed save is told through the vault's
    // tag service while it lives (tags points at it until it goes). Never raises.
    QCoro::Task<void> loadForVault(std::shared_ptr<TagVaultFiles> files, std::weak_ptr<TagServiceV2*> tags = {});
    // Sorted by sort order, lowest first; the stored list is left sorted.
    QList<TagDomain> domains();
    bool hasDomains() const { return !domains_.isEmpty(); }
    // The ids, in order, that no domain lists.
    QStringList uncategorizedTags(const QStringList& tagIds) const;
    // Raises when the list could not be written (the user is told through the tag service).
    QCoro::Task<void> setDomains(QList<TagDomain> domains);
    // Writes the list as it is held.
    QCoro::Task<void> save();
    TagDomainEvents& events() { return *events_; }
    void resetForTesting();

private:
    void load();

    QList<TagDomain> domains_;
    std::shared_ptr<TagVaultFiles> files_;
    std::weak_ptr<TagServiceV2*> tags_;
    std::unique_ptr<TagDomainEvents> events_;
};

}  // namespace skerrow
