#pragma once

// The page style's writes into the open pane, shared by the toolbox's style tab and the editor
// style dialog: the note's own style goes into its metadata, kind themes and global values
// into the settings as patches on the pane's current settings. The look changes at once; the
// owner stores staged settings once the edits rest (a slider's drag is many edits).

#include "config/app_settings.h"
#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace skerrow {

class PaneMeta;
struct PageLayoutUpdate;
struct PageStyleWrite;
struct PageTabInputs;

class SKERROW_APP_API PanePageStyle {
public:
    struct Surface {
        QWidget* pane = nullptr;  // the preset questions' parent
        std::function<bool()> locked;
        // The settings the pane draws with until the owner's next change.
        std::function<void(const AppSettings&)> keepLocal;
        // The pane drawn again in its current look (nothing while it is being taken down).
        std::function<void()> restyle;
        // A settings change of the pane's own: kept, handed to the owner and drawn.
        std::function<void(const AppSettings&)> settingsChanged;
    };
    static constexpr qint64 kStagedSettingsDelayMs = 400;

    PanePageStyle(PaneState& state, PaneMeta& meta, Surface surface);
    ~PanePageStyle();
    PanePageStyle(const PanePageStyle&) = delete;
    PanePageStyle& operator=(const PanePageStyle&) = delete;

    void noteStyleChanged(const std::optional<NoteStyleOverride>& style);
    void kindThemeChanged(NoteKind kind, const std::optional<NoteStyleOverride>& theme);
    void pageLayoutChanged(const PageLayoutUpdate& update);
    void apply(const PageStyleWrite& write);
    // Drawn at once, handed to the owner once the edits rest.
    void stage(const AppSettingsPatch& patch);
    // What is staged goes to the owner now.
    void flush();
    // The toolbox's style tab over the open note.
    PageTabInputs tabInputs();

private:
    // A stored preset list that could not be read, kept beside the settings (false: not kept).
    bool keepUnreadablePresets(const QString& text);

    PaneState& state_;
    PaneMeta& meta_;
    Surface surface_;
    std::optional<AppSettings> staged_;
    Timer timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
