// The properties tab: its texts (due line, relative and full times, counts, sizes, the
// recommendation's percentage, the path shown), the tab's controls handing every change to its
// callbacks (pin, kind, tags ignoring case, a blank title, a title being typed), its cards from
// the editor's text and the stored file's figures, and the add-tag dialog (matches after the
// pause, five recommendations, a failure, trimming, one Enter adding once).

#include "widgets/toolbox/tabs/properties_tab.h"
#include "config/s.h"
#include "qstring_printer.h"
#include "utils/clock.h"
#include "utils/text_stats.h"
#include "widgets/toolbox/tabs/add_tag_dialog.h"
#include "widgets/toolbox/tabs/properties_texts.h"

#include <gtest/gtest.h>
#include <tuple>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

using namespace skerrow;
namespace pt = skerrow::properties;

namespace {

constexpr qint64 kMin = 60'000, kHour = 3'600'000, kDay = 86'400'000;

void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

QString hhmm(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm")); }

std::shared_ptr<NoteEntry> note(const QString& title, QStringList tags = {}, NoteKind kind = NoteKind::note) {
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/abc.md.enc"), NoteMeta(title, false, kind, std::nullopt, std::move(tags)), QString());
}

QLabel* stat(PropertiesTab& tab, const char* name) { return tab.findChild<QLabel*>(QStringLiteral("stat_") + QLatin1String(name)); }

}  // namespace

TEST(PropertiesTexts, DueLine) {
    ScopedLocalization lang(QStringLiteral("en"));
    const qint64 now = QDateTime(QDate(2026, 3, 10), QTime(9, 0)).toMSecsSinceEpoch();
    const qint64 in10Days = now + 10 * kDay;
    const QDateTime ten = QDateTime::fromMSecsSinceEpoch(in10Days);
    const std::pair<std::optional<qint64>, QString> cases[] = {
        {std::nullopt, "Set due date"},
        {now - 30 * kMin, "Overdue by 0 hours"},
        {now - 5 * kHour, "Overdue by 5 hours"},
        {now - 30 * kHour, "Overdue by 1 day"},
        {now - 50 * kHour, "Overdue by 2 days"},
        {now - 90 * kMin, "Overdue by 1 hour"},
        {now + 30 * kMin, "Due in 30 minutes"},
        {now + 90'000, "Due in 1 minute"},
        {now + 90 * kMin, "Due today at " + hhmm(now + 90 * kMin)},
        {now + 30 * kHour, "Due tomorrow at " + hhmm(now + 30 * kHour)},
        {now + 3 * kDay + kHour, "Due in 3 days"},
        {in10Days, QStringLiteral("%1/%2 %3").arg(ten.date().month()).arg(ten.date().day()).arg(hhmm(in10Days))},
    };
    for (const auto& [due, expected] : cases) EXPECT_EQ(pt::dueText(due, now), expected) << expected.toStdString();
    // The day counts by the calendar, not by 24-hour spans from now.
    const qint64 evening = QDateTime(QDate(2026, 3, 10), QTime(21, 0)).toMSecsSinceEpoch();
    const qint64 earlyHours = QDateTime(QDate(2026, 3, 10), QTime(1, 0)).toMSecsSinceEpoch();
    const std::tuple<qint64, QDateTime, QString> byCalendar[] = {
        {evening, QDateTime(QDate(2026, 3, 11), QTime(9, 0)), "Due tomorrow at 09:00"},
        {evening, QDateTime(QDate(2026, 3, 12), QTime(1, 0)), "Due in 2 days"},
        {earlyHours, QDateTime(QDate(2026, 3, 10), QTime(23, 0)), "Due today at 23:00"},
    };
    for (const auto& [at, due, expected] : byCalendar)
        EXPECT_EQ(pt::dueText(due.toMSecsSinceEpoch(), at), expected) << expected.toStdString();
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(pt::dueText(now + 30 * kHour, now), "明天 " + hhmm(now + 30 * kHour) + " 到期");
    EXPECT_EQ(pt::dueText(now - 30 * kHour, now), "已过期 1 天");
}

TEST(PropertiesTexts, RelativeAndFullTimes) {
    ScopedLocalization lang(QStringLiteral("en"));
    const qint64 now = 1'800'000'000'000;
    const std::pair<qint64, QString> cases[] = {
        {now - 59'000, "Just now"},
        {now + kHour, "Just now"},
        {now - 5 * kMin, "5 minutes ago"},
        {now - 3 * kHour, "3 hours ago"},
        {now - 6 * kDay, "6 days ago"},
        {now - 29 * kDay, "4 weeks ago"},
        {now - 364 * kDay, "12 months ago"},
        {now - 730 * kDay, "2 years ago"},
        // One of each is singular.
        {now - kMin, "1 minute ago"},
        {now - kHour, "1 hour ago"},
        {now - kDay, "1 day ago"},
        {now - 7 * kDay, "1 week ago"},
        {now - 30 * kDay, "1 month ago"},
        {now - 365 * kDay, "1 year ago"},
    };
    for (const auto& [t, expected] : cases) EXPECT_EQ(pt::relativeTime(t, now), expected) << expected.toStdString();
    // The full date follows the program's language, not the system's locale.
    EXPECT_EQ(pt::fullDate(QDateTime(QDate(2026, 12, 31), QTime(18, 48))), "Dec 31, 2026 18:48");
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(pt::relativeTime(now - 29 * kDay, now), "4 周前");
    EXPECT_EQ(pt::fullDate(QDateTime(QDate(2026, 3, 5), QTime(8, 7))), "2026年3月5日 08:07");
}

TEST(PropertiesTexts, CountsSizesAndPercentages) {
    struct Count {
        QString title, body;
        int words, characters;
    };
    const Count counts[] = {
        {"", "", 0, 0},
        {"", QStringLiteral("中文 two words"), 4, 10},
        {"", QStringLiteral("漢字仮カタカナ"), 7, 7},
        {"", QStringLiteral("one,two"), 1, 7},
        {"Four", "a b", 3, 6},
        {"", QString::fromUcs4(U"\U00020000"), 1, 2},  // extension B: one word, two UTF-16 units
    };
    for (const Count& c : counts) {
        const QString text = pt::statText(c.title, c.body);
        EXPECT_EQ(countWords(text), c.words) << text.toStdString();
        EXPECT_EQ(pt::countCharacters(text), c.characters) << text.toStdString();
    }
    EXPECT_EQ(pt::readingMinutes(0), 1);
    EXPECT_EQ(pt::readingMinutes(251), 2);
    const std::tuple<qint64, QString, QString> nums[] = {
        {999, "999", ""}, {1000, "1.0", "k"}, {1234, "1.2", "k"}, {9999, "10.0", "k"}, {10000, "1.0", "万"}, {25000, "2.5", "万"}};
    for (const auto& [n, value, suffix] : nums) {
        EXPECT_EQ(pt::fmtNum(n), value);
        EXPECT_EQ(pt::countSuffix(n), suffix);
    }
    const std::tuple<std::optional<qint64>, QString, QString> sizes[] = {
        {std::nullopt, "-", ""}, {0, "-", ""}, {1023, "1023", "B"}, {1024, "1.0", "KB"}, {1048576, "1.0", "MB"}};
    for (const auto& [s, value, unit] : sizes) {
        EXPECT_EQ(pt::fmtSize(s), value);
        EXPECT_EQ(pt::sizeUnit(s), unit);
    }
    EXPECT_EQ(pt::confidencePercent(0.857), "85%");
    EXPECT_EQ(pt::confidencePercent(1), "100%");
    EXPECT_EQ(pt::confidencePercent(0.29), "29%");
    EXPECT_EQ(pt::shownPath("/v/notes/a.md.enc"), "/v/notes/a.json.enc");
    EXPECT_EQ(pt::shownPath("/v/notes.md/a.md.enc"), "/v/notes.md/a.json.enc");
    EXPECT_EQ(pt::shownPath("/loose/a.md"), "/loose/a.md");
}

// Pin and hidden are the pane's to flip and store: the tab asks and shows what the note holds.
// The current kind changes nothing; tags compare ignoring case; a blank title is not committed.
TEST(PropertiesTab, HandsEveryChangeToItsCallbacks) {
    ScopedLocalization lang(QStringLiteral("en"));
    auto n = note(QStringLiteral("Kept"), {QStringLiteral("Work")});
    int pins = 0;
    QList<NoteKind> kinds;
    QList<QStringList> tagLists;
    QStringList titles;
    PropertiesTab::Inputs in;
    in.note = n;
    in.onTogglePin = [&] {
        ++pins;
        n->meta.pinned = !n->meta.pinned;
    };
    in.onKindChanged = [&](NoteKind k) { kinds << k; };
    in.onTagsChanged = [&](const QStringList& t) { tagLists << t; };
    in.onTitleChanged = [&](const QString& t) { titles << t; };
    PropertiesTab tab(in);
    tab.resize(380, 800);
    tab.show();
    ASSERT_TRUE(tab.pinButton());
    EXPECT_EQ(tab.pinButton()->accessibleName(), "Pin");
    tab.pinButton()->click();
    tab.refresh();
    EXPECT_EQ(pins, 1);
    EXPECT_EQ(tab.pinButton()->accessibleName(), "Pinned");

    tab.pickKind(NoteKind::note);
    EXPECT_TRUE(kinds.isEmpty());
    ASSERT_TRUE(tab.kindButton() && tab.kindButton()->menu());
    tab.kindButton()->menu()->actions().at(1)->trigger();  // Task
    EXPECT_EQ(kinds, QList<NoteKind>{NoteKind::task});

    tab.addTag(QStringLiteral("work"));
    EXPECT_TRUE(tagLists.isEmpty());
    tab.addTag(QStringLiteral("Ideas"));
    tab.removeTag(QStringLiteral("Work"));
    EXPECT_EQ(tagLists, (QList<QStringList>{{"Work", "Ideas"}, {}}));

    const std::pair<QString, QStringList> typed[] = {{"   ", {}}, {"  New  ", {"New"}}, {"Kept", {"New"}}};
    for (const auto& [text, expected] : typed) {
        tab.titleField()->setText(text);
        emit tab.titleField()->editingFinished();
        EXPECT_EQ(titles, expected) << text.toStdString();
    }
    tab.titleField()->setText(QStringLiteral(" "));
    emit tab.titleField()->editingFinished();
    EXPECT_EQ(tab.titleField()->text(), "Kept");
}

// While the title is typed, a refresh for the same note keeps it; another note replaces it.
TEST(PropertiesTab, ATitleBeingTypedStaysForTheSameNoteOnly) {
    ScopedLocalization lang(QStringLiteral("en"));
    auto n = note(QStringLiteral("First"));
    PropertiesTab::Inputs in;
    in.note = n;
    PropertiesTab tab(in);
    tab.show();
    QApplication::setActiveWindow(&tab);
    tab.titleField()->setFocus();
    settle();
    ASSERT_TRUE(tab.titleField()->hasFocus());
    tab.titleField()->setText(QStringLiteral("Typing"));
    n->meta.title = QStringLiteral("First changed elsewhere");
    tab.refresh();
    EXPECT_EQ(tab.titleField()->text(), "Typing");
    tab.setNote(note(QStringLiteral("Second")));
    EXPECT_EQ(tab.titleField()->text(), "Second");
}

// The statistics count the editor's text (not an index copy that may not be ready); the size
// and the modified time wait for the stored file's figures, which come by the note.
TEST(PropertiesTab, CardsCountTheEditorsTextAndShowTheStoredFile) {
    ScopedLocalization lang(QStringLiteral("en"));
    ScopedManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toMSecsSinceEpoch());
    QTemporaryDir vault;
    ASSERT_TRUE(QDir(vault.path()).mkpath(QStringLiteral("notes")));
    const QString root = QDir::cleanPath(vault.path());
    auto n = std::make_shared<NoteEntry>(root + QStringLiteral("/notes/abc.md.enc"),
                                         NoteMeta(QStringLiteral("Four"), false, NoteKind::note, std::nullopt, {}), QString());
    n->meta.enc = true;
    n->meta.alg = QStringLiteral("aes-gcm");
    std::shared_ptr<NoteEntry> askedFor;
    PropertiesTab::Inputs in;
    in.note = n;
    in.bodyTextProvider = [] { return QStringLiteral("a b"); };
    in.loadFileStat = [&](std::shared_ptr<NoteEntry> e) -> QCoro::Task<std::optional<NoteFileStat>> {
        askedFor = e;
        co_return NoteFileStat{1024, QDateTime::fromMSecsSinceEpoch(clock->nowMs() - 3 * kHour)};
    };
    PropertiesTab tab(in);
    tab.show();
    settle();
    EXPECT_EQ(askedFor, n);
    ASSERT_TRUE(stat(tab, "words") && stat(tab, "characters") && stat(tab, "size"));
    EXPECT_EQ(stat(tab, "words")->accessibleName(), "Words: 3");
    EXPECT_EQ(stat(tab, "characters")->accessibleName(), "Characters: 6");
    EXPECT_EQ(stat(tab, "size")->accessibleName(), "Size: 1.0KB");
    QStringList texts;
    for (QLabel* l : tab.findChildren<QLabel*>()) texts << l->text() << l->accessibleName();
    for (QAbstractButton* b : tab.findChildren<QAbstractButton*>()) texts << b->accessibleName();
    EXPECT_TRUE(texts.contains("3 hours ago")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Storage Encryption: Enabled"));
    EXPECT_TRUE(texts.contains("Note Lock: Not Set"));
    EXPECT_TRUE(texts.contains("Technical Parameters"));
    EXPECT_TRUE(texts.contains("aes-gcm"));
    // The primary document's path, breakable after each separator.
    EXPECT_TRUE(texts.contains(QString(root + QStringLiteral("/notes/abc.json.enc")).replace(QLatin1Char('/'), QStringLiteral("/\u200B"))));
    EXPECT_FALSE(texts.contains("No time info"));
}

// The reading time reads as one unit in both languages: the figure over "min read", minutes
// said once (it showed "3 min" over "min read").
TEST(PropertiesTab, ReadingTimeSaysMinutesOnce) {
    const struct {
        const char* lang;
        const char* caption;
        const char* spoken;
    } cases[] = {{"en", "min read", "3 min read"}, {"zh", "分钟阅读", "3 分钟阅读"}};
    for (const auto& c : cases) {
        ScopedLocalization lang(QString::fromLatin1(c.lang));
        PropertiesTab::Inputs in;
        in.note = note(QString());
        in.bodyTextProvider = [] { return QStringList(600, QStringLiteral("word")).join(QLatin1Char(' ')); };
        PropertiesTab tab(in);
        settle();
        QLabel* figure = stat(tab, "reading");
        ASSERT_TRUE(figure) << c.lang;
        QTextDocument shown;
        shown.setHtml(figure->text());
        EXPECT_EQ(shown.toPlainText(), "3") << c.lang;
        EXPECT_EQ(figure->accessibleName(), QString::fromUtf8(c.spoken));
        // The caption under the figure is the only other text of its cell.
        QStringList cell;
        for (QLabel* l : figure->parentWidget()->findChildren<QLabel*>())
            if (l != figure && !l->text().isEmpty()) cell << l->text();
        EXPECT_EQ(cell, (QStringList{QStringLiteral("◷"), QString::fromUtf8(c.caption)})) << c.lang;
    }
}

TEST(PropertiesTab, NoTimesAndAnEmptyFileShowNothing) {
    ScopedLocalization lang(QStringLiteral("en"));
    auto n = note(QString());
    n->meta.createdMs = 0;
    PropertiesTab::Inputs in;
    in.note = n;
    in.loadFileStat = [](std::shared_ptr<NoteEntry>) -> QCoro::Task<std::optional<NoteFileStat>> { co_return NoteFileStat{0, QDateTime::currentDateTime()}; };
    PropertiesTab tab(in);
    settle();
    EXPECT_FALSE(tab.fileStat());
    EXPECT_EQ(stat(tab, "size")->accessibleName(), "Size: -");
    EXPECT_EQ(stat(tab, "words")->accessibleName(), "Words: 0");
    QStringList texts;
    for (QLabel* l : tab.findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("No time info"));
    EXPECT_FALSE(texts.contains("Technical Parameters"));
}

// The due line opens the dialog from the reminder's time; its answer goes to the callback, and
// without one (a sub-window) nothing happens.
TEST(PropertiesTab, TheDueLineOpensTheReminderDialog) {
    ScopedLocalization lang(QStringLiteral("en"));
    ScopedManualClock clock;
    auto n = note(QStringLiteral("Job"), {}, NoteKind::task);
    n->meta.remindAtMs = clock->nowMs() + kDay;
    std::optional<QDateTime> asked;
    QList<NoteReminderResult> told;
    PropertiesTab::Inputs in;
    in.note = n;
    in.showReminderDialog = [&](NoteReminderRequest r) -> QCoro::Task<std::optional<NoteReminderResult>> {
        asked = r.initialTime;
        NoteReminderResult result;
        result.dateTime = QDateTime::fromMSecsSinceEpoch(clock->nowMs() + 2 * kDay);
        co_return result;
    };
    in.onReminderChanged = [&](const NoteReminderResult& r) { told << r; };
    {
        PropertiesTab tab(in);
        ASSERT_TRUE(tab.dueButton());
        EXPECT_EQ(tab.dueButton()->accessibleName(), "Set due date");
        tab.dueButton()->click();
        settle();
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->toMSecsSinceEpoch(), *n->meta.remindAtMs);
        ASSERT_EQ(told.size(), 1);
    }
    in.onReminderChanged = nullptr;
    PropertiesTab sub(in);
    sub.dueButton()->click();
    settle();
    EXPECT_EQ(told.size(), 1);
    // A note of another kind has no due line.
    n->meta.kind = NoteKind::note;
    sub.refresh();
    EXPECT_FALSE(sub.dueButton());
}

TEST(AddTagDialog, MatchesAfterThePauseLeaveOutTheNotesTagsAndEnterPicksTheFirst) {
    ScopedLocalization lang(QStringLiteral("en"));
    EXPECT_EQ(AddTagDialog::matchesFor(QStringLiteral("wo"), {"Network", "Work", "work", "Word", "Other"}, {"word"}),
              (QStringList{"Work", "Network"}));
    QStringList many;
    for (int i = 0; i < 12; ++i) many << QStringLiteral("tag%1").arg(i);
    EXPECT_EQ(AddTagDialog::matchesFor(QStringLiteral("TAG"), many, {}).size(), AddTagDialog::kMatches);
    EXPECT_TRUE(AddTagDialog::matchesFor(QStringLiteral("  "), many, {}).isEmpty());

    ScopedManualClock clock;
    QStringList added;
    AddTagDialog::Inputs in;
    in.currentTags = {QStringLiteral("Word")};
    in.knownTags = [] { return QStringList{"Work", "Word", "Travel"}; };
    in.onAdd = [&](const QString& t) { added << t; };
    auto* dialog = new AddTagDialog(in);
    QPointer<AddTagDialog> alive = dialog;
    dialog->show();
    QTest::keyClicks(dialog->input(), QStringLiteral("wo"));
    EXPECT_FALSE(dialog->matchList()->isVisible());
    clock->advance(AddTagDialog::kMatchDelayMs);
    ASSERT_TRUE(dialog->matchList()->isVisible());
    EXPECT_EQ(dialog->matchList()->count(), 1);
    EXPECT_EQ(dialog->matchList()->currentItem()->text(), "Work");
    QTest::keyClick(dialog->input(), Qt::Key_Return);
    // The field's own submit hears the same press: still one tag, one close.
    emit dialog->input()->returnPressed();
    if (alive) dialog->addButton()->click();
    settle();
    EXPECT_EQ(added, QStringList{"Work"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

TEST(AddTagDialog, TypedTextIsTrimmedAndABlankOneDoesNothing) {
    ScopedLocalization lang(QStringLiteral("en"));
    ScopedManualClock clock;
    QStringList added;
    AddTagDialog::Inputs in;
    in.onAdd = [&](const QString& t) { added << t; };
    auto* dialog = new AddTagDialog(in);
    QPointer<AddTagDialog> alive = dialog;
    dialog->show();
    dialog->input()->setText(QStringLiteral("   "));
    dialog->addButton()->click();
    QTest::keyClick(dialog->input(), Qt::Key_Return);
    EXPECT_TRUE(added.isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    dialog->input()->setText(QStringLiteral("  garden  "));
    dialog->addButton()->click();
    EXPECT_EQ(added, QStringList{"garden"});
    delete alive.data();
}

TEST(AddTagDialog, ShowsTheFirstFiveRecommendationsOrNoneOnAFailure) {
    ScopedLocalization lang(QStringLiteral("zh"));
    QStringList added;
    AddTagDialog::Inputs in;
    in.onAdd = [&](const QString& t) { added << t; };
    in.recommend = []() -> QCoro::Task<QList<TagRecommendation>> {
        QList<TagRecommendation> answer;
        for (int i = 0; i < 8; ++i) {
            TagRecommendation r;
            r.tagId = QStringLiteral("t%1").arg(i);
            r.confidence = i == 0 ? 0.857 : 0.5;
            r.source = i % 2 ? QStringLiteral("ai") : QStringLiteral("rule");
            answer << r;
        }
        co_return answer;
    };
    {
        AddTagDialog dialog(in);
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        settle();
        EXPECT_FALSE(dialog.loading());
        QStringList chips;
        for (QToolButton* c : dialog.recommendationChips()) chips << c->accessibleName();
        EXPECT_EQ(chips, (QStringList{"t0 85%", "t1 50%", "t2 50%", "t3 50%", "t4 50%"}));
        // The chips of the first showing (while loading) are gone, not left beside these.
        EXPECT_EQ(dialog.findChildren<QToolButton*>().size(), 5);
        QStringList labels;
        for (QLabel* l : dialog.findChildren<QLabel*>()) labels << l->text();
        EXPECT_TRUE(labels.contains(QStringLiteral("✦ 推荐标签")))
            << labels.join(u'|').toStdString();  // in the program's language
        dialog.recommendationChips().at(2)->click();
        EXPECT_EQ(added, QStringList{"t2"});
    }
    in.recommend = []() -> QCoro::Task<QList<TagRecommendation>> {
        throw std::runtime_error("offline");
        co_return {};
    };
    AddTagDialog failed(in);
    failed.setAttribute(Qt::WA_DeleteOnClose, false);
    failed.show();
    settle();
    EXPECT_FALSE(failed.loading());
    EXPECT_TRUE(failed.recommendationChips().isEmpty());
    for (QLabel* l : failed.findChildren<QLabel*>()) EXPECT_FALSE(l->isVisible() && l->text().contains("Recommended"));
}
