#include "ui/sync/conflict_dialog_parts.h"

#include "config/s.h"
#include "l10n/app_localizations.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace skerrow::conflict_ui {

QString factsText(const std::optional<ConflictFileFacts>& facts) {
    const AppLocalizations& t = S::currentOrEnglish();
    if (!facts) return t.conflict_no_file();
    return t.conflict_modified(conflictTimeText(facts->modified)) + QLatin1Char('\n') +
           t.conflict_size(conflictSizeText(facts->size));
}

QFrame* versionBox(bool local, const std::optional<ConflictFileFacts>& facts, QWidget* parent) {
    const AppLocalizations& t = S::currentOrEnglish();
    auto* box = new QFrame(parent);
    box->setObjectName(local ? QStringLiteral("localVersionBox") : QStringLiteral("cloudVersionBox"));
    const QString tint = local ? QStringLiteral("30,136,229") : QStringLiteral("255,179,0");
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(%2,0.10); border: 1px solid rgba(%2,0.45); "
                                      "border-radius: 6px; }")
                           .arg(box->objectName(), tint));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(10, 8, 10, 8);
    const QString label = local ? t.conflict_local_version() : t.conflict_cloud_version();
    auto* title = new QLabel((local ? QStringLiteral("🖥  ") : QStringLiteral("☁  ")) + label, box);
    title->setObjectName(QStringLiteral("versionLabel"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* text = new QLabel(factsText(facts), box);
    text->setObjectName(QStringLiteral("versionFacts"));
    col->addWidget(title);
    col->addWidget(text);
    box->setAccessibleName(label + QStringLiteral(": ") +
                           QString(text->text()).replace(QLatin1Char('\n'), QStringLiteral(", ")));
    return box;
}

QLabel* snackLabel(QWidget* parent) {
    auto* snack = new QLabel(parent);
    snack->setObjectName(QStringLiteral("snack"));
    snack->setWordWrap(true);
    snack->setStyleSheet(
        QStringLiteral("QLabel#snack { background: #323232; color: white; padding: 8px 12px; "
                       "border-radius: 4px; }"));
    snack->hide();
    return snack;
}

void flash(QLabel* snack, const QString& text) {
    snack->setText(text);
    snack->setAccessibleName(text);
    snack->show();
    QPointer<QLabel> guard(snack);
    QTimer::singleShot(4000, snack, [guard, text] {
        if (guard && guard->text() == text) guard->hide();
    });
}

}  // namespace skerrow::conflict_ui
