#pragma once

// The built-in Mermaid sources a diagram block can start from, in the order the template
// picker shows them, each with its name in both languages.

#include <QString>
#include <vector>

namespace skerrow::diagram {

struct DiagramTemplate {
    QString id;
    QString labelKey;  // kept with the template; the names below are what is shown
    QString iconKey;   // a glyph name of the icon set
    QString code;      // no line break at its end
    QString labelEn;
    QString labelZh;
};

// The 21 templates.
const std::vector<DiagramTemplate>& diagramTemplates();
// The template of that id, or null.
const DiagramTemplate* diagramTemplateById(const QString& id);
// The name in the current language; the id itself for an id without a template.
QString diagramTemplateLabel(const QString& id);
// The first three lines of a template's code, as the picker's cards show them.
QString diagramTemplatePreview(const DiagramTemplate& t);

}  // namespace skerrow::diagram
