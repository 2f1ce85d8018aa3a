#include "ui/tag_center/dialogs/custom_color_dialog.h"

#include "config/s.h"
#include "widgets/color_swatch.h"
#include "widgets/flow_layout.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace skerrow {

const QStringList& CustomColorDialog::presetHexes() {
    static const QStringList list = {QStringLiteral("#EF4444"), QStringLiteral("#F97316"), QStringLiteral("#EAB308"),
                                     QStringLiteral("#22C55E"), QStringLiteral("#14B8A6"), QStringLiteral("#3B82F6"),
                                     QStringLiteral("#8B5CF6"), QStringLiteral("#EC4899"), QStringLiteral("#6B7280"),
                                     QStringLiteral("#78716C"), QStringLiteral("#0EA5E9"), QStringLiteral("#A855F7")};
    return list;
}

bool CustomColorDialog::isValidHex(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return re.match(text).hasMatch();
}

CustomColorDialog::CustomColorDialog(std::optional<QString> initialHex, std::optional<SemanticColor> initialSemantic,
                                     Brightness brightness, QWidget* parent)
    : QDialog(parent), initialSemantic_(initialSemantic) {
    setWindowTitle(localized(QStringLiteral("Custom Color"), QStringLiteral("自定义颜色")));
    setModal(true);
    setMinimumWidth(340);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    auto* title = new QLabel(localized(QStringLiteral("Custom Color"), QStringLiteral("自定义颜色")));
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    root->addWidget(title);
    auto* caption = new QLabel(localized(QStringLiteral("Semantic Colors"), QStringLiteral("语义颜色")));
    QFont cf = caption->font();
    cf.setPixelSize(12);
    caption->setFont(cf);
    caption->setForegroundRole(QPalette::PlaceholderText);
    root->addWidget(caption);

    auto* semanticRow = new QWidget;
    auto* semanticFlow = new FlowLayout(semanticRow, 6);
    for (SemanticColor c : allSemanticColors()) {
        auto* sw = new ColorSwatch(semanticPalette(c).forBrightness(brightness), 28, 2.5);
        sw->setToolTip(semanticColorName(c));
        connect(sw, &ColorSwatch::clicked, this, [this, c] {
            result_ = Result(c);
            done(QDialog::Accepted);
        });
        semanticFlow->addWidget(sw);
        semantic_.push_back(sw);
    }
    root->addWidget(semanticRow);
    root->addSpacing(16);

    auto* presetRow = new QWidget;
    auto* presetFlow = new FlowLayout(presetRow, 6);
    for (const QString& hex : presetHexes()) {
        auto* sw = new ColorSwatch(*TagColorUtils::hexToColor(hex), 28, 2.5);
        sw->setToolTip(hex);
        connect(sw, &ColorSwatch::clicked, this, [this, hex] { field_->setText(hex); });
        presetFlow->addWidget(sw);
        presets_.push_back(sw);
    }
    root->addWidget(presetRow);
    root->addSpacing(16);

    auto* row = new QHBoxLayout;
    previewBox_ = new QFrame;
    previewBox_->setFixedSize(36, 36);
    row->addWidget(previewBox_);
    row->addSpacing(10);
    auto* fieldColumn = new QVBoxLayout;
    field_ = new QLineEdit(initialHex.value_or(QString()));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    field_->setFont(mono);
    field_->setPlaceholderText(QStringLiteral("#RRGGBB"));
    connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });
    error_ = new QLabel(QStringLiteral("#RRGGBB"));
    error_->setStyleSheet(QStringLiteral("color:#DC2626;font-size:11px;"));
    fieldColumn->addWidget(field_);
    fieldColumn->addWidget(error_);
    row->addLayout(fieldColumn, 1);
    root->addLayout(row);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    confirm_ = new QPushButton(localized(QStringLiteral("Confirm"), QStringLiteral("确认")));
    confirm_->setAutoDefault(false);
    connect(confirm_, &QPushButton::clicked, this, [this] { submit(); });
    actions->addWidget(cancel);
    actions->addWidget(confirm_);
    root->addLayout(actions);
    refresh();
}

void CustomColorDialog::submit() {
    if (!isValidHex(field_->text())) return;
    result_ = Result(field_->text());
    done(QDialog::Accepted);
}

void CustomColorDialog::refresh() {
    const QString text = field_->text();
    const bool valid = isValidHex(text);
    preview_ = valid ? QColor::fromRgb(QRgb(0xFF000000u | text.mid(1).toUInt(nullptr, 16))) : TagColorUtils::kFallbackGrey;
    previewBox_->setStyleSheet(QStringLiteral("QFrame{background:%1;border:1px solid palette(mid);border-radius:8px;}")
                                   .arg(preview_.name()));
    error_->setVisible(!text.isEmpty() && !valid);
    confirm_->setEnabled(valid);
    const auto colors = allSemanticColors();
    for (int i = 0; i < semantic_.size(); ++i)
        semantic_[i]->setMarked(text.isEmpty() && initialSemantic_ == colors[std::size_t(i)]);
    for (int i = 0; i < presets_.size(); ++i)
        presets_[i]->setMarked(text.compare(presetHexes()[i], Qt::CaseInsensitive) == 0);
}

}  // namespace skerrow
