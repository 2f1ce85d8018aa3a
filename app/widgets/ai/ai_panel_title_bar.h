#pragma once

// The suggestion panel's title bar: a sparkle, the title, a spinner while an answer comes, and
// a close button; the whole bar drags the panel. For a translation whose language may change,
// the title ends in a chip with the target language that opens a row of language chips.

#include "core/ai/writing/ai_writing_service.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QColor>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace skerrow {

// A language's own name and its English name, for the chips.
struct AiLanguageNames {
    QString native;
    QString english;
};
SKERROW_APP_API AiLanguageNames aiLanguageNames(AiTranslateLanguage language);

class SKERROW_APP_API AiPanelTitleBar : public QWidget {
    Q_OBJECT

public:
    // withLanguage: the title carries the language chip.
    AiPanelTitleBar(QColor ink, QColor accent, std::optional<AiTranslateLanguage> language, bool withLanguage,
                    QWidget* parent);

    void setTitle(const QString& title);
    QString title() const;
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    std::optional<AiTranslateLanguage> language() const { return language_; }
    bool pickerOpen() const;
    void setPickerOpen(bool open);
    // A chip picked: the current language only closes the row; another is taken and announced.
    void pick(AiTranslateLanguage language);

    QPushButton* languageChip() const { return chip_; }
    QPushButton* closeButton() const { return close_; }
    // The picker row (placed by the panel under the bar) and its chips in order.
    QWidget* pickerRow() const { return picker_; }
    const std::vector<QPushButton*>& languageChips() const { return chips_; }

signals:
    void languagePicked(AiTranslateLanguage language);
    void closeRequested();
    void dragged(QPoint delta);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refreshChip();
    void tick();

    QColor ink_, accent_;
    std::optional<AiTranslateLanguage> language_;
    QLabel* title_ = nullptr;
    QLabel* spinner_ = nullptr;
    QPushButton* chip_ = nullptr;
    QPushButton* close_ = nullptr;
    QWidget* picker_ = nullptr;
    std::vector<QPushButton*> chips_;
    bool busy_ = false;
    int phase_ = 0;
    Timer spin_;
    std::optional<QPoint> dragFrom_;
};

}  // namespace skerrow
