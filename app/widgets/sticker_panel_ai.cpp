#include "widgets/sticker_panel_ai.h"

#include "config/s.h"
#include "models/note_model.h"
#include "utils/color_utils.h"
#include "utils/next_emission.h"
#include "widgets/sticker_picker_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString countHint(int n) {
    if (n == 4) return localized(QStringLiteral("~1 min"), QStringLiteral("约 1 分钟"));
    if (n == 7) return localized(QStringLiteral("~2 min"), QStringLiteral("约 2 分钟"));
    if (n == 10) return localized(QStringLiteral("~3 min"), QStringLiteral("约 3 分钟"));
    return {};
}

// One dialog's state; lives as long as the dialog.
struct AiDialogState {
    QPointer<QDialog> dialog;
    int count = 4;
    std::optional<ImageStickerResult> last;
    ImageStickerCancelTokenPtr token;
    QPlainTextEdit* text = nullptr;
    QWidget* form = nullptr;
    QWidget* loading = nullptr;
    QWidget* errorRow = nullptr;
    QLabel* errorText = nullptr;
    QPushButton* retry = nullptr;
    QToolButton* close = nullptr;
    QList<QPushButton*> chips;
};

void showState(AiDialogState& s, bool loading) {
    s.form->setVisible(!loading);
    s.loading->setVisible(loading);
    s.close->setEnabled(!loading);
    const bool error = !loading && s.last.has_value();
    s.errorRow->setVisible(error);
    if (error) {
        const QString message = mapImageStickerErrorToText(s.last->error);
        s.errorText->setText(message);
        s.errorText->setAccessibleName(message);
        s.retry->setVisible(s.last->error != QStringLiteral("cancelled"));
    }
    for (QPushButton* c : s.chips) c->setChecked(c->property("count").toInt() == s.count);
}

QCoro::Task<void> runGeneration(std::shared_ptr<AiDialogState> s, ImageStickerGenerator* generator) {
    if (!s->dialog) co_return;
    const QString text = s->text->toPlainText().trimmed();
    // The validation needs the AI service; generate answers it the same way without a request.
    auto token = std::make_shared<ImageStickerCancelToken>();
    s->token = token;
    s->last.reset();
    showState(*s, true);
    auto generating = generator->generate(s->count, text, token);
    const ImageStickerResult result = co_await std::move(generating);
    if (!s->dialog) co_return;
    if (s->token == token) s->token.reset();
    if (!result.error && result.successCount > 0) {
        s->last = result;
        s->dialog->accept();
        co_return;
    }
    s->last = result;
    showState(*s, false);
}

}  // namespace

QCoro::Task<std::optional<ImageStickerResult>> showAiStickerDialog(QWidget* parent, QString paperHex, ImageStickerGenerator& generator) {
    auto s = std::make_shared<AiDialogState>();
    QPointer<QDialog> dialog = new QDialog(parent);
    s->dialog = dialog;
    dialog->setObjectName(QStringLiteral("aiStickerDialog"));
    dialog->setWindowTitle(localized(QStringLiteral("Generate AI Stickers"), QStringLiteral("AI 生成贴纸")));
    dialog->setAccessibleName(dialog->windowTitle());
    const QColor paper = QVcolorWithFallback(paperHex, Qt::white);
    const QColor ink = QVgetHighContrastInkColor(paper);
    dialog->setStyleSheet(QStringLiteral("QDialog{background:%1;} QLabel{color:%2;} QPushButton:checked{background:%3;border:2px solid %2;}")
                              .arg(paper.name(), ink.name(), withOpacity(ink, 0.12).name(QColor::HexArgb)));
    dialog->setMaximumWidth(480);
    auto* col = new QVBoxLayout(dialog);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("✎ ") + dialog->windowTitle(), dialog);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    titleRow->addWidget(title, 1);
    s->close = new QToolButton(dialog);
    s->close->setText(QStringLiteral("×"));
    s->close->setAccessibleName(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    QObject::connect(s->close, &QToolButton::clicked, dialog, &QDialog::reject);
    titleRow->addWidget(s->close);
    col->addLayout(titleRow);

    s->form = new QWidget(dialog);
    auto* form = new QVBoxLayout(s->form);
    form->setContentsMargins(0, 0, 0, 0);
    s->text = new QPlainTextEdit(s->form);
    s->text->setObjectName(QStringLiteral("aiStickerDescription"));
    s->text->setPlaceholderText(localized(QStringLiteral("Describe the stickers you want (e.g. my orange cat wearing glasses reading)"),
                                          QStringLiteral("描述你想要的贴纸（例：我的橘猫戴眼镜读书）")));
    s->text->setAccessibleName(s->text->placeholderText());
    s->text->setTabChangesFocus(true);
    s->text->setFixedHeight(s->text->fontMetrics().lineSpacing() * 3 + 16);
    auto* counter = new QLabel(QStringLiteral("0 / 2000"), s->form);
    QObject::connect(s->text, &QPlainTextEdit::textChanged, counter, [t = s->text, counter] {
        if (t->toPlainText().size() > 2000) {
            QString cut = t->toPlainText().left(2000);
            t->setPlainText(cut);
            t->moveCursor(QTextCursor::End);
        }
        counter->setText(QStringLiteral("%1 / 2000").arg(t->toPlainText().size()));
    });
    form->addWidget(s->text);
    form->addWidget(counter, 0, Qt::AlignRight);
    form->addWidget(new QLabel(localized(QStringLiteral("How many?"), QStringLiteral("几张？")), s->form));
    auto* chips = new QHBoxLayout;
    for (int n : {4, 7, 10}) {
        auto* chip = new QPushButton(QStringLiteral("%1\n%2").arg(n).arg(countHint(n)), s->form);
        chip->setCheckable(true);
        chip->setProperty("count", n);
        chip->setAccessibleName(QStringLiteral("%1 %2").arg(n).arg(countHint(n)));
        QObject::connect(chip, &QPushButton::clicked, dialog, [s, n] {
            s->count = n;
            showState(*s, false);
        });
        s->chips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch();
    form->addLayout(chips);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), s->form);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* generate = new QPushButton(localized(QStringLiteral("Generate"), QStringLiteral("生成")), s->form);
    generate->setObjectName(QStringLiteral("aiStickerGenerate"));
    buttons->addWidget(cancel);
    buttons->addWidget(generate);
    form->addLayout(buttons);
    col->addWidget(s->form);

    s->loading = new QWidget(dialog);
    auto* loading = new QHBoxLayout(s->loading);
    auto* wait = new QLabel(localized(QStringLiteral("Generating stickers — this can take up to 3 minutes..."), QStringLiteral("生成中 — 最长 3 分钟...")), s->loading);
    wait->setObjectName(QStringLiteral("aiStickerLoading"));
    wait->setAccessibleName(wait->text());
    loading->addWidget(wait, 1);
    auto* stop = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), s->loading);
    stop->setObjectName(QStringLiteral("aiStickerCancel"));
    loading->addWidget(stop);
    col->addWidget(s->loading);

    s->errorRow = new QWidget(dialog);
    auto* errorRow = new QHBoxLayout(s->errorRow);
    s->errorText = new QLabel(s->errorRow);
    s->errorText->setObjectName(QStringLiteral("aiStickerError"));
    s->errorText->setStyleSheet(QStringLiteral("color:#D32F2F;"));
    errorRow->addWidget(new QLabel(QStringLiteral("⚠"), s->errorRow));
    errorRow->addWidget(s->errorText, 1);
    s->retry = new QPushButton(localized(QStringLiteral("Retry"), QStringLiteral("重试")), s->errorRow);
    errorRow->addWidget(s->retry);
    col->addWidget(s->errorRow);

    ImageStickerGenerator* gen = &generator;
    auto start = [s, gen] {
        auto t = runGeneration(s, gen);
        Q_UNUSED(t);
    };
    QObject::connect(generate, &QPushButton::clicked, dialog, start);
    QObject::connect(s->retry, &QPushButton::clicked, dialog, start);
    QObject::connect(stop, &QPushButton::clicked, dialog, [s] {
        if (s->token) s->token->cancel();
        s->token.reset();
        s->last.reset();
        showState(*s, false);
    });
    showState(*s, false);
    dialog->open();
    s->text->setFocus();
    co_await nextEmission(dialog.data(), &QDialog::finished);
    // Closing in any way ends a running request: no images arrive after the dialog went.
    if (s->token) s->token->cancel();
    s->token.reset();
    if (dialog) dialog->deleteLater();
    co_return std::optional<ImageStickerResult>(s->last);
}

struct AiRowSteps {
    static QCoro::Task<void> suggest(QPointer<AiSuggestionRow> row, int generation) {
        DecorationSuggester& suggester = row->suggester_;
        const StickerNoteInfo note = row->note_;
        const QString lang = localized(QStringLiteral("en"), QStringLiteral("zh"));
        QList<DecorationSuggestion> got;
        bool failed = false;
        try {
            auto asking = suggester.suggest(note.content, 4, lang, note.kind, note.title, note.mayUseAi);
            got = co_await std::move(asking);
        } catch (...) {
            failed = true;
        }
        if (!row || generation != row->generation_) co_return;
        row->suggestions_ = got;
        row->status_ = failed || got.isEmpty() ? AiSuggestionRow::Status::error : AiSuggestionRow::Status::results;
        row->build();
    }
};

AiSuggestionRow::AiSuggestionRow(DecorationSuggester& suggester, StickerNoteInfo note, QString paperHex,
                                 std::function<void(StickerSpec)> onPicked, QWidget* parent)
    : QWidget(parent), suggester_(suggester), note_(std::move(note)), paperHex_(std::move(paperHex)), onPicked_(std::move(onPicked)),
      row_(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("aiSuggestionRow"));
    row_->setContentsMargins(16, 0, 16, 0);
    row_->setSpacing(6);
    build();
}

void AiSuggestionRow::run() {
    ++generation_;
    status_ = Status::loading;
    suggestions_.clear();
    build();
    auto t = AiRowSteps::suggest(QPointer<AiSuggestionRow>(this), generation_);
    Q_UNUSED(t);
}

void AiSuggestionRow::dismiss() {
    ++generation_;
    status_ = Status::idle;
    suggestions_.clear();
    build();
}

void AiSuggestionRow::build() {
    while (QLayoutItem* item = row_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    auto closeButton = [this] {
        auto* close = new QToolButton(this);
        close->setText(QStringLiteral("×"));
        close->setToolTip(localized(QStringLiteral("Dismiss suggestions"), QStringLiteral("关闭推荐")));
        close->setAccessibleName(close->toolTip());
        connect(close, &QToolButton::clicked, this, &AiSuggestionRow::dismiss);
        return close;
    };
    switch (status_) {
    case Status::idle: {
        auto* pick = new QPushButton(QStringLiteral("💡 ") + localized(QStringLiteral("AI Pick"), QStringLiteral("AI 选装饰")), this);
        pick->setObjectName(QStringLiteral("aiPickButton"));
        pick->setAccessibleName(localized(QStringLiteral("AI Pick"), QStringLiteral("AI 选装饰")));
        pick->setToolTip(localized(QStringLiteral("Picks from your library — not generated"), QStringLiteral("从装饰库里挑，不生成新图")));
        connect(pick, &QPushButton::clicked, this, &AiSuggestionRow::run);
        row_->addWidget(pick);
        break;
    }
    case Status::loading: {
        auto* wait = new QLabel(localized(QStringLiteral("Suggesting..."), QStringLiteral("AI 推荐中...")), this);
        wait->setAccessibleName(wait->text());
        row_->addWidget(wait);
        break;
    }
    case Status::results: {
        row_->addWidget(new QLabel(QStringLiteral("💡"), this));
        for (const DecorationSuggestion& s : suggestions_) {
            if (!s.spec.icon && !s.resourceId.startsWith(QLatin1String("sticky-note-"))) continue;  // tape has no picture here
            auto* b = new QToolButton(this);
            b->setObjectName(QStringLiteral("suggestion_") + s.resourceId);
            b->setIcon(stickerTileIcon(s.spec, paperHex_, 30));
            b->setIconSize(QSize(30, 30));
            b->setToolTip(s.reason);
            b->setAccessibleName(stickerSpecName(s.spec));
            b->setAccessibleDescription(s.reason);
            const StickerSpec spec = s.spec;
            connect(b, &QToolButton::clicked, this, [this, spec] {
                if (onPicked_) onPicked_(spec);
            });
            row_->addWidget(b);
        }
        row_->addWidget(closeButton());
        break;
    }
    case Status::error: {
        auto* text = new QLabel(QStringLiteral("⚠ ") + localized(QStringLiteral("Suggestion failed"), QStringLiteral("推荐失败")), this);
        row_->addWidget(text);
        auto* retry = new QPushButton(localized(QStringLiteral("Retry"), QStringLiteral("重试")), this);
        connect(retry, &QPushButton::clicked, this, &AiSuggestionRow::run);
        row_->addWidget(retry);
        row_->addWidget(closeButton());
        break;
    }
    }
    row_->addStretch();
    emit statusChanged();
}

}  // namespace skerrow
