// The smart tag input: matches 150 ms after the last change (on the clock), the list under the
// field with paths and the Exact badge, arrows that move the highlight, Enter that takes the
// highlight or submits the trimmed text exactly once (the New Tag dialog closes on one press),
// Escape that hides the list but keeps the highlight, and focus loss.

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "qstring_printer.h"
#include "settle.h"
#include "ui/tag_center/widgets/tag_name_dialog.h"
#include "utils/clock.h"
#include "widgets/smart_tag_input.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

void settleUi() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

QStringList ids(const QList<taginput::TagMatch>& ms) {
    QStringList out;
    for (const auto& m : ms) out << m.tagId;
    return out;
}

struct Rig {
    Rig() {
        service.bindLoadedGraph({TagNode::make("Pro", "Pro"), TagNode::make("Project", "Project"), TagNode::make("A-Pro", "A-Pro"),
                                 TagNode::make("Proj", "Proj", {"Pro"}), TagNode::make("other", "other")});
        SmartTagInput::Options o;
        o.hintText = QStringLiteral("Enter tag name");
        o.tags = [this] { return &service; };
        o.existingTags = existing;
        o.onTagSelected = [this](const QString& id) { selected << id; };
        o.onSubmit = [this](const QString& t) { submitted << t; };
        auto* col = new QVBoxLayout(&window);
        input = new SmartTagInput(o, &window);
        col->addWidget(input);
        col->addStretch(1);
        window.resize(400, 500);
        window.show();
        input->setFocus();
        settleUi();
    }
    void type(const char* text) {
        QTest::keyClicks(input, QString::fromUtf8(text));
        clock->advance(150);
        settleUi();
    }
    ScopedManualClock clock;
    TagServiceV2 service;
    QStringList existing;
    QWidget window;
    SmartTagInput* input = nullptr;
    QStringList selected, submitted;
};

}  // namespace

TEST(SmartTagInput, DebouncesThenListsTheBestMatchesWithPaths) {
    Rig rig;
    QTest::keyClicks(rig.input, "pr");
    rig.clock->advance(149);
    settleUi();
    EXPECT_TRUE(rig.input->matches().isEmpty());  // not yet
    QTest::keyClicks(rig.input, "o");
    rig.clock->advance(149);
    EXPECT_TRUE(rig.input->matches().isEmpty());  // the new change restarted the wait
    rig.clock->advance(1);
    settleUi();
    EXPECT_EQ(ids(rig.input->matches()), (QStringList{"Pro", "Proj", "Project", "A-Pro"}));
    EXPECT_EQ(rig.input->highlighted(), 0);
    ASSERT_TRUE(rig.input->matchList());
    EXPECT_TRUE(rig.input->matchList()->isVisible());
    EXPECT_GE(rig.input->matchList()->geometry().top(), rig.input->geometry().bottom());
    EXPECT_EQ(rig.input->matches()[1].pathDisplay(), QStringLiteral("Pro"));
    bool badge = false;
    for (QLabel* l : rig.input->matchList()->findChildren<QLabel*>()) badge |= l->text() == QStringLiteral("Exact");
    EXPECT_TRUE(badge);
    EXPECT_TRUE(rig.input->hasFocus());  // the list never takes the keyboard
    // Nothing matches: the list goes.
    rig.type("zzz");
    EXPECT_FALSE(rig.input->matchList());
    EXPECT_EQ(rig.input->highlighted(), -1);
}

TEST(SmartTagInput, KeysMoveTakeAndSubmitOnce) {
    Rig rig;
    QTest::keyClick(rig.input, Qt::Key_Down);  // no matches: nothing
    EXPECT_EQ(rig.input->highlighted(), -1);
    rig.type("pro");
    QTest::keyClick(rig.input, Qt::Key_Up);
    EXPECT_EQ(rig.input->highlighted(), 0);
    for (int i = 0; i < 6; ++i) QTest::keyClick(rig.input, Qt::Key_Down);
    EXPECT_EQ(rig.input->highlighted(), 3);
    QTest::keyClick(rig.input, Qt::Key_Up);
    // Escape hides the list; Enter still takes the highlighted match.
    QTest::keyClick(rig.input, Qt::Key_Escape);
    EXPECT_FALSE(rig.input->matchList());
    QTest::keyClick(rig.input, Qt::Key_Return);
    EXPECT_EQ(rig.selected, QStringList{"Project"});
    EXPECT_TRUE(rig.submitted.isEmpty());
    EXPECT_EQ(rig.input->text(), QStringLiteral("Project"));
    // Typed text with no match is submitted trimmed.
    rig.input->clear();
    rig.type("  fresh ");
    QTest::keyClick(rig.input, Qt::Key_Return);
    EXPECT_EQ(rig.submitted, QStringList{"fresh"});
}

TEST(SmartTagInput, ExistingTagsAreNeverOfferedAndFocusLossHidesTheList) {
    ScopedManualClock clock;
    TagServiceV2 service;
    service.bindLoadedGraph({TagNode::make("Pro", "Pro"), TagNode::make("pro2", "pro2")});
    SmartTagInput::Options o;
    o.tags = [&] { return &service; };
    o.existingTags = {QStringLiteral("Pro")};
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    auto* input = new SmartTagInput(o, &window);
    auto* other = new QLineEdit(&window);
    col->addWidget(input);
    col->addWidget(other);
    window.show();
    input->setFocus();
    QTest::keyClicks(input, "pro");
    clock->advance(150);
    settleUi();
    EXPECT_EQ(ids(input->matches()), QStringList{"pro2"});
    ASSERT_TRUE(input->matchList());
    other->setFocus();
    settleUi();
    EXPECT_FALSE(input->matchList());
}

TEST(SmartTagInput, TheNewTagDialogAnswersOncePerEnter) {
    ScopedLocalization lang(QStringLiteral("en"));
    ScopedManualClock clock;
    TagServiceV2 service;
    service.bindLoadedGraph({TagNode::make("project", "project")});
    TagNameDialog::Request r;
    r.title = QStringLiteral("New Tag");
    r.confirm = QStringLiteral("Create");
    r.completeFrom = [&] { return &service; };
    TagNameDialog dialog(r);
    int finished = 0;
    QObject::connect(&dialog, &QDialog::finished, [&] { ++finished; });
    dialog.show();
    QTest::keyClicks(dialog.field(), "proj");
    clock->advance(150);
    settleUi();
    QTest::keyClick(dialog.field(), Qt::Key_Down);
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    settleUi();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(dialog.answer(), QStringLiteral("project"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
