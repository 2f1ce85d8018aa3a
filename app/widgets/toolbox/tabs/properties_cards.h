#pragma once

// The properties tab's colours (from the paper) and its five information cards: statistics,
// timeline, security, version history and file location. Each card is built anew with the tab;
// a control in one hands over to the tab's callbacks.

#include "models/note_model.h"
#include "utils/app_api.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class QWidget;
class QLabel;

namespace skerrow {

struct PropertiesColors {
    enum class Accent { blue, teal, green, purple, orange, grey, red, indigo, pink, cyan };
    bool dark = false;
    QColor paper, main, secondary, cardBackground, cardBorder;
    // Shade 300 on dark paper, 600 on light (grey 400 and 600).
    QColor accent(Accent a) const;
    static PropertiesColors fromPaper(const QString& paperHex);
};

// Size and modification time of the note's stored file.
struct NoteFileStat {
    qint64 size = 0;
    QDateTime modified;
};

namespace properties {

// The caption row shared by the sections: a glyph, 6 px, the caption (11 px, weight 600).
SKERROW_APP_API QWidget* sectionHeader(const QString& caption, const QString& glyph, const QColor& colour, QWidget* parent);
// A box with 16 px inner margin, the card background and border, corner radius 12.
SKERROW_APP_API QWidget* card(const PropertiesColors& c, QWidget* parent);

struct CardInputs {
    const NoteMeta* meta = nullptr;
    QString path;
    QString body;
    std::optional<NoteFileStat> fileStat;
    qint64 nowMs = 0;
    std::function<void()> pickCreatedDate, toggleNoteLock, showHistory;
    std::function<void(const QString& text, const QString& label)> copy;
};

SKERROW_APP_API QWidget* statsCard(const PropertiesColors& c, const CardInputs& in, QWidget* parent);
SKERROW_APP_API QWidget* timelineCard(const PropertiesColors& c, const CardInputs& in, QWidget* parent);
SKERROW_APP_API QWidget* securityCard(const PropertiesColors& c, const CardInputs& in, QWidget* parent);
SKERROW_APP_API QWidget* historyCard(const PropertiesColors& c, const CardInputs& in, QWidget* parent);
SKERROW_APP_API QWidget* pathCard(const PropertiesColors& c, const CardInputs& in, QWidget* parent);

}  // namespace properties

}  // namespace skerrow
