#pragma once

// The card that greets the user at the top of the sidebar once a day: the greeting for the
// hour with a collapse button, the moment card (a fixed message of the day period, or the
// AI's, which fades in), the counts of notes updated today and this week, and up to five
// cards of the notes updated last. Each panel asks for its AI message once, when made; the
// page makes a new one each time it shows it and hears every tap.

#include "services/explorer/filter_pipeline.h"
#include "utils/app_api.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace skerrow::sidebar {

class CardHeightBox;
class ClockFade;

class SKERROW_APP_API WelcomePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxNotes = 5;
    static constexpr qint64 kMomentFadeMs = 320;
    // The card's height changes move over this time, at an even pace.
    static constexpr qint64 kResizeMs = 300;

    struct State {
        int todayCount = 0;
        int weekCount = 0;
        explorer::EntryList recentNotes;  // newest first
    };
    struct Actions {
        std::function<void(explorer::Entry)> onOpenNote;
        std::function<void()> onCollapse;
    };
    explicit WelcomePanel(Actions actions, QWidget* parent = nullptr);
    ~WelcomePanel() override;

    // Built afresh; the greeting and a fixed message follow the clock at each build.
    void setState(State state);
    const State& state() const { return state_; }
    void retranslate() { build(); }

    QString greeting() const;
    QString momentText() const;
    std::optional<QString> aiMoment() const { return aiMoment_; }
    // The card as now built (an older one waits for its deletion).
    QWidget* card() const { return content_; }
    // The frame whose height follows the card's.
    CardHeightBox* cardBox() const { return box_; }
    // "collapse", "note_<n>"; null when not shown.
    QToolButton* control(const QString& name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void startAiMoment();

    Actions actions_;
    State state_;
    std::optional<QString> aiMoment_;
    QWidget* content_ = nullptr;
    CardHeightBox* box_ = nullptr;
    QLabel* greeting_ = nullptr;
    QLabel* moment_ = nullptr;
    std::unique_ptr<ClockFade> momentFade_;
};

}  // namespace skerrow::sidebar
