#pragma once

// The section bodies. Each builder writes every text as an English and Chinese
// pair, so both languages have the same blocks.

#include "ui/user_guide_page/guide_sections/guide_blocks.h"

#include <initializer_list>
#include <vector>

namespace skerrow::guide {

struct Tx {
    const char* en;
    const char* zh;
};

struct Tile {
    const char* icon;
    Tx label;
    Tx description;
    GuideColorRole color;
};

class BodyBuilder {
public:
    explicit BodyBuilder(bool chinese) : zh_(chinese) {}
    QString t(const Tx& tx) const { return QString::fromUtf8(zh_ ? tx.zh : tx.en); }
    QString t(const char* en, const char* zh) const { return t(Tx{en, zh}); }
    bool chinese() const { return zh_; }

    void paragraph(Tx text);
    void heading(Tx text, int size = 15);
    void bullets(std::initializer_list<Tx> items);
    void steps(std::initializer_list<Tx> items);
    void tip(Tx text);
    void infoBox(const char* icon, Tx title, Tx text);
    void featureCard(const char* icon, Tx title, Tx text, const char* example = nullptr);
    void detailBox(std::initializer_list<Tx> items);
    void infoGrid(std::initializer_list<Tile> tiles);
    void warningBox(Tx text);
    // The same with texts already chosen (those that carry a key of the program).
    void paragraphText(const QString& text);
    void tipText(const QString& text);
    void bulletTexts(const QStringList& items);
    void detailBoxTexts(const QStringList& items);
    void add(GuideBlock block) { blocks_.push_back(std::move(block)); }
    std::vector<GuideBlock> take() { return std::move(blocks_); }

    QStringList texts(std::initializer_list<Tx> items) const;

private:
    bool zh_;
    std::vector<GuideBlock> blocks_;
};

std::vector<GuideBlock> interfaceSection(bool chinese);
std::vector<GuideBlock> writingSection(bool chinese);
std::vector<GuideBlock> advancedSection(bool chinese);
std::vector<GuideBlock> aiSection(bool chinese);
std::vector<GuideBlock> shortcutsSection(bool chinese);
std::vector<GuideBlock> tagsSection(bool chinese);
std::vector<GuideBlock> remindersSection(bool chinese);
std::vector<GuideBlock> graphSection(bool chinese);
std::vector<GuideBlock> searchSection(bool chinese);
std::vector<GuideBlock> exportSection(bool chinese);
std::vector<GuideBlock> importSection(bool chinese);
std::vector<GuideBlock> noteStyleSection(bool chinese);
std::vector<GuideBlock> vaultSection(bool chinese);
std::vector<GuideBlock> securitySection(bool chinese);
std::vector<GuideBlock> syncSection(bool chinese);
std::vector<GuideBlock> whiteboardSection(bool chinese);
std::vector<GuideBlock> drawingSection(bool chinese);
std::vector<GuideBlock> decorationsSection(bool chinese);

}  // namespace skerrow::guide
