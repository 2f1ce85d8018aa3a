#include "widgets/ai/ai_template_dialog.h"

#include "config/s.h"
#include "core/ai/ai_writing_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QPushButton* button(QWidget* parent, const char* name, const char* en, const char* zh) {
    auto* b = new QPushButton(tr2(en, zh), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(tr2(en, zh));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

AiTemplateDialog::AiTemplateDialog(QColor ink, QColor surface, StartStream startStream,
                                   std::function<void(const QString&)> onNewNote, QWidget* parent)
    : QDialog(parent), onNewNote_(std::move(onNewNote)), startStream_(std::move(startStream)) {
    setObjectName(QStringLiteral("ai_template_dialog"));
    setWindowTitle(tr2("AI Template", "AI 模板"));
    setAccessibleName(tr2("AI Template", "AI 模板"));
    QColor border = ink;
    border.setAlphaF(0.15f);
    setStyleSheet(QStringLiteral("#ai_template_dialog { background: %1; color: %2; border: 1px solid %3; border-radius: 12px; }"
                                 " #ai_template_dialog QLabel { color: %2; }")
                      .arg(surface.name(), ink.name(), border.name(QColor::HexArgb)));
    resize(520, 480);
    auto* box = new QVBoxLayout(this);
    auto* ask = new QLabel(tr2("Describe the template you want", "描述你想要的模板"), this);
    box->addWidget(ask);
    description_ = new QPlainTextEdit(this);
    description_->setObjectName(QStringLiteral("ai_template_description"));
    description_->setAccessibleName(tr2("Template description", "模板描述"));
    description_->setPlaceholderText(tr2("For example: a weekly review with goals, wins and next steps",
                                         "例如：包含目标、成果和下一步的周回顾"));
    description_->setMaximumHeight(90);
    ask->setBuddy(description_);
    box->addWidget(description_);
    generate_ = button(this, "ai_template_generate", "Generate", "生成");
    connect(generate_, &QPushButton::clicked, this, &AiTemplateDialog::generate);
    box->addWidget(generate_, 0, Qt::AlignRight);
    preview_ = new QPlainTextEdit(this);
    preview_->setObjectName(QStringLiteral("ai_template_preview"));
    preview_->setAccessibleName(tr2("Generated template", "生成的模板"));
    preview_->setReadOnly(true);
    box->addWidget(preview_, 1);
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("ai_template_state"));
    state_->setWordWrap(true);
    box->addWidget(state_);
    auto* buttons = new QHBoxLayout;
    cancel_ = button(this, "ai_template_cancel", "Cancel", "取消");
    newNote_ = button(this, "ai_template_new_note", "Create as New Note", "新建为笔记");
    insert_ = button(this, "ai_template_insert", "Insert", "插入");
    newNote_->setVisible(bool(onNewNote_));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(insert_, &QPushButton::clicked, this, [this] {
        result_ = preview_->toPlainText();
        accept();
    });
    connect(newNote_, &QPushButton::clicked, this, [this] {
        const QString text = unwrapFence(preview_->toPlainText());
        const auto callback = onNewNote_;
        reject();
        if (callback && !text.isEmpty()) callback(text);
    });
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(newNote_);
    buttons->addWidget(insert_);
    box->addLayout(buttons);
    setStatus(QStringLiteral("idle"));
}

AiTemplateDialog::~AiTemplateDialog() { stopStream(); }

AiRequest AiTemplateDialog::buildRequest(const QString& description) {
    const QString d = description.trimmed().left(kMaxDescriptionChars);
    const bool zh = AiWritingService::isMostlyCjk(d);
    AiRequest r;
    r.kind = QStringLiteral("ai_template");
    r.systemPrompt = zh ? QStringLiteral("你为笔记应用编写 Markdown 模板：标题、小节、列表和任务占位。只输出模板本身，不要解释。")
                        : QStringLiteral("You write note templates in Markdown for a notes app: headings, sections, lists "
                                         "and task placeholders. Output only the template, no explanations.");
    r.userPrompt = QStringLiteral("<template_request>\n") + QString(d).replace(QLatin1String("</template_request>"), QLatin1String("")) +
                   QStringLiteral("\n</template_request>");
    r.temperature = 0.7;
    r.maxOutputTokens = 1500;
    return r;
}

QString AiTemplateDialog::unwrapFence(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression fence(QStringLiteral("^```\\w*\\s*\\n([\\s\\S]*?)\\n```\\s*$"));
    const QRegularExpressionMatch m = fence.match(t);
    return m.hasMatch() ? m.captured(1) : t;
}

void AiTemplateDialog::stopStream() {
    if (!stream_) return;
    disconnect(stream_.get(), nullptr, this, nullptr);
    if (!stream_->isDone()) stream_->cancel();
    stream_.reset();
}

void AiTemplateDialog::setStatus(const QString& status) {
    status_ = status;
    const bool streaming = status == QLatin1String("streaming");
    const bool hasText = !preview_->toPlainText().trimmed().isEmpty();
    generate_->setEnabled(!streaming);
    preview_->setReadOnly(streaming || status == QLatin1String("idle"));
    insert_->setEnabled(!streaming && hasText);
    newNote_->setEnabled(!streaming && hasText);
    if (streaming) state_->setText(tr2("Writing...", "正在生成…"));
    else if (status.startsWith(QLatin1String("failed: "))) state_->setText(status.mid(8));
    else if (status == QLatin1String("done")) state_->setText(tr2("Done. You can edit the template before inserting it.", "已完成，可在插入前编辑模板。"));
    else state_->clear();
    emit statusChanged(status_);
}

void AiTemplateDialog::generate() {
    const QString description = description_->toPlainText().trimmed();
    if (description.isEmpty()) {
        setStatus(QStringLiteral("failed: ") + tr2("Describe the template first.", "请先描述模板。"));
        return;
    }
    stopStream();
    preview_->clear();
    if (!startStream_) {
        setStatus(QStringLiteral("failed: AI provider is not configured"));
        return;
    }
    try {
        stream_ = startStream_(buildRequest(description));
    } catch (const AppError& e) {
        setStatus(QStringLiteral("failed: ") + e.message());
        return;
    }
    connect(stream_.get(), &AiTextStream::piece, this, [this](const QString& piece) {
        preview_->moveCursor(QTextCursor::End);
        preview_->insertPlainText(piece);
    });
    connect(stream_.get(), &AiTextStream::finished, this, [this] { setStatus(QStringLiteral("done")); });
    connect(stream_.get(), &AiTextStream::failed, this, [this](const QString& m) { setStatus(QStringLiteral("failed: ") + m); });
    preview_->setPlainText(stream_->text());
    if (stream_->isDone())
        setStatus(stream_->error().isEmpty() ? QStringLiteral("done") : QStringLiteral("failed: ") + stream_->error());
    else
        setStatus(QStringLiteral("streaming"));
}

void AiTemplateDialog::done(int result) {
    stopStream();
    QDialog::done(result);
}

}  // namespace skerrow
