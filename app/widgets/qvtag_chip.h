#pragma once

// The small pill that shows one tag everywhere: it draws a TagStyle in one of
// six variants, applies the style's dynamic rules against its own deadline,
// completion and depth, adds glow, pulse and opacity, and reports taps and
// selection to its owner. It never changes its own selection.

#include "utils/app_api.h"
#include "core/tags/tag_style.h"

#include <QDateTime>
#include <QFont>
#include <QPointer>
#include <QIcon>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace skerrow {

struct TagThemeTokens {
    int fontSize;
    int iconSize;
    int paddingH;
    int paddingV;
    static const TagThemeTokens dense;
    static const TagThemeTokens regular;
};

// Loads the tag icon font once; its family name, or empty when it cannot be loaded.
SKERROW_APP_API QString tagIconFontFamily();
// The icon font at a pixel size.
SKERROW_APP_API QFont tagIconFont(int pixelSize);
// The text that shows the named glyph in the icon font.
SKERROW_APP_API QString tagIconGlyph(QStringView glyphName);
// Glyph text of the icon font drawn in a colour as an icon of size pixels, sharp on
// high-density screens.
SKERROW_APP_API QIcon tagIconTextIcon(const QString& glyphText, const QColor& color, int size);
// Draws those icons on the calling thread (any thread) and keeps them, so that tagIconTextIcon
// hands them out instead of drawing them: a worker draws the first screen's icons while the
// window is built.
struct IconTextRequest {
    QString glyphText;
    QColor color;
    int size = 0;
};
SKERROW_APP_API void prepareTagIconTextIcons(const QList<IconTextRequest>& icons);

class SKERROW_APP_API QVTagChip : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        std::optional<QString> colorHex;  // only without a style
        bool filled = false;               // only without a style
        std::optional<TagStyle> style;
        bool selected = false;
        bool selectable = false;
        bool dense = false;
        std::optional<int> count;
        bool isCompleted = false;
        std::optional<QDateTime> deadline;
        int depth = 0;
    };

    // The style after its dynamic rules, the opacity they ask for, and whether it pulses.
    struct Resolved {
        TagStyle style;
        std::optional<double> opacity;
        bool pulse = false;
    };

    // What one chip draws, resolved for a brightness (also what tests read).
    struct Look {
        TagStyle style;  // after the dynamic rules
        PillVariant variant = PillVariant::soft;
        QColor primary;
        QColor background;  // transparent for gradients (they paint their gradient)
        std::optional<QColor> border;
        double borderWidth = 0;
        QColor content;
        double radius = 6;
        std::optional<double> opacity;  // the layer's opacity, when below 1
        bool pulse = false;
        std::optional<QColor> glowColor;  // the glow shadow colour, when glowing
        double glowSpread = 0;
        double glowBlur = 0;
        int fontWeight = 500;
        bool strikethrough = false;
        QString leadingText;  // the count badge text, when shown
    };

    explicit QVTagChip(Options options, QWidget* parent = nullptr);
    static QVTagChip* fromStyle(const QString& label, const TagStyle& style, QWidget* parent = nullptr);
    ~QVTagChip() override;

    const Options& options() const { return options_; }
    void setOptions(Options options);
    // The brightness the chip resolves its colours in; by default the palette's.
    void setBrightness(std::optional<Brightness> brightness);
    Brightness brightness() const;

    // Called on a tap when set; else a selectable chip calls onSelected with !selected.
    std::function<void()> onTap;
    std::function<void(bool)> onSelected;

    Look look() const;
    static Resolved resolveDynamicStyle(const TagStyle& style, Brightness brightness, const Options& options,
                                        const QDateTime& now);
    // "7", "99", "99+".
    static QString countText(int count) { return count > 99 ? QStringLiteral("99+") : QString::number(count); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void handleTap();
    void restartEffects();
    QFont labelFont(const Look& look) const;
    QFont badgeFont() const;
    QSizeF contentSize(const Look& look) const;
    double margin(const Look& look) const;
    const TagThemeTokens& tokens() const { return options_.dense ? TagThemeTokens::dense : TagThemeTokens::regular; }

    Options options_;
    std::optional<Brightness> brightness_;
    bool pressed_ = false;
    bool hovered_ = false;
    double pulseScale_ = 1.0;
    double checkProgress_ = 0;  // 0..1: the selection mark's slot
    QPointer<QVariantAnimation> pulse_;
    QPointer<QVariantAnimation> check_;
};

}  // namespace skerrow
