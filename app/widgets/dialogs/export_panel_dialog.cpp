#include "widgets/dialogs/export_panel_dialog.h"

#include "config/app_settings.h"
#include "config/error_messages.h"
#include "config/s.h"
#include "utils/log.h"
#include "widgets/common/margin_preset_chips.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/dialog_service.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("Export");
using Text = std::function<QString()>;

Text pair(const char* en, const char* zh) {
    return [en, zh] { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); };
}

QLabel* heading(QWidget* parent) {
    auto* l = new QLabel(parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QLabel* hint(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    l->setFont(f);
    // The text colour toned down, so the hint reads in light and dark alike.
    QPalette pal = l->palette();
    QColor ink = pal.color(QPalette::WindowText);
    ink.setAlphaF(0.7);
    pal.setColor(QPalette::WindowText, ink);
    l->setPalette(pal);
    return l;
}

QToolButton* segment(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setCheckable(true);
    b->setAutoExclusive(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setObjectName(QStringLiteral("exportSegment"));
    return b;
}

}  // namespace

ExportPanelDialog::ExportPanelDialog(ExportPanelInputs inputs, const AppSettings& settings, Hooks hooks,
                                     QWidget* parent)
    : QFrame(parent), state_(std::move(inputs)), hooks_(std::move(hooks)), c_(std::make_unique<ExportPanelControls>()) {
    state_.seed(settings);
    build();
    retranslate();
    refresh();
}

ExportPanelDialog::~ExportPanelDialog() = default;

QSize ExportPanelDialog::sizeHint() const { return {500, std::min(600, QFrame::sizeHint().height())}; }

QCoro::Task<std::optional<ExportResult>> ExportPanelDialog::open(QWidget* host, ExportPanelInputs inputs,
                                                                 const AppSettings& settings, Hooks hooks) {
    auto* panel = new ExportPanelDialog(std::move(inputs), settings, std::move(hooks));
    auto answer = std::make_shared<std::optional<ExportResult>>();
    connect(panel, &ExportPanelDialog::closedWith, panel, [panel, answer] { *answer = panel->answer(); });
    QCoro::Task<void> shown = DialogService::showPanel(host, panel, false, true);
    co_await std::move(shown);
    co_return std::optional<ExportResult>(*answer);
}

void ExportPanelDialog::build() {
    setObjectName(QStringLiteral("exportPanelDialog"));
    setAutoFillBackground(true);
    // The chosen format and option filled in the selection colour, the others outlined: the
    // theme's own checked look stood out in light only.
    setStyleSheet(QStringLiteral(
        "QToolButton#exportSegment { border: 1px solid palette(mid); border-radius: 6px; padding: 4px 10px; }"
        " QToolButton#exportSegment:checked { background: palette(highlight); color: palette(highlighted-text);"
        " border-color: palette(highlight); font-weight: 600; }"));
    // 500 wide where the window has room; a narrow window gets the panel at its own width.
    setMinimumWidth(300);
    setMaximumWidth(500);
    setMaximumHeight(600);
    ExportPanelControls& c = *c_;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    const auto label = [this](QWidget* w, Text text) { texts_.append({w, std::move(text)}); };

    // Header.
    auto* head = new QHBoxLayout;
    head->setContentsMargins(20, 16, 12, 8);
    auto* icon = new QLabel(this);
    icon->setPixmap(iconFontIcon(QStringLiteral("download"), dialog_parts::kBrand, 22).pixmap(22, 22));
    auto* title = dialog_parts::titleLabel(QString(), this);
    label(title, pair("Export Notes", "导出笔记"));
    c.close = new QToolButton(this);
    c.close->setIcon(iconFontIcon(QStringLiteral("close"), palette().color(QPalette::WindowText), 18));
    c.close->setAutoRaise(true);
    label(c.close, pair("Close", "关闭"));
    connect(c.close, &QToolButton::clicked, this, &ExportPanelDialog::closePanel);
    head->addWidget(icon);
    head->addWidget(title, 1);
    head->addWidget(c.close);
    outer->addLayout(head);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 4, 20, 8);
    column->setSpacing(8);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Summary.
    auto* summaryRow = new QHBoxLayout;
    c.summary = new QLabel(body);
    auto* vault = new QLabel(state_.inputs().vaultName, body);
    vault->setTextFormat(Qt::PlainText);
    summaryRow->addWidget(c.summary, 1);
    summaryRow->addWidget(vault);
    column->addLayout(summaryRow);

    // Format chips.
    auto* formatHeading = heading(body);
    label(formatHeading, pair("Export Format", "导出格式"));
    column->addWidget(formatHeading);
    // The chips in a box of their own: an exclusive button keeps one Tab stop among the buttons
    // its parent holds, so chips straight in the body took the segments' stops away.
    auto* chipBox = new QWidget(body);
    auto* chipRow = new QHBoxLayout(chipBox);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    const QList<ExportFormat>& formats = ExportPanelState::chipFormats();
    for (int i = 0; i < int(formats.size()); ++i) {
        QToolButton* chip = segment(chipBox);
        const ExportFormat f = formats[i];
        label(chip, [f] { return ExportPanelState::chipLabel(f); });
        chip->setVisible(state_.offers(f));
        connect(chip, &QToolButton::clicked, this, [this, f] {
            state_.setFormat(f);
            refresh();
        });
        c.chips[size_t(i)] = chip;
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    column->addWidget(chipBox);

    // An option row: the label in a fixed column, the control beside it.
    const auto row = [&](QWidget* parent, QVBoxLayout* into, Text text, QWidget* control) {
        auto* line = new QHBoxLayout;
        auto* l = new QLabel(parent);
        l->setFixedWidth(130);
        label(l, text);
        label(control, text);  // the control is named by its row
        l->setBuddy(control);
        line->addWidget(l);
        line->addWidget(control, 1);
        into->addLayout(line);
    };
    const auto segments = [&](QWidget* parent, std::array<QToolButton*, 2>& out, Text a, Text b) {
        auto* box = new QWidget(parent);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        out[0] = segment(box);
        out[1] = segment(box);
        label(out[0], std::move(a));
        label(out[1], std::move(b));
        line->addWidget(out[0]);
        line->addWidget(out[1]);
        line->addStretch(1);
        return box;
    };
    const auto section = [&](Text text) {
        auto* w = new QWidget(body);
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 4, 0, 0);
        v->setSpacing(6);
        auto* h = heading(w);
        label(h, std::move(text));
        v->addWidget(h);
        column->addWidget(w);
        return std::pair{w, v};
    };
    const auto check = [&](QWidget* parent, QVBoxLayout* into, Text text) {
        auto* box = new QCheckBox(parent);
        label(box, std::move(text));
        into->addWidget(box);
        return box;
    };
    const auto paperCombo = [&](QWidget* parent) {
        auto* combo = new QComboBox(parent);
        for (PaperSize p : PaperSize::values()) combo->addItem(p.label() + QStringLiteral(" (") + p.description() + u')');
        return combo;
    };
    const auto marginChips = [&](QWidget* parent, bool pdf) {
        MarginPresetChips::Config config;
        config.margins = pdf ? state_.options().pdf.effectiveMargins() : state_.options().word.effectiveMargins();
        config.reference = state_.editorMargins();
        config.onChanged = [this, pdf](const PageMargins& m) {
            if (refreshing_) return;
            const PrintMargin preset = ExportPanelState::presetForChips(m);
            if (pdf) {
                PdfExportOptions::Changes ch;
                ch.margin = preset;
                ch.clearCustomMargins = true;
                state_.changePdf(ch);
            } else {
                WordExportOptions::Changes ch;
                ch.margin = preset;
                ch.clearCustomMargins = true;
                state_.changeWord(ch);
            }
            refresh();
        };
        return new MarginPresetChips(config, parent);
    };

    // Colour mode.
    c.colorRow = new QWidget(body);
    auto* colorColumn = new QVBoxLayout(c.colorRow);
    colorColumn->setContentsMargins(0, 0, 0, 0);
    row(c.colorRow, colorColumn, pair("Color Mode", "配色模式"),
        segments(c.colorRow, c.colorMode, pair("Standard", "标准"), pair("As Editor", "原样")));
    column->addWidget(c.colorRow);
    for (int i = 0; i < 2; ++i)
        connect(c.colorMode[size_t(i)], &QToolButton::clicked, this, [this, i] {
            state_.setColorMode(i == 0 ? ExportColorMode::standard : ExportColorMode::asEditor);
            refresh();
        });

    // PDF.
    {
        auto [w, v] = section(pair("PDF Options", "PDF 选项"));
        c.pdf = w;
        row(w, v, pair("Render Mode", "渲染模式"), segments(w, c.render, pair("Image", "图片"), pair("Vector", "矢量")));
        c.render[0]->setVisible(state_.offersRasterPdf());
        c.renderHint = hint(w);
        v->addWidget(c.renderHint);
        c.pdfPaper = paperCombo(w);
        row(w, v, pair("Paper Size", "纸张大小"), c.pdfPaper);
        row(w, v, pair("Orientation", "方向"),
            segments(w, c.pdfOrientation, pair("Portrait", "纵向"), pair("Landscape", "横向")));
        auto* marginLabel = new QLabel(w);
        label(marginLabel, pair("Margin", "边距"));
        v->addWidget(marginLabel);
        c.pdfMargins = marginChips(w, true);
        v->addWidget(c.pdfMargins);
        c.showHeader = check(w, v, pair("Show Header", "显示页眉"));
        c.headerOnFirstPage = check(w, v, pair("Show on First Page", "首页显示页眉"));
        c.headerOnFirstPage->setContentsMargins(24, 0, 0, 0);
        c.pdfMetadata = check(w, v, pair("Show Metadata", "显示元数据"));
        c.pageBreak = check(w, v, pair("Page Break Between Notes", "笔记之间分页"));
        for (int i = 0; i < 2; ++i) {
            connect(c.render[size_t(i)], &QToolButton::clicked, this, [this, i] {
                state_.setPdfRenderer(i == 0 ? PdfRendererType::visual : PdfRendererType::semantic);
                refresh();
            });
            connect(c.pdfOrientation[size_t(i)], &QToolButton::clicked, this, [this, i] {
                PdfExportOptions::Changes ch;
                ch.orientation = i == 0 ? PrintOrientation::portrait : PrintOrientation::landscape;
                state_.changePdf(ch);
                refresh();
            });
        }
        connect(c.pdfPaper, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (refreshing_ || i < 0) return;
            PdfExportOptions::Changes ch;
            ch.paperSize = PaperSize::values()[size_t(i)];
            state_.changePdf(ch);
            refresh();
        });
        const auto pdfSwitch = [this](QCheckBox* box, std::optional<bool> PdfExportOptions::Changes::*field) {
            connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
                if (refreshing_) return;
                PdfExportOptions::Changes ch;
                ch.*field = on;
                state_.changePdf(ch);
                refresh();
            });
        };
        pdfSwitch(c.showHeader, &PdfExportOptions::Changes::showHeader);
        pdfSwitch(c.headerOnFirstPage, &PdfExportOptions::Changes::showHeaderOnFirstPage);
        pdfSwitch(c.pdfMetadata, &PdfExportOptions::Changes::showMetadata);
        pdfSwitch(c.pageBreak, &PdfExportOptions::Changes::pageBreakBetweenNotes);
    }

    // Word.
    {
        auto [w, v] = section(pair("Word Options", "DOCX 选项"));
        c.word = w;
        c.wordPaper = paperCombo(w);
        row(w, v, pair("Paper Size", "纸张大小"), c.wordPaper);
        row(w, v, pair("Orientation", "方向"),
            segments(w, c.wordOrientation, pair("Portrait", "纵向"), pair("Landscape", "横向")));
        auto* marginLabel = new QLabel(w);
        label(marginLabel, pair("Margin", "边距"));
        v->addWidget(marginLabel);
        c.wordMargins = marginChips(w, false);
        v->addWidget(c.wordMargins);
        c.wordMetadata = check(w, v, pair("Show Metadata", "显示元数据"));
        c.mapHeadings = check(w, v, pair("Map heading styles for TOC", "映射标题样式以支持自动目录"));
        auto* info = hint(w);
        label(info, pair("Export as Word document with page layout, heading styles for TOC, and professional "
                         "formatting. Compatible with MS Word, LibreOffice, and Google Docs.",
                         "导出为 Word 文档，支持页面布局、标题样式映射（可生成自动目录），格式专业。兼容 MS Word、"
                         "LibreOffice 和 Google Docs。"));
        v->addWidget(info);
        for (int i = 0; i < 2; ++i)
            connect(c.wordOrientation[size_t(i)], &QToolButton::clicked, this, [this, i] {
                WordExportOptions::Changes ch;
                ch.orientation = i == 0 ? PrintOrientation::portrait : PrintOrientation::landscape;
                state_.changeWord(ch);
                refresh();
            });
        connect(c.wordPaper, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (refreshing_ || i < 0) return;
            WordExportOptions::Changes ch;
            ch.paperSize = PaperSize::values()[size_t(i)];
            state_.changeWord(ch);
            refresh();
        });
        const auto wordSwitch = [this](QCheckBox* box, std::optional<bool> WordExportOptions::Changes::*field) {
            connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
                if (refreshing_) return;
                WordExportOptions::Changes ch;
                ch.*field = on;
                state_.changeWord(ch);
                refresh();
            });
        };
        wordSwitch(c.wordMetadata, &WordExportOptions::Changes::showMetadata);
        wordSwitch(c.mapHeadings, &WordExportOptions::Changes::mapHeadingStyles);
    }

    // HTML.
    {
        auto [w, v] = section(pair("HTML Options", "HTML 选项"));
        c.html = w;
        row(w, v, pair("Output Mode", "输出模式"),
            segments(w, c.htmlMode, pair("Single File", "单文件"), pair("Folder with Assets", "文件夹（含资源）")));
        c.embedFonts = check(w, v, pair("Embed Fonts", "嵌入字体"));
        c.htmlMetadata = check(w, v, pair("Show Metadata", "显示元数据"));
        for (int i = 0; i < 2; ++i)
            connect(c.htmlMode[size_t(i)], &QToolButton::clicked, this, [this, i] {
                HtmlExportOptions::Changes ch;
                ch.mode = i == 0 ? HtmlOutputMode::singleFile : HtmlOutputMode::folder;
                state_.changeHtml(ch);
                refresh();
            });
        const auto htmlSwitch = [this](QCheckBox* box, std::optional<bool> HtmlExportOptions::Changes::*field) {
            connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
                if (refreshing_) return;
                HtmlExportOptions::Changes ch;
                ch.*field = on;
                state_.changeHtml(ch);
                refresh();
            });
        };
        htmlSwitch(c.embedFonts, &HtmlExportOptions::Changes::embedFonts);
        htmlSwitch(c.htmlMetadata, &HtmlExportOptions::Changes::showMetadata);
    }

    // Markdown.
    {
        auto [w, v] = section(pair("Markdown Options", "Markdown 选项"));
        c.markdown = w;
        c.imageStrategy = new QComboBox(w);
        c.imageStrategy->addItems({QString(), QString(), QString()});
        row(w, v, pair("Images", "图片"), c.imageStrategy);
        c.imageHint = hint(w);
        c.imageHint->setContentsMargins(134, 0, 0, 0);
        v->addWidget(c.imageHint);
        c.frontmatter = check(w, v, pair("Include Frontmatter", "包含 YAML 头信息"));
        c.wikilinks = check(w, v, pair("Preserve Wikilinks", "保留双向链接"));
        connect(c.imageStrategy, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (refreshing_ || i < 0) return;
            MarkdownExportOptions::Changes ch;
            ch.imageStrategy = i == 0 ? ImageStrategy::link : i == 1 ? ImageStrategy::copy : ImageStrategy::embed;
            state_.changeMarkdown(ch);
            refresh();
        });
        const auto mdSwitch = [this](QCheckBox* box, std::optional<bool> MarkdownExportOptions::Changes::*field) {
            connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
                if (refreshing_) return;
                MarkdownExportOptions::Changes ch;
                ch.*field = on;
                state_.changeMarkdown(ch);
                refresh();
            });
        };
        mdSwitch(c.frontmatter, &MarkdownExportOptions::Changes::includeFrontmatter);
        mdSwitch(c.wikilinks, &MarkdownExportOptions::Changes::preserveWikilinks);
    }

    // Package.
    {
        auto [w, v] = section(pair("Package Options", "导出包选项"));
        c.package = w;
        auto* info = hint(w);
        label(info, pair("Creates a portable package (.qvn) that can be imported into any Skerrow vault.",
                         "创建可移植包（.qvn），可导入到任何 Skerrow 库。"));
        v->addWidget(info);
        c.includeAttachments = check(w, v, pair("Include Attachments", "包含附件"));
        connect(c.includeAttachments, &QCheckBox::toggled, this, [this](bool on) {
            if (refreshing_) return;
            state_.setIncludeAttachments(on);
            refresh();
        });
    }

    // The ZIP box.
    {
        auto* box = new QFrame(body);
        box->setFrameShape(QFrame::StyledPanel);
        auto* v = new QVBoxLayout(box);
        c.zip = new QCheckBox(box);
        label(c.zip, pair("Compress as ZIP", "压缩为 ZIP"));
        auto* line = hint(box);
        label(line, pair("Bundle all output files into a single ZIP archive", "将所有输出文件打包为单个 ZIP 压缩包"));
        v->addWidget(c.zip);
        v->addWidget(line);
        column->addWidget(box);
        connect(c.zip, &QCheckBox::toggled, this, [this](bool on) {
            if (refreshing_) return;
            state_.setCompressAsZip(on);
            refresh();
        });
    }

    // The notes with their own password.
    c.passwordNotice = new QLabel(body);
    c.passwordNotice->setWordWrap(true);
    c.passwordNotice->setStyleSheet(QStringLiteral("color:#B26A00;"));
    column->addWidget(c.passwordNotice);
    c.leaveOut = new QCheckBox(body);
    label(c.leaveOut, pair("Leave them out", "不导出这些笔记"));
    column->addWidget(c.leaveOut);
    connect(c.leaveOut, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        state_.setLeaveOutOwnPasswordNotes(on);
        refresh();
    });
    column->addStretch(1);

    // Actions.
    c.error = new QLabel(this);
    c.error->setWordWrap(true);
    c.error->setStyleSheet(QStringLiteral("color:#C62828;"));
    c.error->setContentsMargins(20, 4, 20, 0);
    outer->addWidget(c.error);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(20, 8, 20, 16);
    actions->addStretch(1);
    c.cancel = dialog_parts::button(QString(), false, this);
    label(c.cancel, pair("Cancel", "取消"));
    c.exportButton = dialog_parts::button(QString(), true, this);
    label(c.exportButton, pair("Export", "导出"));
    c.exportButton->setIcon(iconFontIcon(QStringLiteral("download"), Qt::white, 18));
    actions->addWidget(c.cancel);
    actions->addWidget(c.exportButton);
    outer->addLayout(actions);
    connect(c.cancel, &QPushButton::clicked, this, &ExportPanelDialog::closePanel);
    connect(c.exportButton, &QPushButton::clicked, this, [this] {
        auto t = startExport();
        Q_UNUSED(t);
    });
}

void ExportPanelDialog::retranslate() {
    for (const auto& [w, text] : texts_) {
        const QString t = text();
        if (auto* l = qobject_cast<QLabel*>(w)) {
            l->setText(t);
        } else if (auto* tb = qobject_cast<QToolButton*>(w)) {
            if (tb->toolButtonStyle() == Qt::ToolButtonTextOnly) tb->setText(t);
            else tb->setToolTip(t);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            b->setText(t);
        }
        w->setAccessibleName(t);
    }
    const bool was = refreshing_;
    refreshing_ = true;
    c_->imageStrategy->setItemText(0, localized(QStringLiteral("Reference Only"), QStringLiteral("仅保留引用")));
    c_->imageStrategy->setItemText(1, localized(QStringLiteral("Copy to Subfolder"), QStringLiteral("拷贝到子文件夹")));
    c_->imageStrategy->setItemText(2, localized(QStringLiteral("Embed in File"), QStringLiteral("嵌入到文件中")));
    refreshing_ = was;
}

void ExportPanelDialog::refresh() {
    refreshing_ = true;
    ExportPanelControls& c = *c_;
    const ExportOptions& o = state_.options();
    const ExportFormat f = state_.format();
    c.summary->setText(state_.summaryText());
    const QList<ExportFormat>& formats = ExportPanelState::chipFormats();
    for (int i = 0; i < int(formats.size()); ++i) {
        QToolButton* chip = c.chips[size_t(i)];
        chip->setChecked(formats[i] == f);
        QFont font = chip->font();
        font.setBold(formats[i] == f);
        chip->setFont(font);
    }
    c.colorRow->setVisible(state_.showsColorModeRow());
    c.colorMode[0]->setChecked(o.colorMode == ExportColorMode::standard);
    c.colorMode[1]->setChecked(o.colorMode == ExportColorMode::asEditor);

    c.pdf->setVisible(f == ExportFormat::pdf);
    const bool visual = state_.pdfRenderer() == PdfRendererType::visual;
    c.render[0]->setChecked(visual);
    c.render[1]->setChecked(!visual);
    c.renderHint->setText(visual ? localized(QStringLiteral("Screenshot-based, matches editor style"),
                                             QStringLiteral("截图渲染，样式与编辑器一致"))
                                 : localized(QStringLiteral("Vector text, searchable & copyable"),
                                             QStringLiteral("矢量文字，可搜索可复制")));
    c.pdfPaper->setCurrentIndex(int(o.pdf.paperSize.value()));
    c.pdfOrientation[0]->setChecked(o.pdf.orientation == PrintOrientation::portrait);
    c.pdfOrientation[1]->setChecked(o.pdf.orientation == PrintOrientation::landscape);
    c.pdfMargins->setMargins(o.pdf.effectiveMargins());
    c.pdfMargins->setReference(state_.editorMargins());
    c.showHeader->setChecked(o.pdf.showHeader);
    c.headerOnFirstPage->setVisible(state_.showsHeaderOnFirstPageRow());
    c.headerOnFirstPage->setChecked(o.pdf.showHeaderOnFirstPage);
    c.pdfMetadata->setChecked(o.pdf.showMetadata);
    c.pageBreak->setVisible(state_.showsPageBreakRow());
    c.pageBreak->setChecked(o.pdf.pageBreakBetweenNotes);

    c.word->setVisible(f == ExportFormat::doc);
    c.wordPaper->setCurrentIndex(int(o.word.paperSize.value()));
    c.wordOrientation[0]->setChecked(o.word.orientation == PrintOrientation::portrait);
    c.wordOrientation[1]->setChecked(o.word.orientation == PrintOrientation::landscape);
    c.wordMargins->setMargins(o.word.effectiveMargins());
    c.wordMargins->setReference(state_.editorMargins());
    c.wordMetadata->setChecked(o.word.showMetadata);
    c.mapHeadings->setChecked(o.word.mapHeadingStyles);

    c.html->setVisible(f == ExportFormat::html);
    c.htmlMode[0]->setChecked(o.html.mode == HtmlOutputMode::singleFile);
    c.htmlMode[1]->setChecked(o.html.mode == HtmlOutputMode::folder);
    c.embedFonts->setChecked(o.html.embedFonts);
    c.htmlMetadata->setChecked(o.html.showMetadata);

    c.markdown->setVisible(f == ExportFormat::markdownFolder || f == ExportFormat::markdownZip);
    const int strategy = o.markdown.imageStrategy == ImageStrategy::link ? 0 : o.markdown.imageStrategy == ImageStrategy::copy ? 1 : 2;
    c.imageStrategy->setCurrentIndex(strategy);
    static const char* const kStrategyEn[] = {
        "Images not exported, internal reference links preserved",
        "Image files copied to assets subfolder, referenced by relative paths",
        "Images embedded as Base64 in the Markdown file, no extra files needed"};
    static const char* const kStrategyZh[] = {"图片不导出，Markdown 中保留内部引用链接",
                                              "图片文件拷贝到 assets 子文件夹，Markdown 使用相对路径引用",
                                              "图片以 Base64 编码嵌入 Markdown 文件，无需额外文件"};
    c.imageHint->setText(localized(QString::fromUtf8(kStrategyEn[strategy]), QString::fromUtf8(kStrategyZh[strategy])));
    c.frontmatter->setChecked(o.markdown.includeFrontmatter);
    c.wikilinks->setChecked(o.markdown.preserveWikilinks);

    c.package->setVisible(f == ExportFormat::notesPackage);
    c.includeAttachments->setChecked(o.includeAttachments);
    c.zip->setChecked(o.compressAsZip);

    const QString notice = state_.ownPasswordNotice();
    c.passwordNotice->setText(notice);
    c.passwordNotice->setVisible(!notice.isEmpty());
    c.leaveOut->setVisible(!notice.isEmpty());
    c.leaveOut->setChecked(state_.leavesOutOwnPasswordNotes());

    c.error->setVisible(!c.error->text().isEmpty());
    c.cancel->setEnabled(!state_.isExporting());
    c.exportButton->setEnabled(!state_.isExporting());
    c.exportButton->setIcon(iconFontIcon(state_.isExporting() ? QStringLiteral("hourglass_empty") : QStringLiteral("download"),
                                         Qt::white, 18));
    refreshing_ = false;
}

void ExportPanelDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        refresh();
    }
    QFrame::changeEvent(event);
}

void ExportPanelDialog::closePanel() {
    if (state_.isExporting()) return;
    emit closedWith();
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
}

QCoro::Task<std::optional<QString>> ExportPanelDialog::pickSavePath() {
    const QPointer<ExportPanelDialog> self(this);
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    try {
        if (state_.asksForFolder()) {
            QCoro::Task<std::optional<QString>> picking = DialogService::instance().pickFolder(
                this, localized(QStringLiteral("Select Export Folder"), QStringLiteral("选择导出文件夹")), start);
            std::optional<QString> folder = co_await std::move(picking);
            co_return folder;
        }
        const QString extension = state_.saveExtension().mid(1);
        QCoro::Task<std::optional<QString>> picking = DialogService::instance().pickSaveFileIn(
            this, localized(QStringLiteral("Save Export As"), QStringLiteral("导出另存为")), state_.proposedFileName(),
            {extension}, start);
        std::optional<QString> path = co_await std::move(picking);
        // A name typed without the extension gets it.
        if (path && !path->isEmpty() && !path->endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
            path = *path + QLatin1Char('.') + extension;
        co_return path;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("FilePicker error: ") + userMessage(e));
    }
    co_return std::nullopt;
}

QCoro::Task<void> ExportPanelDialog::startExport() {
    const QPointer<ExportPanelDialog> self(this);
    if (state_.isExporting()) co_return;
    if (state_.format() == ExportFormat::pdf && hooks_.service) hooks_.service->setPdfRenderer(state_.pdfRenderer());
    c_->error->clear();
    if (const std::optional<QString> why = state_.startError()) {
        c_->error->setText(localized(QStringLiteral("Export failed: "), QStringLiteral("导出失败：")) + *why);
        refresh();
        co_return;
    }
    state_.setExporting(true);
    refresh();
    QString failure;
    try {
        QCoro::Task<std::optional<QString>> picking = pickSavePath();
        const std::optional<QString> path = co_await std::move(picking);
        if (!self) co_return;
        if (!path || path->isEmpty()) {
            state_.setExporting(false);
            refresh();
            co_return;
        }
        if (hooks_.flushNotes) {
            try {
                QCoro::Task<void> flushing = hooks_.flushNotes();
                co_await std::move(flushing);
            } catch (const std::exception& e) {
                log::error(kTag, QStringLiteral("[Export] pre-flush failed: ") + userMessage(e));
            }
            if (!self) co_return;
        }
        if (!hooks_.service) throw std::invalid_argument("no export service");
        const ExportContext context = state_.contextBuilder(hooks_.loaders).build();
        QWidget* host = window();
        QCoro::Task<std::optional<ExportResult>> running =
            ExportProgressDialog::open(host, *hooks_.service, context, *path, hooks_.openFolder);
        std::optional<ExportResult> result = co_await std::move(running);
        if (!self) co_return;
        answer_ = std::move(result);
        state_.setExporting(false);
        closePanel();
        co_return;
    } catch (const std::exception& e) {
        failure = userMessage(e);
    }
    if (!self) co_return;
    c_->error->setText(localized(QStringLiteral("Export failed: "), QStringLiteral("导出失败：")) + failure);
    state_.setExporting(false);
    refresh();
}

}  // namespace skerrow
