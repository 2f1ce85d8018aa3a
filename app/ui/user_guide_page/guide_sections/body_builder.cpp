#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

QStringList BodyBuilder::texts(std::initializer_list<Tx> items) const {
    QStringList out;
    for (const Tx& tx : items) out << t(tx);
    return out;
}

void BodyBuilder::paragraph(Tx text) {
    GuideBlock b;
    b.kind = GuideBlockKind::paragraph;
    b.text = t(text);
    add(std::move(b));
}

void BodyBuilder::heading(Tx text, int size) {
    GuideBlock b;
    b.kind = GuideBlockKind::heading;
    b.text = t(text);
    b.size = size;
    add(std::move(b));
}

void BodyBuilder::bullets(std::initializer_list<Tx> items) {
    GuideBlock b;
    b.kind = GuideBlockKind::bullets;
    b.items = texts(items);
    add(std::move(b));
}

void BodyBuilder::steps(std::initializer_list<Tx> items) {
    GuideBlock b;
    b.kind = GuideBlockKind::steps;
    b.items = texts(items);
    add(std::move(b));
}

void BodyBuilder::tip(Tx text) {
    GuideBlock b;
    b.kind = GuideBlockKind::tip;
    b.text = t(text);
    add(std::move(b));
}

void BodyBuilder::infoBox(const char* icon, Tx title, Tx text) {
    GuideBlock b;
    b.kind = GuideBlockKind::infoBox;
    b.icon = QLatin1String(icon);
    b.title = t(title);
    b.text = t(text);
    add(std::move(b));
}

void BodyBuilder::featureCard(const char* icon, Tx title, Tx text, const char* example) {
    GuideBlock b;
    b.kind = GuideBlockKind::featureCard;
    b.icon = QLatin1String(icon);
    b.title = t(title);
    b.text = t(text);
    if (example) b.example = QString::fromUtf8(example);
    add(std::move(b));
}

void BodyBuilder::detailBox(std::initializer_list<Tx> items) {
    GuideBlock b;
    b.kind = GuideBlockKind::detailBox;
    b.items = texts(items);
    add(std::move(b));
}

void BodyBuilder::infoGrid(std::initializer_list<Tile> tiles) {
    GuideBlock b;
    b.kind = GuideBlockKind::infoGrid;
    for (const Tile& tile : tiles)
        b.tiles.push_back({QLatin1String(tile.icon), t(tile.label), t(tile.description), tile.color});
    add(std::move(b));
}

void BodyBuilder::warningBox(Tx text) {
    GuideBlock b;
    b.kind = GuideBlockKind::warningBox;
    b.icon = QStringLiteral("warning");
    b.text = t(text);
    add(std::move(b));
}

void BodyBuilder::paragraphText(const QString& text) {
    GuideBlock b;
    b.kind = GuideBlockKind::paragraph;
    b.text = text;
    add(std::move(b));
}

void BodyBuilder::tipText(const QString& text) {
    GuideBlock b;
    b.kind = GuideBlockKind::tip;
    b.text = text;
    add(std::move(b));
}

void BodyBuilder::bulletTexts(const QStringList& items) {
    GuideBlock b;
    b.kind = GuideBlockKind::bullets;
    b.items = items;
    add(std::move(b));
}

void BodyBuilder::detailBoxTexts(const QStringList& items) {
    GuideBlock b;
    b.kind = GuideBlockKind::detailBox;
    b.items = items;
    add(std::move(b));
}

}  // namespace skerrow::guide
