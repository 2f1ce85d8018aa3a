#pragma once

// The smart tag assistant's bubble: a header with the proposals' sources and a close button,
// one chip per proposed tag with accept and reject buttons, and "Don't show again" and
// "Accept all". It decides nothing: each action is a callback. A chip's accept or reject runs
// when its 200 ms exit has ended (on the clock facility); a second tap before that replaces
// the first, so only the last chosen action runs, once.

#include "core/tags/recommendation/tag_recommendation.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QColor>
#include <QFrame>
#include <QHash>
#include <QList>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace skerrow {

class SKERROW_APP_API SmartTagBubble : public QFrame {
    Q_OBJECT

public:
    static constexpr qint64 kChipExitMs = 200;
    static inline const QColor kAccent = QColor(0x5C, 0x6B, 0xC0);
    static inline const QColor kRuleColor = QColor(0x26, 0xA6, 0x9A);

    struct Callbacks {
        std::function<void(const TagRecommendation&)> accept;
        std::function<void(const TagRecommendation&)> reject;
        std::function<void()> acceptAll;
        std::function<void()> dismiss;
        std::function<void()> disableForever;
        std::function<void()> interaction;
        // A tag's name for its id; none: the id is shown.
        std::function<std::optional<QString>(const QString& tagId)> tagName;
    };

    SmartTagBubble(QColor ink, QColor surface, Callbacks callbacks, QWidget* parent = nullptr);

    // Chips are kept by tag id, so a chip on its way out keeps its state while others stay.
    void setRecommendations(const QList<TagRecommendation>& recs);
    const QList<TagRecommendation>& recommendations() const { return recs_; }
    // The recommendation's suggested name, else the tag's name, else the id.
    QString displayName(const TagRecommendation& rec) const;
    // "AI", "Rule" / "规则", both (AI first) or none, as the badge shows them.
    QStringList sourceBadges() const;
    QPushButton* acceptButton(const QString& tagId) const;
    QPushButton* rejectButton(const QString& tagId) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Chip;
    void rebuild();
    void retranslate();
    void chipAction(const QString& tagId, bool accept);

    QColor ink_;
    QColor surface_;
    Callbacks cb_;
    QList<TagRecommendation> recs_;
    QLabel* title_ = nullptr;
    QWidget* badges_ = nullptr;
    QPushButton* close_ = nullptr;
    QWidget* chipArea_ = nullptr;
    QPushButton* never_ = nullptr;
    QPushButton* all_ = nullptr;
    QHash<QString, std::shared_ptr<Chip>> chips_;
};

}  // namespace skerrow
