#include "widgets/ai/ai_panel_sources.h"

#include "config/s.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

namespace skerrow {

AiPanelSources::AiPanelSources(QColor ink, QColor accent, QWidget* parent)
    : QWidget(parent), ink_(ink), accent_(accent) {
    setObjectName(QStringLiteral("ai_panel_sources"));
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    auto* label = new QLabel(
        QStringLiteral("📖 ") + localizedOrEnglish(QStringLiteral("Sources"), QStringLiteral("参考来源")), this);
    label->setObjectName(QStringLiteral("ai_sources_label"));
    label->setAccessibleName(localizedOrEnglish(QStringLiteral("Sources"), QStringLiteral("参考来源")));
    box->addWidget(label);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    row_ = new QWidget(scroll);
    chips_ = new QHBoxLayout(row_);
    chips_->setContentsMargins(0, 0, 0, 0);
    chips_->setSpacing(4);
    chips_->addStretch(1);
    scroll->setWidget(row_);
    scroll->setFixedHeight(label->sizeHint().height() + 10);
    box->addWidget(scroll, 1);
    hide();
}

QString AiPanelSources::shownTitle(const QString& title) {
    if (title.size() <= kMaxTitleChars) return title;
    int cut = kMaxTitleChars;
    if (title.at(cut - 1).isHighSurrogate()) --cut;
    return title.left(cut) + QStringLiteral("...");
}

void AiPanelSources::setTitles(const QStringList& titles) {
    titles_ = titles;
    while (chips_->count() > 1) {
        QLayoutItem* item = chips_->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (const QString& t : titles) {
        auto* chip = new QLabel(shownTitle(t), row_);
        chip->setObjectName(QStringLiteral("ai_source_chip"));
        chip->setTextFormat(Qt::PlainText);
        chip->setAccessibleName(t);
        chip->setToolTip(t);
        chip->setStyleSheet(
            QStringLiteral("QLabel { color: %1; border: 1px solid %2; border-radius: 8px; padding: 1px 6px; }")
                .arg(ink_.name(), QColor(accent_.red(), accent_.green(), accent_.blue(), 110).name(QColor::HexArgb)));
        chips_->insertWidget(chips_->count() - 1, chip);
        chip->show();
    }
    setVisible(!titles.isEmpty());
}

QStringList AiPanelSources::shownTitles() const {
    QStringList out;
    for (int i = 0; i < chips_->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(chips_->itemAt(i)->widget())) out << l->text();
    return out;
}

}  // namespace skerrow
