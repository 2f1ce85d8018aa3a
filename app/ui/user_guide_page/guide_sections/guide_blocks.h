#pragma once

// The blocks a guide section's body is made of, as plain data, and the one
// renderer that turns them into widgets. Sections return block lists, so the
// English and the Chinese bodies can be compared without building widgets.

#include "utils/app_api.h"
#include "widgets/common/theme_roles.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

namespace skerrow {

enum class GuideBlockKind {
    paragraph,
    heading,      // semibold sub-heading of `size` points
    bullets,      // `items`
    steps,        // `items`, numbered from 1
    tip,          // `text`
    infoBox,      // `icon`, `title`, `text`
    featureCard,  // `icon`, `title`, `text`, optional `example`
    infoGrid,     // `tiles`
    detailBox,    // tinted box around a bullet list of `items`
    toolbarSample,  // `chips`
    windowPicture,  // `labels`: Nav, Sidebar, Editor, Panel, System Area, Editor Area
    shortcutTable,  // `chips`: one row per chip, key cap then action (the chip's label)
    warningBox,     // `text` beside a warning triangle, in the error colours
    securityCards,  // `tiles` (icon, title, description) as a row of equal centred cards
};

// The colour of an info tile's icon, a role of the theme.
enum class GuideColorRole { primary, secondary, tertiary, outline, error };

struct GuideInfoItem {
    QString icon;
    QString label;
    QString description;
    GuideColorRole color = GuideColorRole::primary;
};

// A chip of the toolbar sample: its key is the program's binding of commandId.
struct GuideChip {
    QString icon;
    QString label;
    QString commandId;
    QString keyText;
};

struct GuideBlock {
    GuideBlockKind kind = GuideBlockKind::paragraph;
    QString text;
    QString title;
    QString icon;
    std::optional<QString> example;
    int size = 15;
    QStringList items;
    std::vector<GuideInfoItem> tiles;
    std::vector<GuideChip> chips;
    QStringList labels;
};

// The guide's colours derived from the theme's roles.
struct SKERROW_APP_API GuidePalette {
    QColor primary, onPrimary, primaryContainer, secondary, secondaryContainer, tertiary, tertiaryContainer;
    QColor onSurface, outline, outlineVariant, error, errorContainer, surfaceHigh, cardBackground, pageBackground;
    bool dark = false;
    static GuidePalette from(const UiColors& colors);
    QColor role(GuideColorRole r) const;
};

// A rounded box painted in a fill with an optional border (no style sheet: the guide
// holds thousands of them and each sheet costs a parse).
class SKERROW_APP_API GuideBox : public QWidget {
    Q_OBJECT
public:
    GuideBox(const QColor& fill, const std::optional<QColor>& border, int radius, QWidget* parent = nullptr);
    // Only the top corners rounded (the contents sheet).
    void setTopCornersOnly(bool on) { topOnly_ = on; }
    // A hairline along the bottom instead of a frame (the card's header).
    void setBottomRule(const QColor& color) { rule_ = color; }
    void setGradient(const QColor& top, const QColor& bottom) { gradient_ = {top, bottom}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    std::optional<QColor> border_;
    std::optional<QColor> rule_;
    std::optional<std::pair<QColor, QColor>> gradient_;
    int radius_;
    bool topOnly_ = false;
};

// A label in a colour through its palette.
SKERROW_APP_API void setGuideTextColor(QWidget* widget, const QColor& color);

// Info grid tile width for an available width: half of it less the gap, 100..160.
SKERROW_APP_API int guideInfoTileWidth(int available);
// The window picture is narrow when its inner width (less 48) is below 314.
SKERROW_APP_API bool guideWindowPictureNarrow(int offered);

// One widget per block; a section body is a column of them.
SKERROW_APP_API QWidget* buildGuideBlock(const GuideBlock& block, const GuidePalette& palette, QWidget* parent);
SKERROW_APP_API QWidget* buildGuideBody(const std::vector<GuideBlock>& blocks, const GuidePalette& palette,
                                        QWidget* parent);

// A wrapping grid of equal tiles whose width follows guideInfoTileWidth.
class SKERROW_APP_API GuideInfoGrid : public QWidget {
    Q_OBJECT
public:
    GuideInfoGrid(const std::vector<GuideInfoItem>& items, const GuidePalette& palette, QWidget* parent = nullptr);
    int tileWidth() const { return tileWidth_; }
    int columns() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {100, 40}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int arrange(int width, bool apply) const;
    std::vector<QWidget*> tiles_;
    mutable int tileWidth_ = 160;
};

// The interface section's picture: four region blocks over two area labels. On a
// narrow offer the region row keeps 334 px and scrolls sideways.
class SKERROW_APP_API GuideWindowPicture : public QWidget {
    Q_OBJECT
public:
    GuideWindowPicture(const QStringList& labels, const GuidePalette& palette, QWidget* parent = nullptr);
    bool isNarrow() const { return narrow_; }
    QWidget* regionRow() const { return row_; }
    QWidget* regionBlock(int index) const { return blocks_.value(index); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyWidth();
    QWidget* row_;
    QWidget* rowHolder_;
    class QScrollArea* strip_;
    QList<QWidget*> blocks_;
    bool narrow_ = false;
};

}  // namespace skerrow
