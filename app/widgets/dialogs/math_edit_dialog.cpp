#include "widgets/dialogs/math_edit_dialog.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "core/math/math_render_service.h"
#include "utils/color_utils.h"
#include "widgets/math_renderer.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

const QChar kSlot(0x00B7);
constexpr int kGridColumns = 14;  // chips wide enough for "C(n,k)" at the narrowest

// The keyed texts of the current language; English where none is loaded (tools, early tests).
const AppLocalizations& texts() {
    if (S::isLoaded()) return S::current();
    static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(QLocale(QLocale::English));
    return *english;
}

QFont monospace(int pixelSize) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setFamily(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(pixelSize);
    return f;
}

QString tint(const QColor& c, double alpha) { return withOpacity(c, alpha).name(QColor::HexArgb); }

// A toggle drawn as one segment of a switch.
QToolButton* segment(const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAccessibleName(text);
    return b;
}

// A palette or chip button that Enter presses as well as Space.
class KeyButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
            click();
            return;
        }
        QToolButton::keyPressEvent(e);
    }
};

// The drawing of a formula through the editor's renderer, or a hint when there is none.
class FormulaView : public QWidget {
public:
    FormulaView(std::shared_ptr<const rich::MathRenderer> renderer, QColor ink, QWidget* parent)
        : QWidget(parent), renderer_(std::move(renderer)), ink_(ink) {
        // A typeset renderer draws an estimate first; the answer comes with the service's signal.
        connect(&MathRenderService::shared(), &MathRenderService::typeset, this, [this] {
            fit();
            update();
        });
    }
    void show(const QString& latex, bool display, double pixelSize, const QString& hint) {
        latex_ = latex;
        display_ = display;
        pixelSize_ = pixelSize;
        hint_ = hint;
        setAccessibleDescription(latex.isEmpty() ? hint : latex);
        fit();
        update();
    }
    // The least height, grown to hold a taller formula (a matrix, a fraction of fractions).
    void setFloorHeight(int height) {
        floor_ = height;
        fit();
    }
    // The height it takes for its formula drawn in a mode, at least floor high.
    int heightIn(bool display, double pixelSize, int floor) const {
        return std::max(floor, int(std::ceil(formulaHeight(display, pixelSize))) + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(ink_, 0.03));
        if (latex_.isEmpty()) {
            QFont f = font();
            f.setItalic(true);
            p.setFont(f);
            p.setPen(withOpacity(ink_, 0.5));
            p.drawText(rect(), Qt::AlignCenter, hint_);
            return;
        }
        p.setClipRect(rect());
        if (const auto why = renderer_->unavailable(latex_, display_)) {
            // No engine to typeset it: the source and the reason, wrapped to the preview.
            const QSizeF s = rich::MathSourceAndReason::size(latex_, *why, width() - 8, pixelSize_);
            rich::MathSourceAndReason::paint(p, QRectF(4, std::max(2.0, (height() - s.height()) / 2), width() - 8, s.height()),
                                       latex_, *why, pixelSize_, ink_);
            return;
        }
        const QSizeF s = renderer_->size(latex_, display_, pixelSize_);
        const QPointF at(std::max(4.0, (width() - s.width()) / 2), std::max(2.0, (height() - s.height()) / 2));
        renderer_->paint(p, at, latex_, display_, pixelSize_, ink_);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        fit();
    }

private:
    double formulaHeight(bool display, double pixelSize) const {
        if (latex_.isEmpty()) return 0;
        if (const auto why = renderer_->unavailable(latex_, display))
            return rich::MathSourceAndReason::size(latex_, *why, std::max(40, width() - 8), pixelSize).height();
        return renderer_->size(latex_, display, pixelSize).height();
    }
    void fit() { setMinimumHeight(std::max(floor_, int(std::ceil(formulaHeight(display_, pixelSize_))) + 8)); }

    std::shared_ptr<const rich::MathRenderer> renderer_;
    int floor_ = 0;
    QColor ink_;
    QString latex_;
    bool display_ = true;
    double pixelSize_ = 18;
    QString hint_;
};

// The chip row scrolls sideways with the wheel's vertical turn.
class SidewaysScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* e) override {
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(std::clamp(bar->value() - e->angleDelta().y(), bar->minimum(), bar->maximum()));
        e->accept();
    }
};

}  // namespace

// ---- the spinner ---------------------------------------------------------------------------------

NumberSpinner::NumberSpinner(int value, QColor ink, QWidget* parent)
    : QWidget(parent), value_(std::clamp(value, kMin, kMax)), ink_(ink) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    minus_ = new KeyButton(this);
    minus_->setText(QStringLiteral("−"));
    minus_->setAutoRaise(true);
    label_ = new QLabel(this);
    QFont f = label_->font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    label_->setFont(f);
    label_->setAlignment(Qt::AlignCenter);
    label_->setMinimumWidth(22);
    plus_ = new KeyButton(this);
    plus_->setText(QStringLiteral("+"));
    plus_->setAutoRaise(true);
    row->addWidget(minus_);
    row->addWidget(label_);
    row->addWidget(plus_);
    connect(minus_, &QToolButton::clicked, this, [this] {
        if (value_ > kMin) setValue(value_ - 1);
    });
    connect(plus_, &QToolButton::clicked, this, [this] {
        if (value_ < kMax) setValue(value_ + 1);
    });
    refresh();
}

void NumberSpinner::setValue(int value) {
    value = std::clamp(value, kMin, kMax);
    if (value == value_) return;
    value_ = value;
    refresh();
    emit changed(value_);
}

void NumberSpinner::setNames(const QString& name) {
    name_ = name;
    refresh();
}

void NumberSpinner::refresh() {
    label_->setText(QString::number(value_));
    label_->setAccessibleName(name_ + QStringLiteral(" ") + QString::number(value_));
    minus_->setEnabled(value_ > kMin);
    plus_->setEnabled(value_ < kMax);
    minus_->setAccessibleName(name_ + QStringLiteral(" −"));
    plus_->setAccessibleName(name_ + QStringLiteral(" +"));
    for (QToolButton* b : {minus_, plus_})
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 16px; } QToolButton:disabled { color: %2; }")
                             .arg(tint(ink_, 0.7), tint(ink_, 0.2)));
}

// ---- the dialog ----------------------------------------------------------------------------------

MathEditDialog::MathEditDialog(const QString& latex, bool isBlock, QColor background, QColor ink, QColor border,
                               std::shared_ptr<const rich::MathRenderer> renderer, QWidget* parent)
    : QFrame(parent), isBlock_(isBlock), background_(background), ink_(ink), border_(border),
      renderer_(renderer ? std::move(renderer) : std::make_shared<rich::SourceMathRenderer>()) {
    setObjectName(QStringLiteral("mathEditDialog"));
    setAutoFillBackground(true);
    setMinimumWidth(640);
    setMaximumWidth(640);
    setMaximumHeight(620);
    setStyleSheet(QStringLiteral("QFrame#mathEditDialog { background: %1; border: 1px solid %2; border-radius: 12px; } "
                                 "QFrame#mathEditDialog QLabel { color: %3; }")
                      .arg(background_.name(), border_.name(QColor::HexArgb), ink_.name()));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(8);

    // Title bar: icon, title, mode switch, key hint, close.
    auto* bar = new QHBoxLayout;
    icon_ = new QLabel(this);
    title_ = new QLabel(this);
    QFont tf = title_->font();
    tf.setBold(true);
    tf.setPixelSize(15);
    title_->setFont(tf);
    inlineSegment_ = segment(QStringLiteral("$…$"), this);
    blockSegment_ = segment(QStringLiteral("$$…$$"), this);
    hint_ = new QLabel(this);
    close_ = new KeyButton(this);
    close_->setText(QStringLiteral("✕"));
    close_->setAutoRaise(true);
    bar->addWidget(icon_);
    bar->addWidget(title_);
    bar->addSpacing(8);
    bar->addWidget(inlineSegment_);
    bar->addWidget(blockSegment_);
    bar->addStretch(1);
    bar->addWidget(hint_);
    bar->addWidget(close_);
    col->addLayout(bar);
    connect(inlineSegment_, &QToolButton::clicked, this, [this] { setBlock(false); });
    connect(blockSegment_, &QToolButton::clicked, this, [this] { setBlock(true); });
    connect(close_, &QToolButton::clicked, this, &MathEditDialog::cancel);

    // The field.
    input_ = new QPlainTextEdit(this);
    input_->setFont(monospace(14));
    input_->setTabChangesFocus(true);
    input_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; }")
                              .arg(background_.name(), ink_.name(), border_.name(QColor::HexArgb)));
    input_->installEventFilter(this);
    col->addWidget(input_);

    suggestionList_ = new QListWidget(this);
    suggestionList_->setFocusPolicy(Qt::NoFocus);
    suggestionList_->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; } QListWidget::item:selected { background: %3; color: %2; }")
                                       .arg(background_.name(), ink_.name(), tint(ink_, 0.08)));
    suggestionList_->hide();
    col->addWidget(suggestionList_);
    connect(suggestionList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int i = suggestionList_->row(item);
        if (i >= 0 && i < int(suggestions_.size())) acceptSuggestion(suggestions_[std::size_t(i)]);
    });

    previewBox_ = new FormulaView(renderer_, ink_, this);
    col->addWidget(previewBox_, 1);  // takes the room the other mode's taller field keeps

    // Symbols: header, chips and search, then the grid or the matrix generator.
    symbolsHeader_ = new KeyButton(this);
    symbolsHeader_->setAutoRaise(true);
    symbolsHeader_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    col->addWidget(symbolsHeader_, 0, Qt::AlignLeft);
    connect(symbolsHeader_, &QToolButton::clicked, this, [this] {
        expanded_ = !expanded_;
        symbolBody_->setVisible(expanded_);
        retranslate();
    });
    symbolBody_ = new QWidget(this);
    auto* body = new QVBoxLayout(symbolBody_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(4);
    auto* chipRow = new QHBoxLayout;
    chipScroll_ = new SidewaysScroll(symbolBody_);
    chipScroll_->setWidgetResizable(true);
    chipScroll_->setFrameShape(QFrame::NoFrame);
    chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll_->setFixedHeight(30);
    chipScroll_->setFocusPolicy(Qt::NoFocus);  // its chips take the keyboard
    auto* chips = new QWidget(chipScroll_);
    auto* chipLine = new QHBoxLayout(chips);
    chipLine->setContentsMargins(0, 0, 0, 0);
    chipLine->setSpacing(3);
    for (const QString& id : chipCategories()) {
        auto* chip = new KeyButton(chips);
        chip->setCheckable(true);
        chip->setProperty("category", id);
        chip->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: 1px solid %2; border-radius: 10px; padding: 1px 8px; } "
                                           "QToolButton:checked { color: %3; border: 1px solid %3; background: %4; }")
                                .arg(tint(ink_, 0.7), tint(ink_, 0.15), ink_.name(), tint(ink_, 0.08)));
        connect(chip, &QToolButton::clicked, this, [this, id] { setCategory(category_ == id ? std::nullopt : std::optional<QString>(id)); });
        chipLine->addWidget(chip);
        categoryChips_.push_back(chip);
    }
    chipLine->addStretch(1);
    chipScroll_->setWidget(chips);
    chipRow->addWidget(chipScroll_, 1);
    search_ = new QLineEdit(symbolBody_);
    search_->setFixedSize(130, 24);
    search_->setClearButtonEnabled(false);
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; padding: 0 4px; }")
                               .arg(background_.name(), ink_.name(), border_.name(QColor::HexArgb)));
    chipRow->addWidget(search_);
    body->addLayout(chipRow);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
        query_ = t.trimmed();
        rebuildGrid();
    });

    gridScroll_ = new QScrollArea(symbolBody_);
    gridScroll_->setWidgetResizable(true);
    gridScroll_->setFrameShape(QFrame::NoFrame);
    gridScroll_->setMaximumHeight(100);
    gridScroll_->setMinimumHeight(60);
    gridScroll_->setFocusPolicy(Qt::NoFocus);
    grid_ = new QWidget(gridScroll_);
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setSpacing(1);
    gridLayout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    gridScroll_->setWidget(grid_);
    body->addWidget(gridScroll_);
    noMatch_ = new QLabel(symbolBody_);
    QFont nf = noMatch_->font();
    nf.setItalic(true);
    noMatch_->setFont(nf);
    noMatch_->hide();
    body->addWidget(noMatch_);

    matrix_ = new QWidget(symbolBody_);
    auto* m = new QVBoxLayout(matrix_);
    m->setContentsMargins(0, 0, 0, 0);
    auto* sizes = new QHBoxLayout;
    rowsLabel_ = new QLabel(matrix_);
    rows_ = new NumberSpinner(3, ink_, matrix_);
    columnsLabel_ = new QLabel(matrix_);
    columns_ = new NumberSpinner(3, ink_, matrix_);
    bracketLabel_ = new QLabel(matrix_);
    sizes->addWidget(rowsLabel_);
    sizes->addWidget(rows_);
    sizes->addSpacing(12);
    sizes->addWidget(columnsLabel_);
    sizes->addWidget(columns_);
    sizes->addSpacing(12);
    sizes->addWidget(bracketLabel_);
    const std::pair<const char*, const char*> envs[] = {{"( )", "pmatrix"}, {"[ ]", "bmatrix"}, {"| |", "vmatrix"}, {"{ }", "Bmatrix"}};
    for (const auto& [text, env] : envs) {
        QToolButton* s = segment(QString::fromLatin1(text), matrix_);
        s->setProperty("environment", QString::fromLatin1(env));
        const QString e = QString::fromLatin1(env);
        connect(s, &QToolButton::clicked, this, [this, e] { setMatrixEnvironment(e); });
        sizes->addWidget(s);
        environmentSegments_.push_back(s);
    }
    sizes->addStretch(1);
    m->addLayout(sizes);
    matrixPreview_ = new FormulaView(renderer_, ink_, matrix_);
    static_cast<FormulaView*>(matrixPreview_)->setFloorHeight(44);
    m->addWidget(matrixPreview_);
    auto* matrixButtons = new QHBoxLayout;
    matrixButtons->addStretch(1);
    matrixCancel_ = new QPushButton(matrix_);
    matrixInsert_ = new QPushButton(matrix_);
    matrixButtons->addWidget(matrixCancel_);
    matrixButtons->addWidget(matrixInsert_);
    m->addLayout(matrixButtons);
    body->addWidget(matrix_);
    matrix_->hide();
    auto refreshMatrix = [this] { retranslate(); };
    connect(rows_, &NumberSpinner::changed, this, refreshMatrix);
    connect(columns_, &NumberSpinner::changed, this, refreshMatrix);
    connect(matrixCancel_, &QPushButton::clicked, this, [this] { setMatrixOpen(false); });
    connect(matrixInsert_, &QPushButton::clicked, this, &MathEditDialog::insertMatrix);
    col->addWidget(symbolBody_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(this);
    ok_ = new QPushButton(this);
    ok_->setDefault(false);
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    col->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &MathEditDialog::cancel);
    connect(ok_, &QPushButton::clicked, this, &MathEditDialog::submit);

    // The source as it comes: zero-width spaces gone, trimmed, all of it selected so typing
    // replaces it.
    QString text = latex;
    text.remove(QChar(0x200B));
    text = text.trimmed();
    braceGuard_ = true;
    input_->setPlainText(text);
    braceGuard_ = false;
    preview_ = text;
    input_->selectAll();
    connect(input_, &QPlainTextEdit::textChanged, this, &MathEditDialog::onChanged);
    connect(input_, &QPlainTextEdit::cursorPositionChanged, this, &MathEditDialog::onChanged);
    input_->setFocus();
    rebuildGrid();
    refreshMode();
    retranslate();
}

MathEditDialog::~MathEditDialog() {
    if (input_) {
        disconnect(input_, nullptr, this, nullptr);
        input_->removeEventFilter(this);
    }
}

QStringList MathEditDialog::chipCategories() {
    return {QStringLiteral("basic"),     QStringLiteral("greek"),    QStringLiteral("operators"),      QStringLiteral("relations"),
            QStringLiteral("set_theory"), QStringLiteral("logic"),    QStringLiteral("arrows"),         QStringLiteral("calculus"),
            QStringLiteral("linear_algebra"), QStringLiteral("accents"), QStringLiteral("delimiters"), QStringLiteral("misc"),
            QStringLiteral("templates")};
}

std::vector<math::SymbolEntry> MathEditDialog::paletteEntries(const QString& query, const std::optional<QString>& category) {
    if (!query.trimmed().isEmpty()) return math::LatexSymbolDatabase::search(query.trimmed());
    if (category) return math::LatexSymbolDatabase::getByCategory(*category);
    const QStringList latexCategories = chipCategories();
    std::vector<math::SymbolEntry> out;
    for (const math::SymbolEntry& e : math::LatexSymbolDatabase::all())
        if (latexCategories.contains(e.category)) out.push_back(e);
    return out;
}

QString MathEditDialog::tooltipOf(const math::SymbolEntry& e) {
    if (e.isTemplate) return e.display + QLatin1Char('\n') + e.latex;
    if (e.isUnicode()) return (e.keywords.isEmpty() ? e.id : e.keywords.front()) + QStringLiteral("  ") + e.display;
    return e.display + QStringLiteral("  ") + e.latex;
}

QString MathEditDialog::matrixText(int rows, int columns, const QString& environment) {
    rows = std::clamp(rows, NumberSpinner::kMin, NumberSpinner::kMax);
    columns = std::clamp(columns, NumberSpinner::kMin, NumberSpinner::kMax);
    QStringList row;
    for (int c = 0; c < columns; ++c) row << QString(kSlot);
    QStringList lines;
    for (int r = 0; r < rows; ++r) lines << row.join(QStringLiteral(" & "));
    return QStringLiteral("\\begin{%1}\n").arg(environment) + lines.join(QStringLiteral(" \\\\ \n")) +
           QStringLiteral("\n\\end{%1}").arg(environment);
}

QString MathEditDialog::matrixPreview(int rows, int columns, const QString& environment) {
    QStringList row;
    for (int c = 0; c < std::min(columns, 3); ++c) row << QStringLiteral("\\cdot");
    QStringList lines;
    for (int r = 0; r < std::min(rows, 3); ++r) lines << row.join(QStringLiteral(" & "));
    QString out = QStringLiteral("\\begin{%1} ").arg(environment) + lines.join(QStringLiteral(" \\\\ "));
    if (rows > 3 || columns > 3) out += QStringLiteral(" \\\\ \\vdots");
    return out + QStringLiteral(" \\end{%1}").arg(environment);
}

QString MathEditDialog::titleText() const {
    return isBlock_ ? texts().math_dialog_block_title() : texts().math_dialog_inline_title();
}

QString MathEditDialog::keyHint() const {
    return isBlock_ ? QStringLiteral("Ctrl+Enter ✓  Esc ✗") : QStringLiteral("Enter ✓  Esc ✗");
}

void MathEditDialog::retranslate() {
    const AppLocalizations& t = texts();
    icon_->setText(isBlock_ ? QStringLiteral("▢") : QStringLiteral("ƒ"));
    title_->setText(titleText());
    title_->setAccessibleName(titleText());
    hint_->setText(keyHint());
    close_->setAccessibleName(t.math_dialog_close());
    close_->setToolTip(close_->accessibleName());
    // The segments show "$…$" and "$$…$$"; their names say the mode in the language.
    inlineSegment_->setToolTip(t.math_dialog_inline_title());
    inlineSegment_->setAccessibleName(t.math_dialog_inline_title());
    blockSegment_->setToolTip(t.math_dialog_block_title());
    blockSegment_->setAccessibleName(t.math_dialog_block_title());
    input_->setAccessibleName(t.math_dialog_source());
    input_->setPlaceholderText(t.math_dialog_input_hint(QStringLiteral("\\frac{a}{b}")));
    suggestionList_->setAccessibleName(t.math_dialog_suggestions());
    static_cast<FormulaView*>(previewBox_)->show(preview_.trimmed(), isBlock_, isBlock_ ? 18 : 16, t.math_dialog_preview_hint());
    previewBox_->setAccessibleName(t.math_dialog_preview());
    symbolsHeader_->setText((expanded_ ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + t.math_dialog_symbols());
    symbolsHeader_->setAccessibleName(t.math_dialog_symbols());
    const auto cats = math::LatexSymbolDatabase::categories();
    for (QToolButton* chip : categoryChips_) {
        const QString id = chip->property("category").toString();
        for (const math::SymbolCategory& c : cats)
            if (c.id == id) {
                chip->setText(c.name());
                chip->setAccessibleName(c.name());
            }
    }
    search_->setPlaceholderText(t.math_dialog_search_hint());
    search_->setAccessibleName(t.math_dialog_search());
    noMatch_->setText(t.math_dialog_no_match());
    rowsLabel_->setText(t.math_dialog_rows() + QLatin1Char(':'));
    columnsLabel_->setText(t.math_dialog_columns() + QLatin1Char(':'));
    bracketLabel_->setText(t.math_dialog_bracket_style() + QLatin1Char(':'));
    rows_->setNames(t.math_dialog_rows());
    columns_->setNames(t.math_dialog_columns());
    for (QToolButton* s : environmentSegments_) s->setChecked(s->property("environment").toString() == environment_);
    static_cast<FormulaView*>(matrixPreview_)
        ->show(matrixPreview(rows_->value(), columns_->value(), environment_), true, 14, QString());
    matrixCancel_->setText(t.math_dialog_cancel());
    matrixCancel_->setAccessibleName(t.math_dialog_matrix_cancel());
    matrixInsert_->setText(t.math_dialog_insert());
    matrixInsert_->setAccessibleName(t.math_dialog_matrix_insert());
    cancel_->setText(t.math_dialog_cancel());
    cancel_->setAccessibleName(cancel_->text());
    ok_->setText(t.math_dialog_ok());
    ok_->setAccessibleName(ok_->text());
    setAccessibleName(titleText());
}

void MathEditDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QFrame::changeEvent(event);
}

void MathEditDialog::setBlock(bool block) {
    isBlock_ = block;
    refreshMode();
    retranslate();
}

void MathEditDialog::refreshMode() {
    inlineSegment_->setChecked(!isBlock_);
    blockSegment_->setChecked(isBlock_);
    const QString selected = QStringLiteral("QToolButton { color: %1; border-radius: 4px; padding: 2px 8px; } QToolButton:checked { background: %2; }")
                                 .arg(ink_.name(), tint(ink_, 0.12));
    inlineSegment_->setStyleSheet(selected);
    blockSegment_->setStyleSheet(selected);
    const auto [least, most] = fieldHeights(isBlock_);
    input_->setMinimumHeight(least);
    input_->setMaximumHeight(most);
    if (isBlock_) input_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    static_cast<FormulaView*>(previewBox_)->setFloorHeight(isBlock_ ? 64 : 40);
    refreshOk();
}

std::pair<int, int> MathEditDialog::fieldHeights(bool block) const {
    const int line = QFontMetrics(input_->font()).lineSpacing();
    const int frame = 2 * input_->frameWidth() + 10;
    return block ? std::pair{4 * line + frame, 8 * line + frame} : std::pair{2 * line + frame, 2 * line + frame};
}

int MathEditDialog::modeAreaHeight(bool block) const {
    const auto [least, most] = fieldHeights(block);
    const int field = std::clamp(input_->sizeHint().height(), least, most);
    return field + static_cast<FormulaView*>(previewBox_)->heightIn(block, block ? 18 : 16, block ? 64 : 40);
}

QSize MathEditDialog::sizeHint() const {
    // One height for both modes, so that switching moves nothing: the room of the taller
    // mode's field and preview is kept in the other.
    QSize hint = QFrame::sizeHint();
    if (!input_ || !previewBox_) return hint;
    hint.setHeight(hint.height() - modeAreaHeight(isBlock_) + std::max(modeAreaHeight(true), modeAreaHeight(false)));
    return hint;
}

void MathEditDialog::refreshOk() { ok_->setEnabled(!preview_.trimmed().isEmpty()); }

// ---- keys ----------------------------------------------------------------------------------------

bool MathEditDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != input_ || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    if (e->isAutoRepeat()) return false;
    const int key = e->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool ctrl = e->modifiers().testFlag(Qt::ControlModifier);
    const bool shift = e->modifiers().testFlag(Qt::ShiftModifier);
    if (!suggestions_.empty()) {
        const int n = int(suggestions_.size());
        if (key == Qt::Key_Down) {
            selected_ = (selected_ + 1) % n;
            showSuggestions();
            return true;
        }
        if (key == Qt::Key_Up) {
            selected_ = (selected_ + n - 1) % n;
            showSuggestions();
            return true;
        }
        if (key == Qt::Key_Tab || enter) {
            acceptSuggestion(suggestions_[std::size_t(selected_)]);
            return true;
        }
        if (key == Qt::Key_Escape) {
            dismissAutocomplete();
            return true;
        }
        return typeBrace(e);
    }
    if (typeBrace(e)) return true;
    if (key == Qt::Key_Escape) {
        cancel();
        return true;
    }
    if (!enter) return false;
    if (isBlock_) {
        if (!ctrl) return false;  // a line break
        submit();
        return true;
    }
    // Inline: one line; Enter submits, with Ctrl or Shift it does nothing.
    if (!ctrl && !shift) submit();
    return true;
}

// ---- braces typed by hand ------------------------------------------------------------------------

// The automatic braces give way to the braces the user types, so that the text typed is the
// text kept: a "{" typed over the "·" of a pair takes that pair, a "}" typed before a closing
// brace the dialog put there steps over it, and Backspace takes back an automatic pair that
// holds nothing yet (with the "_" or "^" that brought it while its "·" still stands there).
bool MathEditDialog::typeBrace(QKeyEvent* e) {
    const QString typed = e->text();
    const bool backspace = e->key() == Qt::Key_Backspace && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool open = typed == QLatin1String("{");
    const bool close = typed == QLatin1String("}");
    if (!open && !close && !backspace) return false;
    QTextCursor c = input_->textCursor();
    const QString text = input_->toPlainText();
    const int from = c.selectionStart();
    const int to = c.selectionEnd();
    const auto at = [&text](int i) { return i >= 0 && i < text.size() ? text.at(i) : QChar(); };
    const auto script = [&at](int i) { return at(i) == QLatin1Char('_') || at(i) == QLatin1Char('^'); };
    const bool slot = to == from + 1 && at(from) == kSlot && at(from - 1) == QLatin1Char('{') && at(to) == QLatin1Char('}');
    if (open) {
        if (!slot) return false;
        quietly([&] {
            c.removeSelectedText();
            input_->setTextCursor(c);
        });
        if (!isAutoCloser(from)) markCloser(from);
        return true;
    }
    if (close) {
        if (c.hasSelection() || !isAutoCloser(from)) return false;
        dropCloser(from);
        c.setPosition(from + 1);
        input_->setTextCursor(c);
        return true;
    }
    int cut = -1, cutEnd = -1;
    if (slot && isAutoCloser(to) && script(from - 2)) {
        cut = from - 2;  // "^{·}" as it came: the "^" typed and its braces
        cutEnd = to + 1;
    } else if (!c.hasSelection() && at(from - 1) == QLatin1Char('{') && isAutoCloser(from) && script(from - 2)) {
        cut = from - 1;  // "{}": the "{" typed, which had taken the pair
        cutEnd = from + 1;
    }
    if (cut < 0) return false;
    dropCloser(cutEnd - 1);
    quietly([&] {
        c.setPosition(cut);
        c.setPosition(cutEnd, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        input_->setTextCursor(c);
    });
    return true;
}

void MathEditDialog::quietly(const std::function<void()>& edit) {
    ++quiet_;
    edit();
    --quiet_;
}

void MathEditDialog::markCloser(int position) {
    QTextCursor k(input_->document());
    k.setPosition(position);
    k.setPosition(position + 1, QTextCursor::KeepAnchor);
    closers_.push_back(k);
}

bool MathEditDialog::isAutoCloser(int position) {
    // A marker that no longer holds exactly its "}" (deleted, or text typed just after it) goes.
    std::erase_if(closers_, [](const QTextCursor& k) { return k.selectedText() != QLatin1String("}"); });
    return std::any_of(closers_.begin(), closers_.end(), [position](const QTextCursor& k) { return k.selectionStart() == position; });
}

void MathEditDialog::dropCloser(int position) {
    std::erase_if(closers_, [position](const QTextCursor& k) { return k.selectionStart() == position; });
}

// ---- changes and suggestions -----------------------------------------------------------------------

void MathEditDialog::onChanged() {
    if (closing_) return;
    preview_ = input_->toPlainText();
    refreshOk();
    static_cast<FormulaView*>(previewBox_)
        ->show(preview_.trimmed(), isBlock_, isBlock_ ? 18 : 16, texts().math_dialog_preview_hint());
    if (braceGuard_) {
        braceGuard_ = false;
    } else if (quiet_ == 0) {
        const QTextCursor c = input_->textCursor();
        const QString text = preview_;
        const int o = c.position();
        if (!c.hasSelection() && o > 0 && (text.at(o - 1) == QLatin1Char('_') || text.at(o - 1) == QLatin1Char('^')) &&
            (o == text.size() || text.at(o) != QLatin1Char('{'))) {
            replaceRange(o, o, QStringLiteral("{·}"), true);
            markCloser(o + 2);
            return;
        }
    }
    updateAutocomplete();
}

void MathEditDialog::updateAutocomplete() {
    const QTextCursor c = input_->textCursor();
    if (c.hasSelection()) return dismissAutocomplete();
    const QString text = input_->toPlainText();
    const int caret = c.position();
    int n = caret - 1;
    while (n >= 0 && text.at(n).unicode() < 128 && text.at(n).isLetter()) --n;
    if (n < 0 || text.at(n) != QLatin1Char('\\') || n >= caret - 1) return dismissAutocomplete();
    std::vector<math::AutocompleteEntry> found = math::LatexAutocompleteService::suggest(text.mid(n + 1, caret - n - 1));
    if (found.empty()) return dismissAutocomplete();
    if (found.size() > std::size_t(kMaxSuggestions)) found.resize(std::size_t(kMaxSuggestions));
    suggestions_ = std::move(found);
    selected_ = 0;
    showSuggestions();
}

void MathEditDialog::dismissAutocomplete() {
    if (suggestions_.empty()) return;
    suggestions_.clear();
    selected_ = 0;
    showSuggestions();
}

void MathEditDialog::showSuggestions() {
    suggestionList_->clear();
    for (const math::AutocompleteEntry& s : suggestions_) {
        auto* item = new QListWidgetItem(s.preview + QStringLiteral("    ") + s.command + QStringLiteral("    ") + s.description,
                                         suggestionList_);
        item->setFont(monospace(12));
        item->setData(Qt::AccessibleTextRole, s.command + QLatin1Char(' ') + s.description);
    }
    if (!suggestions_.empty()) {
        suggestionList_->setCurrentRow(selected_);
        const int row = std::max(18, suggestionList_->sizeHintForRow(0));
        suggestionList_->setFixedHeight(std::min(200, row * int(suggestions_.size()) + 2 * suggestionList_->frameWidth() + 2));
    }
    suggestionList_->setVisible(!suggestions_.empty());
}

void MathEditDialog::acceptSuggestion(const math::AutocompleteEntry& entry) {
    // A copy: the edit below finds suggestions afresh, and the entry may be one of them.
    const QString insert = entry.insertText;
    const int caret = input_->textCursor().position();
    const int backslash = input_->toPlainText().lastIndexOf(QLatin1Char('\\'), caret - 1);
    if (backslash < 0) return;
    replaceRange(backslash, caret, insert, true);
    dismissAutocomplete();
    input_->setFocus();
}

// ---- inserts -------------------------------------------------------------------------------------

void MathEditDialog::replaceRange(int from, int to, const QString& text, bool selectSlot) {
    QTextCursor c = input_->textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    braceGuard_ = true;
    c.insertText(text);
    braceGuard_ = true;
    input_->setTextCursor(c);
    braceGuard_ = false;
    if (selectSlot) selectFirstSlot(from, int(text.size()));
}

void MathEditDialog::selectFirstSlot(int from, int length) {
    const QString text = input_->toPlainText();
    const int slot = text.indexOf(kSlot, from);
    if (slot < 0 || slot >= from + length) return;
    QTextCursor c = input_->textCursor();
    c.setPosition(slot);
    c.setPosition(slot + 1, QTextCursor::KeepAnchor);
    braceGuard_ = true;
    input_->setTextCursor(c);
    braceGuard_ = false;
}

void MathEditDialog::insertSymbol(const math::SymbolEntry& entry) {
    if (entry.id == QLatin1String("mxn")) {
        setMatrixOpen(true);
        return;
    }
    const QTextCursor c = input_->textCursor();
    replaceRange(c.selectionStart(), c.selectionEnd(), entry.latex, true);
    input_->setFocus();
}

void MathEditDialog::insertMatrix() {
    const QTextCursor c = input_->textCursor();
    replaceRange(c.selectionStart(), c.selectionEnd(), matrixText(rows_->value(), columns_->value(), environment_), false);
    setMatrixOpen(false);
    input_->setFocus();
}

void MathEditDialog::setMatrixOpen(bool open) {
    matrixOpen_ = open;
    matrix_->setVisible(open);
    gridScroll_->setVisible(!open && !gridEntries_.empty());
    noMatch_->setVisible(!open && gridEntries_.empty());
    if (open) rows_->plusButton()->setFocus();
}

void MathEditDialog::setMatrixEnvironment(const QString& environment) {
    environment_ = environment;
    retranslate();
}

void MathEditDialog::setCategory(const std::optional<QString>& category) {
    category_ = category;
    for (QToolButton* chip : categoryChips_) chip->setChecked(category_ && chip->property("category").toString() == *category_);
    rebuildGrid();
}

QToolButton* MathEditDialog::categoryChip(const QString& id) const {
    for (QToolButton* chip : categoryChips_)
        if (chip->property("category").toString() == id) return chip;
    return nullptr;
}

std::vector<QToolButton*> MathEditDialog::gridChips() const {
    std::vector<QToolButton*> out;
    for (int i = 0; i < gridLayout_->count(); ++i)
        if (auto* b = qobject_cast<QToolButton*>(gridLayout_->itemAt(i)->widget())) out.push_back(b);
    return out;
}

void MathEditDialog::rebuildGrid() {
    while (QLayoutItem* item = gridLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    gridEntries_ = paletteEntries(query_, category_);
    int i = 0;
    for (const math::SymbolEntry& e : gridEntries_) {
        auto* chip = new KeyButton(grid_);
        chip->setText(e.display);
        chip->setAutoRaise(true);
        chip->setMinimumSize(34, 28);
        chip->setCursor(Qt::PointingHandCursor);
        // A long label ("C(n,k)", "lim sup") is set smaller until it fits a chip of the grid
        // at the dialog's narrowest, so none is cut.
        QFont f = chip->font();
        int px = e.isTemplate ? 10 : 14;
        f.setPixelSize(px);
        constexpr int kRoom = 32;
        while (px > 8 && QFontMetrics(f).horizontalAdvance(e.display) > kRoom) f.setPixelSize(--px);
        chip->setFont(f);
        const QString tip = tooltipOf(e);
        chip->setToolTip(tip);
        chip->setAccessibleName(QString(tip).replace(QLatin1Char('\n'), QStringLiteral("  ")));
        chip->setStyleSheet(QStringLiteral("QToolButton { color: %1; } QToolButton:hover, QToolButton:focus { background: %2; }")
                                .arg(ink_.name(), tint(ink_, 0.08)));
        const math::SymbolEntry entry = e;
        connect(chip, &QToolButton::clicked, this, [this, entry] { insertSymbol(entry); });
        gridLayout_->addWidget(chip, i / kGridColumns, i % kGridColumns);
        ++i;
    }
    // Chips made now would come last in the Tab order: they follow the search field.
    QWidget* previous = search_;
    for (QToolButton* chip : gridChips()) {
        QWidget::setTabOrder(previous, chip);
        previous = chip;
    }
    QWidget::setTabOrder(previous, cancel_);
    setMatrixOpen(matrixOpen_);
}

// ---- closing -------------------------------------------------------------------------------------

void MathEditDialog::submit() {
    if (closing_) return;
    dismissAutocomplete();
    closing_ = true;
    emit finished(MathDialogAnswer{isBlock_, input_->toPlainText().trimmed()});
}

void MathEditDialog::cancel() {
    if (closing_) return;
    dismissAutocomplete();
    closing_ = true;
    emit finished(std::nullopt);
}

}  // namespace skerrow
