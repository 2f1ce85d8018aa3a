#include "widgets/dialogs/oss_licenses_page.h"

#include "config/s.h"
#include "utils/json.h"
#include "utils/url_utils.h"
#include "platform/platform_utils.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace skerrow {

namespace {

QString resourceText(const QString& name) {
    QFile f(QStringLiteral(":/licenses/") + name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

void paintBadge(QPainter& p, const QRect& r, const QString& type, bool selected, bool dark) {
    const QColor c = licenseBadgeColor(type);
    QPainterPath path;
    path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.fillPath(path, faded(c, licenseBadgeFill(selected, dark)));
    p.setPen(QPen(faded(c, 0.25), 1));
    p.drawPath(path);
    p.setPen(dark ? faded(c, 0.95) : c);
    p.drawText(r, Qt::AlignCenter, type);
}

QFont badgeFont(QFont f) {
    f.setPixelSize(9);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    return f;
}

int badgeWidth(const QFont& f, const QString& type) { return QFontMetrics(f).horizontalAdvance(type) + 12; }

class LicenseBadge : public QWidget {
public:
    LicenseBadge(QString type, bool highlighted, QWidget* parent)
        : QWidget(parent), type_(std::move(type)), highlighted_(highlighted) {
        setFont(badgeFont(font()));
        setFixedSize(badgeWidth(font(), type_), 18);
        setAccessibleName(type_);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBadge(p, rect(), type_, highlighted_, UiColors::of(*this).dark);
    }

private:
    QString type_;
    bool highlighted_;
};

enum { kIndexRole = Qt::UserRole + 1 };

class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(OssDialogContent* content) : QStyledItemDelegate(content), content_(content) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), 36};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int i = index.data(kIndexRole).toInt();
        const auto& items = content_->filteredItems();
        if (i < 0 || i >= int(items.size())) return;
        const LicenseItem& item = items[size_t(i)];
        const UiColors c = UiColors::of(*content_);
        const bool selected = content_->isWide() && content_->selected() && *content_->selected() == item;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.adjusted(4, 1, -4, -1);
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(QRectF(r), 6, 6);
            p->fillPath(path, faded(c.primary, 0.16));
        }
        int x = r.left() + 8;
        QFont f = option.font;
        f.setPixelSize(13);
        if (item.extra) {
            p->setPen(QColor(0xF9A825));
            p->setFont(f);
            p->drawText(QRect(x, r.top(), 14, r.height()), Qt::AlignCenter, QStringLiteral("★"));
            x += 16;
        }
        const QFont bf = badgeFont(f);
        const int bw = badgeWidth(bf, item.licenseType);
        const QRect badge(r.right() - 8 - bw, r.top() + (r.height() - 18) / 2, bw, 18);
        f.setWeight(item.direct ? QFont::DemiBold : QFont::Normal);
        p->setFont(f);
        p->setPen(c.onSurface);
        const QRect text(x, r.top(), badge.left() - 8 - x, r.height());
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(item.name, Qt::ElideRight, text.width()));
        p->setFont(bf);
        paintBadge(*p, badge, item.licenseType, selected, c.dark);
        p->restore();
    }

private:
    const OssDialogContent* content_;
};

LicenseItem item(QString name, QString description, QString version, QString file, QString homepage, bool direct,
                 bool extra = false, QString type = {}) {
    LicenseItem i;
    i.name = std::move(name);
    i.description = std::move(description);
    i.version = std::move(version);
    i.licenseText = resourceText(file);
    i.licenseType = type.isEmpty() ? licenseTypeOf(i.licenseText) : type;
    if (!homepage.isEmpty()) i.homepage = homepage;
    i.direct = direct;
    i.extra = extra;
    return i;
}

// An SPDX licence id in the short form of the badges.
QString spdxType(const QString& id) {
    static const std::pair<const char*, const char*> known[] = {{"MIT", "MIT"},
                                                                {"ISC", "ISC"},
                                                                {"Apache-2.0", "Apache 2.0"},
                                                                {"BSD-3-Clause", "BSD-3"},
                                                                {"BSD-2-Clause", "BSD-2"},
                                                                {"MPL-2.0", "MPL 2.0"}};
    for (const auto& [spdx, type] : known)
        if (id == QLatin1String(spdx)) return QString::fromLatin1(type);
    return id;
}

// The packages whose code the diagram renderer's script bundle holds, collected at build time
// from the locked package tree: the renderer itself first, used directly, then what it bundles.
std::vector<LicenseItem> diagramScriptItems() {
    std::vector<LicenseItem> items;
    QFile f(QStringLiteral(":/licenses/web_packages.json"));
    if (!f.open(QIODevice::ReadOnly)) return items;
    try {
        const json::Value list = json::parseUtf8(f.readAll());
        for (const json::Value& entry : json::asArray(list, "packages")) {
            const json::Object& o = json::asObject(entry, "package");
            LicenseItem i;
            i.name = json::getString(o, "name");
            i.direct = i.name == QLatin1String("mermaid");
            if (i.direct) i.name = QStringLiteral("Mermaid");
            i.description =
                i.direct ? localizedOrEnglish(QStringLiteral("Drawing of diagrams from their text, run in a hidden page and packed at build time."),
                                              QStringLiteral("由文本绘制图表，在隐藏页面中运行，构建时打包。"))
                         : localizedOrEnglish(QStringLiteral("Bundled in the diagram renderer's script. "),
                                              QStringLiteral("打包在图表渲染脚本中。")) +
                               json::stringOr(o, "description", {});
            i.version = json::getString(o, "version");
            i.licenseText = json::getString(o, "text");
            const QString spdx = json::stringOr(o, "license", {});
            i.licenseType = spdx.isEmpty() ? licenseTypeOf(i.licenseText) : spdxType(spdx);
            if (const QString home = json::stringOr(o, "homepage", {}); !home.isEmpty()) i.homepage = home;
            items.push_back(std::move(i));
        }
    } catch (const std::exception&) {
        return {};  // a build without the collected list shows the others
    }
    return items;
}

// The short name of a licence as a machine-readable copyright file names it ("LGPL-3 or
// GPL-2", "BSD-2-clause", "Expat"): its first licence, in the form of the badges.
QString shortLicenseName(const QString& field) {
    QString first = field.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
    if (first.endsWith(QLatin1Char('+'))) first.chop(1);
    if (first.isEmpty()) return {};
    if (first.startsWith(QLatin1String("apache"))) return QStringLiteral("Apache 2.0");
    if (first == QLatin1String("mit") || first == QLatin1String("expat")) return QStringLiteral("MIT");
    if (first.startsWith(QLatin1String("bsd-2"))) return QStringLiteral("BSD-2");
    if (first.startsWith(QLatin1String("bsd"))) return QStringLiteral("BSD-3");
    if (first.startsWith(QLatin1String("mpl"))) return QStringLiteral("MPL 2.0");
    if (first.startsWith(QLatin1String("ofl"))) return QStringLiteral("OFL 1.1");
    if (first == QLatin1String("isc")) return QStringLiteral("ISC");
    if (first.startsWith(QLatin1String("lgpl"))) return QStringLiteral("LGPL");
    if (first.startsWith(QLatin1String("gpl"))) return QStringLiteral("GPL");
    if (first == QLatin1String("zlib")) return QStringLiteral("Zlib");
    if (first.startsWith(QLatin1String("bsl"))) return QStringLiteral("BSL 1.0");
    return field.trimmed().section(QLatin1Char(' '), 0, 0);
}

// A machine-readable copyright file: the licence of its paragraph for all files ("Files: *"),
// else its first licence.
QString copyrightFileLicense(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString first;
    bool allFiles = false;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) {
            allFiles = false;
        } else if (line.startsWith(QLatin1String("Files:"))) {
            allFiles = line.mid(6).trimmed() == QLatin1String("*");
        } else if (line.startsWith(QLatin1String("License:"))) {
            const QString name = shortLicenseName(line.mid(8));
            if (allFiles && !name.isEmpty()) return name;
            if (first.isEmpty()) first = name;
        }
    }
    return first;
}

}  // namespace

std::vector<LicenseItem> linkedLibraryItems(const QByteArray& listJson) {
    std::vector<LicenseItem> items;
    try {
        const json::Value doc = json::parseUtf8(listJson);
        const json::Array* libraries = json::optArray(json::asObject(doc, "licences"), "libraries");
        if (!libraries) return items;
        for (const json::Value& entry : *libraries) {
            const json::Object& o = json::asObject(entry, "library");
            LicenseItem i;
            i.name = json::getString(o, "name");
            i.version = json::stringOr(o, "version", {});
            i.licenseText = json::stringOr(o, "text", {});
            i.licenseType = licenseTypeOf(i.licenseText);
            const json::Array* fileList = json::optArray(o, "files");
            const QStringList files = fileList ? json::toStringList(*fileList, "files") : QStringList();
            const QString summary = json::stringOr(o, "description", {});
            i.description = (summary.isEmpty() ? QString() : summary + QStringLiteral("\n")) +
                            localizedOrEnglish(QStringLiteral("Linked: "), QStringLiteral("链接的库：")) +
                            files.join(QStringLiteral(", "));
            if (i.licenseText.isEmpty())
                i.description += QStringLiteral("\n") + localizedOrEnglish(QStringLiteral("License text not found at build time."),
                                                                           QStringLiteral("构建时未找到许可证文本。"));
            if (const QString home = json::stringOr(o, "homepage", {}); !home.isEmpty()) i.homepage = home;
            i.direct = true;
            items.push_back(std::move(i));
        }
    } catch (const std::exception&) {
        return {};  // a damaged list shows the other items
    }
    return items;
}

namespace {

std::vector<LicenseItem> collectedLibraryItems() {
    QFile f(QStringLiteral(":/licenses/oss_licenses.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return linkedLibraryItems(f.readAll());
}

}  // namespace

QColor licenseBadgeColor(const QString& type) {
    if (type == QLatin1String("MIT")) return QColor(0x2E7D32);
    if (type == QLatin1String("Apache 2.0")) return QColor(0x1565C0);
    if (type == QLatin1String("BSD-2") || type == QLatin1String("BSD-3")) return QColor(0x00695C);
    if (type == QLatin1String("OFL 1.1")) return QColor(0x6A1B9A);
    if (type == QLatin1String("MPL 2.0")) return QColor(0xE65100);
    if (type == QLatin1String("ISC")) return QColor(0x558B2F);
    if (type == QLatin1String("LGPL") || type == QLatin1String("GPL")) return QColor(0xBF360C);
    return QColor(0x546E7A);
}

double licenseBadgeFill(bool selected, bool dark) {
    if (selected) return dark ? 0.35 : 0.18;
    return dark ? 0.18 : 0.09;
}

QString licenseTypeOf(const QString& text) {
    if (text.trimmed().isEmpty()) return QStringLiteral("Unknown");
    if (text.startsWith(QLatin1String("Format:")) && text.left(200).contains(QLatin1String("copyright-format"))) {
        if (const QString named = copyrightFileLicense(text); !named.isEmpty()) return named;
    }
    const auto has = [&text](const char* phrase) { return text.contains(QLatin1String(phrase), Qt::CaseInsensitive); };
    if (has("Apache License") && has("Version 2.0")) return QStringLiteral("Apache 2.0");
    if (has("GNU LESSER GENERAL PUBLIC LICENSE") || has("GNU LIBRARY GENERAL PUBLIC LICENSE")) return QStringLiteral("LGPL");
    if (has("GNU GENERAL PUBLIC LICENSE")) return QStringLiteral("GPL");
    if (has("Mozilla Public License") && has("2.0")) return QStringLiteral("MPL 2.0");
    if (has("SIL OPEN FONT LICENSE")) return QStringLiteral("OFL 1.1");
    if (has("Permission is hereby granted, free of charge, to any person obtaining a copy")) return QStringLiteral("MIT");
    if (has("Permission to use, copy, modify, and/or distribute this software")) return QStringLiteral("ISC");
    if (has("Redistribution and use in source and binary forms"))
        return has("Neither the name") || has("may be used to endorse or promote") ? QStringLiteral("BSD-3")
                                                                                 : QStringLiteral("BSD-2");
    return QStringLiteral("Custom");
}

std::vector<LicenseItem> buildLicenseItems() {
    std::vector<LicenseItem> extras = {
        item(QStringLiteral("Noto Sans CJK"), QStringLiteral("Fonts for Chinese, Japanese and Korean text in the interface and in exported documents."),
             QStringLiteral("2.004"), QStringLiteral("noto_cjk.txt"), QStringLiteral("https://github.com/notofonts/noto-cjk"),
             true, true),
        item(QStringLiteral("Material Symbols"), QStringLiteral("The rounded icon font of tag styles and command icons."),
             QStringLiteral("0.50.0"), QStringLiteral("LICENSE-material-symbols.txt"),
             QStringLiteral("https://github.com/google/material-design-icons"), true, true),
        item(QStringLiteral("DejaVu Sans Bold"), QStringLiteral("The heavy sans face of stamp labels, renamed skerrownotesSans."),
             QStringLiteral("2.37"), QStringLiteral("dejavu.txt"), QStringLiteral("https://dejavu-fonts.github.io/"), true, true),
    };
    std::vector<LicenseItem> packages = {
        item(QStringLiteral("MathJax"), QStringLiteral("Typesetting of TeX formulas, run in a hidden page and packed at build time."),
             QStringLiteral("3.2.2"), QStringLiteral("mathjax.txt"), QStringLiteral("https://www.mathjax.org/"), true),
    };
    for (LicenseItem& i : collectedLibraryItems()) packages.push_back(std::move(i));
    for (LicenseItem& i : diagramScriptItems()) packages.push_back(std::move(i));
    std::stable_sort(packages.begin(), packages.end(), [](const LicenseItem& a, const LicenseItem& b) {
        if (a.direct != b.direct) return a.direct;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    extras.insert(extras.end(), packages.begin(), packages.end());
    return extras;
}

std::vector<LicenseItem> filterLicenseItems(const std::vector<LicenseItem>& items, const QString& query) {
    if (query.isEmpty()) return items;
    const QString q = query.toLower();
    std::vector<LicenseItem> out;
    for (const LicenseItem& i : items)
        if (i.name.toLower().contains(q) || i.description.toLower().contains(q) || i.licenseType.toLower().contains(q))
            out.push_back(i);
    return out;
}

QWidget* buildLicenseDetail(const LicenseItem& item, QWidget* parent) {
    auto* pane = new QWidget(parent);
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    auto* name = new QLabel(item.name, pane);
    name->setObjectName(QStringLiteral("detailName"));
    QFont nf = name->font();
    nf.setPixelSize(17);
    nf.setBold(true);
    name->setFont(nf);
    titles->addWidget(name);
    if (!item.version.isEmpty() && item.version != QStringLiteral("—")) {
        auto* version = new QLabel(QStringLiteral("v") + item.version, pane);
        version->setObjectName(QStringLiteral("detailVersion"));
        titles->addWidget(version);
    }
    top->addLayout(titles, 1);
    top->addWidget(new LicenseBadge(item.licenseType, false, pane), 0, Qt::AlignTop);
    v->addLayout(top);
    auto* description = new QLabel(item.description, pane);
    description->setWordWrap(true);
    v->addWidget(description);
    if (item.homepage) {
        auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a> ↗").arg(item.homepage->toHtmlEscaped()), pane);
        link->setObjectName(QStringLiteral("detailHomepage"));
        link->setTextFormat(Qt::RichText);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        QObject::connect(link, &QLabel::linkActivated, link, [](const QString& url) { safeLaunchUrl(url); });
        v->addWidget(link);
    }
    auto* divider = new QFrame(pane);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: palette(mid); border: none;"));
    v->addWidget(divider);
    if (item.licenseText.isEmpty()) {
        auto* none = new QLabel(
            localizedOrEnglish(QStringLiteral("No license text available."), QStringLiteral("没有可显示的许可证文本。")), pane);
        none->setObjectName(QStringLiteral("detailNoText"));
        QFont f = none->font();
        f.setItalic(true);
        none->setFont(f);
        v->addWidget(none);
    } else {
        auto* text = new QLabel(item.licenseText, pane);
        text->setObjectName(QStringLiteral("detailText"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setFont(monoFont(11));
        v->addWidget(text);
    }
    v->addStretch(1);
    return pane;
}

OssDialogContent::OssDialogContent(QWidget* parent) : QFrame(parent), all_(buildLicenseItems()) {
    setObjectName(QStringLiteral("ossLicenses"));
    setAutoFillBackground(true);
    filtered_ = all_;
    if (!all_.empty()) selected_ = all_.front();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(48);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(16, 0, 8, 0);
    auto* icon = new QLabel(iconGlyph(QStringLiteral("balance")), header);
    icon->setFont(iconFont(20));
    auto* title = new QLabel(localized(QStringLiteral("Open Source Licenses"), QStringLiteral("开源许可")), header);
    QFont tf = title->font();
    tf.setPixelSize(15);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    count_ = new QLabel(header);
    count_->setObjectName(QStringLiteral("packageCount"));
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    h->addWidget(icon);
    h->addWidget(title, 1);
    h->addWidget(count_);
    h->addWidget(close);
    outer->addWidget(header);
    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: palette(mid); border: none;"));
    outer->addWidget(line);

    auto* body = new QWidget(this);
    auto* b = new QHBoxLayout(body);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(0);
    auto* left = new QWidget(body);
    left->setObjectName(QStringLiteral("listColumn"));
    auto* l = new QVBoxLayout(left);
    l->setContentsMargins(8, 8, 8, 8);
    search_ = new QLineEdit(left);
    search_->setObjectName(QStringLiteral("packageSearch"));
    search_->setPlaceholderText(localized(QStringLiteral("Search packages..."), QStringLiteral("搜索包名...")));
    search_->setAccessibleName(search_->placeholderText());
    search_->setClearButtonEnabled(true);
    l->addWidget(search_);
    listStack_ = new QStackedWidget(left);
    list_ = new QListWidget(listStack_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setItemDelegate(new RowDelegate(this));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    empty_ = new QLabel(localized(QStringLiteral("No matching packages found"), QStringLiteral("未找到匹配的包")), listStack_);
    empty_->setAlignment(Qt::AlignCenter);
    listStack_->addWidget(list_);
    listStack_->addWidget(empty_);
    l->addWidget(listStack_, 1);
    b->addWidget(left);
    auto* divider = new QFrame(body);
    divider->setObjectName(QStringLiteral("detailDivider"));
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: palette(mid); border: none;"));
    b->addWidget(divider);
    detailScroll_ = new QScrollArea(body);
    detailScroll_->setWidgetResizable(true);
    detailScroll_->setFrameShape(QFrame::NoFrame);
    b->addWidget(detailScroll_, 1);
    detailPane_ = detailScroll_;
    outer->addWidget(body, 1);

    connect(search_, &QLineEdit::textChanged, this, &OssDialogContent::onSearch);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { select(it->data(kIndexRole).toInt()); });
    connect(close, &QToolButton::clicked, this, [this] {
        if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
    });
    count_->setText(countText());
    left->setFixedWidth(240);
    rebuildList();
    showDetail();
}

QString OssDialogContent::countText() const {
    return localized(QStringLiteral("%1 packages"), QStringLiteral("%1 个组件")).arg(all_.size());
}

QString OssDialogContent::emptyListText() const {
    return listStack_->currentWidget() == empty_ ? empty_->text() : QString();
}

void OssDialogContent::onSearch(const QString& text) {
    query_ = text;
    filtered_ = filterLicenseItems(all_, text);
    rebuildList();
    if (filtered_.empty()) return;  // the detail keeps the previous selection
    if (!selected_ || std::find(filtered_.begin(), filtered_.end(), *selected_) == filtered_.end()) {
        selected_ = filtered_.front();
        showDetail();
    }
}

void OssDialogContent::select(int filteredIndex) {
    if (filteredIndex < 0 || filteredIndex >= int(filtered_.size())) return;
    if (!wide_) {
        emit detailRequested(filtered_[size_t(filteredIndex)]);
        return;
    }
    selected_ = filtered_[size_t(filteredIndex)];
    list_->viewport()->update();
    showDetail();
}

void OssDialogContent::rebuildList() {
    list_->clear();
    listStack_->setCurrentWidget(filtered_.empty() ? static_cast<QWidget*>(empty_) : list_);
    for (size_t i = 0; i < filtered_.size(); ++i) {
        auto* it = new QListWidgetItem(filtered_[i].name, list_);
        it->setData(kIndexRole, int(i));
    }
}

void OssDialogContent::showDetail() {
    delete detailScroll_->takeWidget();
    if (selected_) {
        detailScroll_->setWidget(buildLicenseDetail(*selected_, detailScroll_));
    } else {
        auto* empty = new QLabel(iconGlyph(QStringLiteral("balance")), detailScroll_);
        empty->setObjectName(QStringLiteral("emptyDetail"));
        empty->setFont(iconFont(72));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("color: palette(mid);"));
        detailScroll_->setWidget(empty);
    }
}

void OssDialogContent::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const QWidget* host = window();
    const bool wide = host && host->width() >= 600;
    if (wide == wide_) return;
    wide_ = wide;
    detailPane_->setVisible(wide_);
    findChild<QFrame*>(QStringLiteral("detailDivider"))->setVisible(wide_);
    findChild<QWidget*>(QStringLiteral("listColumn"))->setMaximumWidth(wide_ ? 240 : QWIDGETSIZE_MAX);
    findChild<QWidget*>(QStringLiteral("listColumn"))->setMinimumWidth(wide_ ? 240 : 0);
    list_->viewport()->update();
}

LicenseSheet::LicenseSheet(const LicenseItem& item, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("licenseSheet"));
    setAutoFillBackground(true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    handle_ = new QWidget(this);
    handle_->setObjectName(QStringLiteral("sheetHandle"));
    handle_->setFixedHeight(22);
    handle_->setCursor(Qt::SizeVerCursor);
    handle_->installEventFilter(this);
    v->addWidget(handle_);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(buildLicenseDetail(item, scroll));
    v->addWidget(scroll, 1);
}

LicenseSheet* LicenseSheet::open(QWidget* host, const LicenseItem& item) {
    auto* sheet = new LicenseSheet(item);
    auto* overlay = new ModalOverlay(host, sheet);
    QPointer<LicenseSheet> guard(sheet);
    overlay->setPlacement([guard](const QSize& area, const QWidget&) {
        const double fraction = guard ? guard->fraction() : kStartFraction;
        const int h = int(area.height() * fraction);
        return QRect(0, area.height() - h, area.width(), h);
    });
    return sheet;
}

void LicenseSheet::dragTo(int globalY) {
    ModalOverlay* overlay = ModalOverlay::of(this);
    if (!overlay || overlay->height() <= 0) return;
    const int top = overlay->mapFromGlobal(QPoint(0, globalY)).y() - grabOffset_;
    fraction_ = std::clamp(1.0 - double(top) / overlay->height(), 0.0, 1.0);
    overlay->updatePlacement();
}

void LicenseSheet::release() {
    // Pulled most of the way down: the sheet goes away.
    if (fraction_ < kCloseBelow) {
        if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
    }
}

bool LicenseSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == handle_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            grabOffset_ = int(static_cast<QMouseEvent*>(event)->position().y());
            return true;
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() & Qt::LeftButton) dragTo(int(mouse->globalPosition().y()));
            return true;
        }
        case QEvent::MouseButtonRelease:
            release();
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void LicenseSheet::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(faded(UiColors::of(*this).onSurface, 0.25));
    p.drawRoundedRect(QRectF(width() / 2.0 - 18, 8, 36, 4), 2, 2);
}

ModalOverlay* OssLicensesPage::show(QWidget* host) {
    auto* content = new OssDialogContent;
    auto* overlay = new ModalOverlay(host, content);
    overlay->setPlacement([](const QSize& area, const QWidget&) {
        if (area.width() < 600) return QRect(QPoint(0, 0), area);
        const int w = std::min(760, area.width() - 80);
        const int h = std::clamp(int(area.height() * 0.82), 400, 580);
        const int hh = std::min(h, area.height() - 64);
        return QRect((area.width() - w) / 2, (area.height() - hh) / 2, w, hh);
    });
    QObject::connect(content, &OssDialogContent::detailRequested, content,
                     [content](const LicenseItem& item) { LicenseSheet::open(content, item); });
    content->searchField()->setFocus(Qt::OtherFocusReason);
    return overlay;
}

}  // namespace skerrow
