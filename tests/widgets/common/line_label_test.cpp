// A label that measures its one line of plain text once gives the toolkit label's size hints to
// the pixel in every set-up a label can have (alignment, margin, indent, frame, contents margins,
// a minimum size, a style sheet, right-to-left, Chinese, tabs, several lines), and after its text,
// font or sheet changes; what it does not measure itself (rich or wrapped text, a picture, a
// buddy's shortcut, no text) is the toolkit's own.

#include "widgets/common/line_label.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

using namespace skerrow;

namespace {

struct Case {
    const char* name;
    QString text;
    std::function<void(QLabel&)> apply;
};

void applyNothing(QLabel&) {}

QFont bold() {
    QFont font = QApplication::font();
    font.setBold(true);
    return font;
}

QFont smallItalic() {
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setItalic(true);
    return font;
}

const QString kLine = QStringLiteral("Simple · Secure · Smart");

const Case kSetups[] = {
    {"plain", kLine, applyNothing},
    {"bold centred", QStringLiteral("Skerrow Notes"),
     [](QLabel& l) {
         l.setFont(bold());
         l.setAlignment(Qt::AlignCenter);
     }},
    {"small italic right bottom", kLine,
     [](QLabel& l) {
         l.setFont(smallItalic());
         l.setAlignment(Qt::AlignRight | Qt::AlignBottom);
     }},
    {"letter spacing", kLine,
     [](QLabel& l) {
         QFont font = bold();
         font.setPointSizeF(font.pointSizeF() * 1.9);
         font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
         l.setFont(font);
     }},
    {"margin", kLine, [](QLabel& l) { l.setMargin(3); }},
    {"indent left top", kLine,
     [](QLabel& l) {
         l.setIndent(5);
         l.setAlignment(Qt::AlignLeft | Qt::AlignTop);
     }},
    {"indent centred", kLine,
     [](QLabel& l) {
         l.setIndent(5);
         l.setAlignment(Qt::AlignCenter);
     }},
    {"frame, default indent", kLine,
     [](QLabel& l) {
         l.setFrameStyle(QFrame::Box | QFrame::Plain);
         l.setLineWidth(2);
     }},
    {"frame, margin, default indent", kLine,
     [](QLabel& l) {
         l.setFrameStyle(QFrame::Panel | QFrame::Sunken);
         l.setMargin(4);
     }},
    {"contents margins", kLine, [](QLabel& l) { l.setContentsMargins(4, 2, 6, 1); }},
    {"minimum size above the text", kLine, [](QLabel& l) { l.setMinimumSize(400, 40); }},
    {"minimum width below the text", kLine, [](QLabel& l) { l.setMinimumWidth(20); }},
    {"style sheet box and font", kLine,
     [](QLabel& l) { l.setStyleSheet(QStringLiteral("padding: 3px 5px; border: 1px solid red; font-size: 15px;")); }},
    {"style sheet margin", kLine, [](QLabel& l) { l.setStyleSheet(QStringLiteral("margin: 2px 7px; font-weight: 600;")); }},
    {"right to left", QStringLiteral("שלום עולם"), applyNothing},
    {"right to left, left aligned", QStringLiteral("مرحبا بالعالم"),
     [](QLabel& l) { l.setAlignment(Qt::AlignLeft | Qt::AlignVCenter); }},
    {"Chinese", QStringLiteral("简单 · 安全 · 智能"), applyNothing},
    {"tab", QStringLiteral("Name\tValue"), applyNothing},
    {"two lines", QStringLiteral("First line\nsecond, longer line"), applyNothing},
    {"ampersand", QStringLiteral("Save & Close"), applyNothing},
    {"one character", QStringLiteral("x"), applyNothing},
    {"plain text format with markup", QStringLiteral("<b>not bold</b>"), [](QLabel& l) { l.setTextFormat(Qt::PlainText); }},
    // Measured by the toolkit's label itself.
    {"rich text", QStringLiteral("<b>bold</b> words"), applyNothing},
    {"wrapped", QStringLiteral("A line long enough to be wrapped at some widths of the label"),
     [](QLabel& l) { l.setWordWrap(true); }},
    {"no text", QString(), applyNothing},
    {"picture", QString(),
     [](QLabel& l) {
         QPixmap pixmap(30, 20);
         pixmap.fill(Qt::red);
         l.setPixmap(pixmap);
     }},
};

// Both labels under a host of their own (so that a sheet given to one reaches it as to a child).
struct Pair {
    QWidget host;
    QLabel* theirs = nullptr;
    LineLabel* ours = nullptr;
    explicit Pair(const Case& labelCase) {
        auto* col = new QVBoxLayout(&host);
        theirs = new QLabel(labelCase.text, &host);
        ours = new LineLabel(labelCase.text, &host);
        col->addWidget(theirs);
        col->addWidget(ours);
        labelCase.apply(*theirs);
        labelCase.apply(*ours);
    }
};

void expectSameHints(const QLabel& theirs, const LineLabel& ours, const char* what) {
    EXPECT_EQ(ours.sizeHint(), theirs.sizeHint()) << what;
    EXPECT_EQ(ours.minimumSizeHint(), theirs.minimumSizeHint()) << what;
}

}  // namespace

TEST(LineLabel, GivesTheToolkitLabelsHints) {
    for (const Case& labelCase : kSetups) {
        Pair pair(labelCase);
        expectSameHints(*pair.theirs, *pair.ours, labelCase.name);
        // And laid out the same in a window.
        pair.host.adjustSize();
        EXPECT_EQ(pair.ours->size(), pair.theirs->size()) << labelCase.name;
    }
}

TEST(LineLabel, FollowsItsTextFontAndSheet) {
    for (const Case& labelCase : kSetups) {
        Pair pair(labelCase);
        expectSameHints(*pair.theirs, *pair.ours, labelCase.name);
        const auto both = [&](const std::function<void(QLabel&)>& change) {
            change(*pair.theirs);
            change(*pair.ours);
        };
        both([](QLabel& l) { l.setText(QStringLiteral("Another, rather longer text than before")); });
        expectSameHints(*pair.theirs, *pair.ours, labelCase.name);
        both([](QLabel& l) { l.setFont(bold()); });
        expectSameHints(*pair.theirs, *pair.ours, labelCase.name);
        both([](QLabel& l) { l.setStyleSheet(QStringLiteral("font-size: 21px; padding: 4px;")); });
        expectSameHints(*pair.theirs, *pair.ours, labelCase.name);
        both([](QLabel& l) { l.setAlignment(Qt::AlignRight | Qt::AlignTop); });
        expectSameHints(*pair.theirs, *pair.ours, labelCase.name);
        both([](QLabel& l) { l.setText(QStringLiteral("<i>now rich</i>")); });
        expectSameHints(*pair.theirs, *pair.ours, labelCase.name);
        both([](QLabel& l) { l.setText(QString()); });
        expectSameHints(*pair.theirs, *pair.ours, labelCase.name);
    }
}

TEST(LineLabel, LeavesABuddysShortcutToTheToolkit) {
    QWidget host;
    auto* col = new QVBoxLayout(&host);
    auto* edit = new QLineEdit(&host);
    auto* theirs = new QLabel(QStringLiteral("&Name"), &host);
    auto* ours = new LineLabel(QStringLiteral("&Name"), &host);
    theirs->setBuddy(edit);
    ours->setBuddy(edit);
    col->addWidget(theirs);
    col->addWidget(ours);
    col->addWidget(edit);
    expectSameHints(*theirs, *ours, "buddy");
}
