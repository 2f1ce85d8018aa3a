#pragma once

// The header on the first printed page, after the note's header style: the title, the meta line
// (tags and the updated date), and by style a subtitle, author line, abstract and cover band.

#include "export/print/print_document_renderer.h"

#include <QDate>
#include <QImage>
#include <QStringList>

namespace skerrow::print {

struct PrintHeaderInfo {
    QString title;
    QString presetId;  // "magazine", "newspaper", "academic", "classic", "minimal"; else the default
    QString subtitle;
    QString authorLine;
    QString abstractText;
    QStringList tags;
    QDate updated;
    bool hasCover = false;  // the style's cover band is shown (empty until the picture is there)
    QString coverId;
    QImage cover;
};

// "a, b  |  2024-03-07"; empty without tags and date.
QString printMetaLine(const QStringList& tags, const QDate& updated);
// None for an empty title.
PrintBlockPtr buildPrintHeader(const PrintHeaderInfo& info, const PrintDocumentRenderer& renderer, double width);

}  // namespace skerrow::print
