// Blocks in whole rule units: the snapper's size, its child at the top with the added height
// empty below, its intrinsic height, no new layout for the same unit, and when the builders'
// step leaves a block as it is.

#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/rule_unit_snapper.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::kit;

namespace {

// A block of a fixed height that counts its layouts.
class FixedBlock final : public AtomicComponent {
public:
    explicit FixedBlock(double height, int* layouts = nullptr) : AtomicComponent(StyleProps{}), height_(height), layouts_(layouts) {}
    void layout(double width) override {
        if (layouts_) ++*layouts_;
        size_ = QSizeF(width, height_);
    }
    void paint(QPainter&, const PaintContext&) const override {}

private:
    double height_;
    int* layouts_;
};

rich::EditorTypography typography(bool lined, double unit) {
    rich::EditorTypography t;
    t.lined = lined;
    t.measuredLine = unit;
    return t;
}

}  // namespace

TEST(RuleUnitSnapper, RaisesTheHeightAndKeepsTheChildAtTheTop) {
    struct Case {
        double child, unit, height;
    };
    for (const Case& c : {Case{24, 24, 24}, Case{24.01, 24, 48}, Case{10, 24, 24}, Case{0, 24, 0}, Case{30, 0, 30}}) {
        RuleUnitSnapper s(std::make_unique<FixedBlock>(c.child), c.unit);
        s.layout(300);
        EXPECT_DOUBLE_EQ(s.size().height(), c.height) << c.child << " / " << c.unit;
        EXPECT_DOUBLE_EQ(s.size().width(), 300);
        // The added height lies empty below the child (a hosted widget is not stretched over it).
        EXPECT_DOUBLE_EQ(s.trailingSpace(), c.height - c.child);
        EXPECT_DOUBLE_EQ(s.child().size().height(), c.child);
    }
}

TEST(RuleUnitSnapper, IntrinsicHeightIsSnappedAndTheSameUnitNeedsNoLayout) {
    RuleUnitSnapper s(std::make_unique<FixedBlock>(30), 24);
    EXPECT_DOUBLE_EQ(s.intrinsicHeight(200), 48);
    EXPECT_FALSE(s.setRuleUnit(24));  // the same unit again changes nothing
    EXPECT_TRUE(s.setRuleUnit(20));
    EXPECT_DOUBLE_EQ(s.intrinsicHeight(200), 40);
}

TEST(SnapBlockToRuleUnit, OnlyOnRuledPaperWithAUnitAndNotTwice) {
    const auto wrapped = [](const rich::EditorTypography* t) {
        auto block = std::make_unique<FixedBlock>(30);
        BlockComponent* raw = block.get();
        std::unique_ptr<BlockComponent> out = rich::snapBlockToRuleUnit(t, std::move(block));
        return out.get() != raw;
    };
    const rich::EditorTypography lined = typography(true, 24), plain = typography(false, 24);
    EXPECT_FALSE(wrapped(nullptr));  // no typography above: the natural height
    EXPECT_FALSE(wrapped(&plain));
    EXPECT_TRUE(wrapped(&lined));
    // An already snapped block is not wrapped again.
    std::unique_ptr<BlockComponent> once = rich::snapBlockToRuleUnit(&lined, std::make_unique<FixedBlock>(30));
    BlockComponent* first = once.get();
    EXPECT_EQ(rich::snapBlockToRuleUnit(&lined, std::move(once)).get(), first);
}
