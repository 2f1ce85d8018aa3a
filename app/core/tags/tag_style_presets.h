#pragma once

// Ready-made styles: the guess from a tag's name, the built-in presets the
// style editor offers, and the presets the user saves.

#include "core/tags/tag_style.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace skerrow {

namespace SmartPresets {
// The style of the first keyword group the lower-cased name contains, else a
// colour chosen by a stable hash of the name.
TagStyle suggestForName(const QString& name);
TagStyle styleFromHash(const QString& name);
}  // namespace SmartPresets

struct TagStylePreset {
    QString id;
    QString name;
    TagStyle style;
    bool isBuiltIn = false;
    json::Object toJson() const;
};

namespace BuiltInPresets {
const QList<TagStylePreset>& all();
}

// A preset's name in the interface's language: a built-in name "工作 / Work" holds both, Chinese
// first; a name without the separator is shown as it is.
QString presetDisplayName(const QString& name);

class TagStylePresetManager {
public:
    static TagStylePresetManager& instance();

    // A preset with id "custom_" and the time in milliseconds; ids made within one
    // millisecond still differ. Not added.
    TagStylePreset createPresetFromStyle(const QString& name, const TagStyle& style);
    QCoro::Task<void> addPreset(TagStylePreset preset);
    const QList<TagStylePreset>& presets() const { return presets_; }
    void resetForTesting() { presets_.clear(); }

private:
    TagStylePresetManager() = default;
    QList<TagStylePreset> presets_;
    qint64 lastIdMs_ = 0;
};

}  // namespace skerrow
