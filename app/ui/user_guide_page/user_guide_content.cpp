#include "ui/user_guide_page/user_guide_content.h"

#include "config/qv_config.h"
#include "config/s.h"
#include "l10n/app_localizations.h"
#include "ui/user_guide_page/guide_contents_sheet.h"
#include "widgets/flow_layout.h"
#include "widgets/help/welcome_dialog.h"

#include <QApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QString languageFor(const std::optional<QString>& locale) {
    if (!locale || *locale == QLatin1String("system")) {
        const bool chinese = S::isLoaded() && S::current().localeName().startsWith(QLatin1String("zh"));
        return chinese ? QStringLiteral("zh") : QStringLiteral("en");
    }
    return locale->startsWith(QLatin1String("zh")) ? QStringLiteral("zh") : QStringLiteral("en");
}

QLabel* plainLabel(const QString& text, int px, const QColor& color, QWidget* parent, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(px);
    if (bold) f.setWeight(QFont::DemiBold);
    label->setFont(f);
    setGuideTextColor(label, color);
    return label;
}

}  // namespace

void nameIconButtons(QLineEdit* field, bool chinese) {
    // The magnifier in front of the text is a button to assistive tools: give it a name.
    for (QToolButton* b : field->findChildren<QToolButton*>())
        if (b->accessibleName().isEmpty()) b->setAccessibleName(chinese ? QStringLiteral("搜索") : QStringLiteral("Search"));
}

UserGuideContent::UserGuideContent(std::optional<QString> locale, bool standalone, QWidget* parent)
    : QWidget(parent), locale_(std::move(locale)), standalone_(standalone), language_(QStringLiteral("en")) {
    setObjectName(QStringLiteral("userGuide"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("userGuidePage"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::StrongFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->installEventFilter(this);
    scroll_->viewport()->setAutoFillBackground(false);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
    jump_ = new QPropertyAnimation(scroll_->verticalScrollBar(), "value", this);
    jump_->setDuration(kJumpMs);
    jump_->setEasingCurve(QEasingCurve::OutCubic);
    connect(jump_, &QPropertyAnimation::finished, this, [this] {
        // Texts that found their heights meanwhile may have moved the card: land on it.
        const int target = jumpTarget(activeId_);
        if (target >= 0) scroll_->verticalScrollBar()->setValue(target);
        programmatic_ = false;
    });

    contentsButton_ = new QToolButton(this);
    contentsButton_->setObjectName(QStringLiteral("guideContentsButton"));
    contentsButton_->setFixedSize(44, 44);
    connect(contentsButton_, &QToolButton::clicked, this, [this] { showContentsSheet(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { onApplicationState(state); });

    language_ = languageFor(locale_);
    // The style sheet's colours first: built before them, the page would be built again
    // when the polish changes the palette.
    ensurePolished();
    buildPage();
}

UserGuideContent::~UserGuideContent() {
    refocus_.stop();
    jump_->stop();
}

const std::vector<GuideSection>& UserGuideContent::sections() {
    if (cachedSections_.empty() || cachedLanguage_ != language_) {
        cachedLanguage_ = language_;
        cachedSections_ = isChinese() ? buildChineseSections() : buildEnglishSections();
    }
    return cachedSections_;
}

std::vector<GuideSection> UserGuideContent::filteredSections() {
    std::vector<GuideSection> out;
    for (const GuideSection& s : sections())
        if (s.matchesQuery(query_)) out.push_back(s);
    return out;
}

void UserGuideContent::applyLanguage() {
    const QString language = languageFor(locale_);
    if (language == language_) return;
    language_ = language;
    buildPage();
}

void UserGuideContent::buildPage() {
    const GuidePalette pal = GuidePalette::from(colors());
    builtPrimary_ = pal.primary;
    builtSurface_ = colors().surface;
    const bool zh = isChinese();
    const int keepOffset = scroll_->widget() ? scroll_->verticalScrollBar()->value() : 0;
    if (sheet_) sheet_->deleteLater();
    jump_->stop();
    programmatic_ = false;
    cards_.clear();
    if (nav_) nav_->deleteLater();
    if (QWidget* old = scroll_->takeWidget()) old->deleteLater();

    nav_ = buildSideNav();
    static_cast<QHBoxLayout*>(layout())->insertWidget(0, nav_);
    if (layout()->indexOf(scroll_) < 0) static_cast<QHBoxLayout*>(layout())->addWidget(scroll_, 1);

    page_ = new QWidget;
    page_->setObjectName(QStringLiteral("userGuidePageColumn"));
    // The scroll area would hold the page at its minimum size hint, where every wrapped text
    // is measured at its narrowest: twice the real length. The height for the width holds.
    page_->setMinimumHeight(1);
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHero());
    auto* cards = new QWidget(page_);
    cardsLayout_ = new QVBoxLayout(cards);
    cardsLayout_->setSpacing(32);
    for (const GuideSection& s : sections()) cardsLayout_->addWidget(buildSectionCard(s));
    column->addWidget(cards);
    column->addWidget(buildFooter());
    column->addStretch(1);
    scroll_->setWidget(page_);

    const QString contents = zh ? QStringLiteral("目录") : QStringLiteral("Contents");
    contentsButton_->setIcon(iconFontIcon(QStringLiteral("toc"), pal.primary, 22));
    contentsButton_->setIconSize(QSize(22, 22));
    contentsButton_->setToolTip(contents);
    contentsButton_->setAccessibleName(contents);
    contentsButton_->setStyleSheet(QStringLiteral("QToolButton#guideContentsButton { background: %1; border-radius: 22px; "
                                                  "border: none; }")
                                       .arg(rgba(pal.primaryContainer)));
    applyLayout();
    refreshNavigation();
    scroll_->verticalScrollBar()->setValue(keepOffset);
    update();
}

QWidget* UserGuideContent::buildHero() {
    const GuidePalette pal = GuidePalette::from(colors());
    const bool zh = isChinese();
    auto* hero = new GuideBox(pal.pageBackground, std::nullopt, 0, page_);
    hero->setObjectName(QStringLiteral("guideHero"));
    hero->setGradient(faded(pal.primaryContainer, pal.dark ? 0.3 : 0.4), pal.pageBackground);
    auto* column = new QVBoxLayout(hero);
    column->setContentsMargins(48, 48, 48, 32);
    column->setSpacing(12);
    heroTitle_ = plainLabel(zh ? QStringLiteral("用户指南") : QStringLiteral("User Guide"), 42, pal.onSurface, hero, true);
    QFont tf = heroTitle_->font();
    tf.setWeight(QFont::Bold);
    heroTitle_->setFont(tf);
    column->addWidget(heroTitle_);
    QLabel* tag = plainLabel(zh ? QStringLiteral("简单 · 安心 · 灵犀") : QStringLiteral("Simple · Secure · Smart"), 15,
                             pal.primary, hero);
    QFont f = tag->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    tag->setFont(f);
    column->addWidget(tag);
    column->addWidget(plainLabel(
        zh ? QStringLiteral("欢迎使用 Skerrow Notes。这是一款为深度思考者设计的笔记应用，帮助你捕捉灵感、组织思维、构建知识体系。")
           : QStringLiteral("Welcome to Skerrow Notes. A note-taking app designed for deep thinkers, helping you capture "
                            "ideas, organize thoughts, and build your knowledge system."),
        15, faded(pal.onSurface, 0.75), hero));
    auto* pills = new QWidget(hero);
    auto* flow = new FlowLayout(pills, 10);
    flow->setContentsMargins(0, 8, 0, 0);
    const struct {
        const char* icon;
        const char* en;
        const char* zh;
    } kPills[] = {{"cloud_off_outlined", "Offline First", "离线优先"},
                  {"lock_outline", "Privacy First", "隐私至上"},
                  {"edit_note_outlined", "Focus Writing", "专注写作"}};
    for (const auto& p : kPills) {
        auto* pill = new GuideBox(pal.dark ? pal.surfaceHigh : QColor(Qt::white), faded(pal.outlineVariant, 0.4), 16, pills);
        pill->setObjectName(QStringLiteral("guidePill"));
        const QString label = QString::fromUtf8(zh ? p.zh : p.en);
        pill->setAccessibleName(label);
        auto* row = new QHBoxLayout(pill);
        row->setContentsMargins(12, 6, 14, 6);
        row->setSpacing(6);
        auto* icon = new QLabel(pill);
        icon->setPixmap(iconFontIcon(QLatin1String(p.icon), pal.primary, 16).pixmap(16, 16));
        row->addWidget(icon);
        QLabel* text = plainLabel(label, 13, pal.onSurface, pill);
        text->setWordWrap(false);
        row->addWidget(text);
        flow->addWidget(pill);
    }
    column->addWidget(pills);
    return hero;
}

QWidget* UserGuideContent::buildSideNav() {
    const GuidePalette pal = GuidePalette::from(colors());
    const bool zh = isChinese();
    auto* nav = new GuideBox(pal.dark ? pal.cardBackground : QColor(Qt::white), std::nullopt, 0, this);
    nav->setObjectName(QStringLiteral("userGuideNav"));
    nav->setFixedWidth(260);
    // The hairline on its right.
    auto* edge = new GuideBox(faded(pal.outlineVariant, 0.5), std::nullopt, 0, nav);
    edge->setObjectName(QStringLiteral("userGuideNavEdge"));
    edge->setGeometry(259, 0, 1, 10000);
    auto* column = new QVBoxLayout(nav);
    column->setContentsMargins(12, 16, 12, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(nav);
    icon->setPixmap(QPixmap::fromImage(FernLeafIcon::applicationIcon(80)).scaled(40, 40, Qt::KeepAspectRatio,
                                                                                 Qt::SmoothTransformation));
    icon->setFixedSize(40, 40);
    header->addWidget(icon);
    navName_ = plainLabel(QStringLiteral("Skerrow Notes"), 16, pal.onSurface, nav, true);
    header->addWidget(navName_, 1);
    column->addLayout(header);
    auto* divider = new GuideBox(faded(pal.outlineVariant, 0.5), std::nullopt, 0, nav);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(2);
    search_ = new QLineEdit(query_, nav);
    search_->setObjectName(QStringLiteral("userGuideSearch"));
    search_->setFixedHeight(36);
    // The app's field padding (12 px down) leaves a 36 px field too little height: its text
    // lost its descenders.
    search_->setStyleSheet(QStringLiteral("QLineEdit#userGuideSearch { padding: 4px 10px; }"));
    search_->setPlaceholderText(zh ? QStringLiteral("搜索章节...") : QStringLiteral("Search sections..."));
    search_->setAccessibleName(search_->placeholderText());
    search_->addAction(iconFontIcon(QStringLiteral("search"), faded(pal.onSurface, 0.6), 18), QLineEdit::LeadingPosition);
    nameIconButtons(search_, zh);
    search_->installEventFilter(this);
    searchClear_ = new QToolButton(nav);
    searchClear_->setObjectName(QStringLiteral("userGuideSearchClear"));
    searchClear_->setIcon(iconFontIcon(QStringLiteral("close"), faded(pal.onSurface, 0.6), 16));
    searchClear_->setAutoRaise(true);
    searchClear_->setAccessibleName(zh ? QStringLiteral("清除搜索") : QStringLiteral("Clear search"));
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(searchClear_);
    column->addLayout(searchRow);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text.trimmed();
        refreshNavigation();
    });
    connect(searchClear_, &QToolButton::clicked, this, [this] { search_->clear(); });

    navList_ = new QListWidget(nav);
    navList_->setObjectName(QStringLiteral("userGuideNavList"));
    navList_->setAccessibleName(zh ? QStringLiteral("章节") : QStringLiteral("Sections"));
    navList_->setStyleSheet(guideListStyle(pal));
    navList_->setIconSize(QSize(18, 18));
    navList_->setUniformItemSizes(true);
    auto jump = [this](QListWidgetItem* item) {
        if (item) scrollToSection(item->data(Qt::UserRole).toString());
    };
    connect(navList_, &QListWidget::itemClicked, this, jump);
    connect(navList_, &QListWidget::itemActivated, this, jump);
    noMatches_ = plainLabel(zh ? QStringLiteral("无匹配章节") : QStringLiteral("No matching sections"), 13,
                            faded(pal.onSurface, 0.6), nav);
    noMatches_->setAlignment(Qt::AlignCenter);
    column->addWidget(navList_, 1);
    column->addWidget(noMatches_, 1);
    return nav;
}

QWidget* UserGuideContent::buildSectionCard(const GuideSection& section) {
    const GuidePalette pal = GuidePalette::from(colors());
    auto* card = new GuideBox(pal.cardBackground, faded(pal.outlineVariant, 0.35), 16, page_);
    card->setObjectName(QStringLiteral("guideSection_") + section.id);
    card->setAccessibleName(section.title);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new GuideBox(Qt::transparent, std::nullopt, 0, card);
    header->setObjectName(QStringLiteral("guideCardHeader"));
    header->setBottomRule(faded(pal.outlineVariant, 0.4));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 20, 24, 20);
    headerRow->setSpacing(14);
    auto* tile = new GuideBox(faded(pal.primaryContainer, 0.5), std::nullopt, 12, header);
    tile->setFixedSize(44, 44);
    auto* tileIcon = new QLabel(tile);
    tileIcon->setPixmap(iconFontIcon(section.icon, pal.primary, 24).pixmap(24, 24));
    tileIcon->setGeometry(10, 10, 24, 24);
    headerRow->addWidget(tile);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = plainLabel(section.title, 20, pal.onSurface, header, true);
    title->setObjectName(QStringLiteral("guideCardTitleText"));
    titles->addWidget(title);
    titles->addWidget(plainLabel(section.subtitle, 13, faded(pal.onSurface, 0.6), header));
    headerRow->addLayout(titles, 1);
    column->addWidget(header);
    auto* bodyHolder = new QWidget(card);
    auto* bodyLayout = new QVBoxLayout(bodyHolder);
    bodyLayout->setContentsMargins(24, 20, 24, 24);
    bodyLayout->addWidget(buildGuideBody(section.content, pal, bodyHolder));
    column->addWidget(bodyHolder);
    cards_.insert(section.id, card);
    return card;
}

QWidget* UserGuideContent::buildFooter() {
    const GuidePalette pal = GuidePalette::from(colors());
    const bool zh = isChinese();
    auto* footer = new QWidget(page_);
    footer->setObjectName(QStringLiteral("guideFooter"));
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(24, 48, 24, 64);
    column->setSpacing(10);
    auto* leaf = new FernLeafIcon(32, faded(pal.primary, 0.75), footer);
    column->addWidget(leaf, 0, Qt::AlignHCenter);
    QLabel* motto = plainLabel(zh ? QStringLiteral("愿你的每一个想法，都能在这里生根发芽")
                                  : QStringLiteral("May every idea of yours take root and grow here"),
                               14, faded(pal.onSurface, 0.55), footer);
    QFont f = motto->font();
    f.setItalic(true);
    motto->setFont(f);
    motto->setAlignment(Qt::AlignCenter);
    column->addWidget(motto);
    QLabel* seedling = plainLabel(QStringLiteral("🌱"), 24, pal.onSurface, footer);
    seedling->setAlignment(Qt::AlignCenter);
    column->addWidget(seedling);
    QString version = AppConfig::version();
    if (version.isEmpty()) version = QCoreApplication::applicationVersion();
    QLabel* line = plainLabel(QStringLiteral("Skerrow Notes · Version ") + version, 12, faded(pal.onSurface, 0.45), footer);
    line->setObjectName(QStringLiteral("guideVersionLine"));
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    return footer;
}

bool UserGuideContent::isWideLayout() const { return standalone_ || width() > kWideThreshold; }

bool UserGuideContent::isNavigationShown() const { return nav_ && !nav_->isHidden(); }

void UserGuideContent::applyLayout() {
    const bool wide = isWideLayout();
    if (nav_) nav_->setVisible(wide);
    contentsButton_->setVisible(!wide);
    if (cardsLayout_) cardsLayout_->setContentsMargins(wide ? 48 : 20, 32, wide ? 48 : 20, 32);
    if (heroTitle_) {
        QFont f = heroTitle_->font();
        f.setPixelSize(wide ? 42 : 32);
        heroTitle_->setFont(f);
    }
    contentsButton_->move(width() - 16 - contentsButton_->width(), height() - 24 - contentsButton_->height());
    contentsButton_->raise();
}

void UserGuideContent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

void UserGuideContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window's scheme is final by now; the page may have been built in another one.
    refreshTheme();
    scroll_->setFocus(Qt::OtherFocusReason);
}

void UserGuideContent::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const UiColors now = colors();
    p.fillRect(rect(), GuidePalette::from(now).pageBackground);
    // A scheme that came without a palette change (the window's sheet set after the build):
    // the navigation and cards are built again in it, not left in the old one on the new page.
    if (now.surface != builtSurface_ || GuidePalette::from(now).primary != builtPrimary_)
        QMetaObject::invokeMethod(this, [this] { refreshTheme(); }, Qt::QueuedConnection);
}

void UserGuideContent::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) applyLanguage();
    if (event->type() == QEvent::PaletteChange) {
        // The theme changed: the same section data is drawn again in its colours.
        QMetaObject::invokeMethod(this, [this] { refreshTheme(); }, Qt::QueuedConnection);
    }
}

UiColors UserGuideContent::colors() const {
    // The window's palette: under the window's style sheet the polish hands a child the
    // application's palette, so a guide window in another scheme than the program's drew its
    // page in the program's colours under its own sheet.
    return UiColors::of(*window());
}

void UserGuideContent::refreshTheme() {
    const GuidePalette now = GuidePalette::from(colors());
    if (now.primary != builtPrimary_ || colors().surface != builtSurface_) buildPage();
}

bool UserGuideContent::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QScrollBar* bar = scroll_->verticalScrollBar();
        if (watched == scroll_ && key->modifiers() == Qt::NoModifier) {
            if (key->key() == Qt::Key_Home) {
                bar->setValue(bar->minimum());
                return true;
            }
            if (key->key() == Qt::Key_End) {
                bar->setValue(bar->maximum());
                return true;
            }
        }
        // From the search field, Down moves into the list and Enter jumps to the first match.
        if (watched == search_ && navList_->count() > 0 && !navList_->isHidden()) {
            if (key->key() == Qt::Key_Down) {
                navList_->setFocus(Qt::TabFocusReason);
                if (!navList_->currentItem()) navList_->setCurrentRow(0);
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                scrollToSection(navList_->item(0)->data(Qt::UserRole).toString());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QScrollBar* UserGuideContent::pageScrollBar() const { return scroll_->verticalScrollBar(); }

QStringList UserGuideContent::listedSectionIds() const {
    QStringList ids;
    if (navList_->isHidden()) return ids;
    for (int i = 0; i < navList_->count(); ++i) ids << navList_->item(i)->data(Qt::UserRole).toString();
    return ids;
}

void UserGuideContent::setSearchQuery(const QString& text) { search_->setText(text); }

void UserGuideContent::refreshNavigation() {
    const GuidePalette pal = GuidePalette::from(colors());
    const int listed = fillGuideSectionList(navList_, sections(), query_, activeId_, pal);
    navList_->setVisible(listed > 0);
    noMatches_->setVisible(listed == 0);
    searchClear_->setVisible(!query_.isEmpty());
}

void UserGuideContent::markActive() {
    const GuidePalette pal = GuidePalette::from(colors());
    const QSignalBlocker block(navList_);
    for (int i = 0; i < navList_->count(); ++i) {
        QListWidgetItem* item = navList_->item(i);
        const QString id = item->data(Qt::UserRole).toString();
        const bool selected = id == activeId_;
        item->setSelected(selected);
        for (const GuideSection& s : sections())
            if (s.id == id) item->setIcon(iconFontIcon(s.icon, selected ? pal.primary : faded(pal.onSurface, 0.55), 18));
        if (selected && !navList_->hasFocus()) navList_->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    }
}

void UserGuideContent::setActive(const QString& id) {
    if (id == activeId_) return;
    activeId_ = id;
    markActive();
    if (sheet_) sheet_->setActive(id);
    emit activeSectionChanged(id);
}

void UserGuideContent::scrollToSection(const QString& id) {
    if (!guideSectionIds().contains(id)) return;
    programmatic_ = true;
    setActive(id);
    QWidget* card = cards_.value(id);
    if (!card || !page_ || card->geometry().isEmpty()) {
        programmatic_ = false;
        return;
    }
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int target = jumpTarget(id);
    jump_->stop();
    jump_->setStartValue(bar->value());
    jump_->setEndValue(target);
    jump_->start();
}

int UserGuideContent::jumpTarget(const QString& id) const {
    QWidget* card = cards_.value(id);
    if (!card || !page_ || card->geometry().isEmpty()) return -1;
    const int top = card->mapTo(page_, QPoint(0, 0)).y();
    return std::clamp(top - 16, 0, scroll_->verticalScrollBar()->maximum());
}

void UserGuideContent::onScroll() {
    if (programmatic_) return;
    QScrollBar* bar = scroll_->verticalScrollBar();
    if (bar->value() >= bar->maximum() - kEndZone) {
        setActive(guideSectionIds().last());
        return;
    }
    QString found;
    for (const QString& id : guideSectionIds()) {
        QWidget* card = cards_.value(id);
        if (!card || card->geometry().isEmpty()) continue;
        if (card->mapTo(window(), QPoint(0, 0)).y() <= kTrackLine) found = id;
    }
    setActive(found.isEmpty() ? QStringLiteral("interface") : found);
}

void UserGuideContent::showContentsSheet() {
    if (sheet_) sheet_->deleteLater();
    sheet_ = new GuideContentsSheet(sections(), query_, activeId_, isChinese(), GuidePalette::from(colors()),
                                    this);
    connect(sheet_, &GuideContentsSheet::sectionPicked, this, [this](const QString& id) { scrollToSection(id); });
    sheet_->show();
    sheet_->searchField()->setFocus(Qt::OtherFocusReason);
}

void UserGuideContent::onApplicationState(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) return;
    refocus_.start(100, [this] {
        if (!isVisible()) return;
        QWidget* f = QApplication::focusWidget();
        if (!f || !(f == scroll_ || scroll_->isAncestorOf(f))) scroll_->setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace skerrow
