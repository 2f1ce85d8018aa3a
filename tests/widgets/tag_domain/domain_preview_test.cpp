#include "widgets/tag_domain/domain_preview.h"

#include "config/s.h"
#include "settle.h"
#include "test_support.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QList<TagDomain> proposal() {
    TagDomain a;
    a.id = QStringLiteral("d1");
    a.label = QStringLiteral("Work");
    a.labelEn = QStringLiteral("Work");
    a.tagIds = {QStringLiteral("plans"), QStringLiteral("q3")};
    TagDomain b;
    b.id = QStringLiteral("d2");
    b.label = QStringLiteral("Food");
    b.labelEn = QStringLiteral("Food");
    b.tagIds = {QStringLiteral("pasta")};
    return {a, b};
}

}  // namespace

TEST(DomainPreview, LayoutPicksDialogFrom600AndClampsTheHeight) {
    EXPECT_TRUE(domainPreviewLayout({600, 450}).dialog);
    EXPECT_FALSE(domainPreviewLayout({599, 450}).dialog);
    EXPECT_EQ(domainPreviewLayout({800, 450}).maxHeight, 400);
    EXPECT_EQ(domainPreviewLayout({800, 450}).contentHeight, 280);
    EXPECT_EQ(domainPreviewLayout({800, 1000}).maxHeight, 700);
    EXPECT_EQ(domainPreviewLayout({800, 1000}).contentHeight, 580);
}

TEST(DomainPreview, RenamesTheCopyTrimmedAndLeavesTheCallersDomainsAlone) {
    S::load(QLocale(QStringLiteral("en")));
    const QList<TagDomain> given = proposal();
    DomainListContent content(given, {QStringLiteral("loose")});
    EXPECT_EQ(content.findChild<QLabel*>(QStringLiteral("domainSummary"))->text(), QStringLiteral("2 domains, 4 tags"));
    EXPECT_EQ(content.findChild<QLabel*>(QStringLiteral("domainUncategorized"))->text(), QStringLiteral("1 uncategorized tags"));
    content.rename(0, QStringLiteral("  Office  "));
    content.rename(1, QStringLiteral("   "));  // blank: ignored
    EXPECT_EQ(content.domains()[0].label, QStringLiteral("Office"));
    EXPECT_EQ(content.domains()[0].labelEn, QStringLiteral("Office"));
    EXPECT_EQ(content.domains()[1].label, QStringLiteral("Food"));
    EXPECT_EQ(given[0].label, QStringLiteral("Work"));
    DomainListContent none(given, {});
    EXPECT_EQ(none.findChild<QLabel*>(QStringLiteral("domainUncategorized")), nullptr);
    EXPECT_EQ(none.findChild<QLabel*>(QStringLiteral("domainSummary"))->text(), QStringLiteral("2 domains, 3 tags"));
}

TEST(DomainPreview, DialogReturnsTheEditsOnApplyAndNothingOnCancel) {
    S::load(QLocale(QStringLiteral("en")));
    QWidget window;
    window.resize(900, 700);
    window.show();
    for (const bool applyIt : {true, false}) {
        auto task = showDomainPreviewDialog(&window, proposal(), QStringLiteral("AI"), {});
        QDialog* dialog = nullptr;
        ASSERT_TRUE(test::settle([&] { return (dialog = window.findChild<QDialog*>(QStringLiteral("domainPreviewDialog"))) != nullptr && dialog->isVisible(); }));
        const QLabel* badge = dialog->findChild<QLabel*>(QStringLiteral("domainSourceBadge"));
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->text(), QStringLiteral("✦ AI"));
        dialog->findChild<DomainListContent*>()->rename(1, QStringLiteral("Kitchen"));
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text().contains(applyIt ? QStringLiteral("Apply") : QStringLiteral("Cancel"))) b->click();
        const std::optional<QList<TagDomain>> got = test::run(std::move(task));
        ASSERT_EQ(got.has_value(), applyIt);
        if (applyIt) {
            EXPECT_EQ((*got)[1].label, QStringLiteral("Kitchen"));
        }
        test::drain();
    }
}
