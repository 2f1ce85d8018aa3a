#include "widgets/dialogs/folder_browser_dialog.h"

#include "config/s.h"
#include "core/vault/vault_folder_checks.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/vault_dialog_frame.h"
#include "widgets/dialogs/vault_folder_check.h"

#include <QAbstractListModel>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

namespace skerrow {

namespace {

QString failed(const QString& reason) {
    return localized(QStringLiteral("Failed to create directory: "), QStringLiteral("创建目录失败：")) + reason;
}

}  // namespace

FolderCreation createFolderIn(const QString& parent, const QString& name) {
    FolderCreation out;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        out.error = failed(localized(QStringLiteral("the name is empty"), QStringLiteral("名称为空")));
        return out;
    }
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String("..") || trimmed.contains(QLatin1Char('/')) ||
        trimmed.contains(QLatin1Char('\\')) || trimmed.contains(QChar(0))) {
        out.error = failed(localized(QStringLiteral("\"%1\" is not a folder name").arg(trimmed),
                                     QStringLiteral("“%1”不是有效的文件夹名称").arg(trimmed)));
        return out;
    }
    const QDir dir(parent);
    const QString path = QDir::cleanPath(dir.absoluteFilePath(trimmed));
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        out.error = failed(
            localized(QStringLiteral("\"%1\" already exists").arg(trimmed), QStringLiteral("“%1”已存在").arg(trimmed)));
        return out;
    }
    if (!dir.exists()) {
        out.error =
            failed(localized(QStringLiteral("%1 does not exist").arg(parent), QStringLiteral("%1 不存在").arg(parent)));
        return out;
    }
    if (!dir.mkdir(trimmed)) {
        out.error = failed(localized(QStringLiteral("%1 could not be made here").arg(trimmed),
                                     QStringLiteral("无法在此创建 %1").arg(trimmed)));
        return out;
    }
    out.path = path;
    return out;
}


// ---- The browser ----

namespace {

// A screen reader says nothing for "/": the root is named in words.
QString spokenPath(const QString& shown) {
    for (const QChar c : shown)
        if (c.isLetterOrNumber()) return shown;
    return localized(QStringLiteral("File system root"), QStringLiteral("文件系统根目录"));
}

QString crumbLabel(const QString& path, bool first) {
    if (first) return QDir::toNativeSeparators(path);
    return QFileInfo(path).fileName();
}

bool isPseudoFileSystem(const QByteArray& type) {
    static const QList<QByteArray> pseudo = {
        "proc",     "sysfs",      "tmpfs",       "devtmpfs", "devpts",  "cgroup",  "cgroup2",   "mqueue",
        "debugfs",  "tracefs",    "securityfs",  "pstore",   "bpf",     "autofs",  "fusectl",   "configfs",
        "hugetlbfs", "binfmt_misc", "nsfs",      "ramfs",    "efivarfs", "rpc_pipefs", "selinuxfs", "overlay",
        "squashfs", "fuse.portal", "fuse.gvfsd-fuse"};
    return pseudo.contains(type);
}

}  // namespace

QList<FolderQuickLocation> folderQuickLocations() {
    QList<FolderQuickLocation> out;
#ifdef Q_OS_WIN
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        const QString root = QStringLiteral("%1:\\").arg(QLatin1Char(letter));
        if (QFileInfo(root).isDir()) out.append({QStringLiteral("%1:").arg(QLatin1Char(letter)), root});
    }
#else
    QStringList seen;
    auto add = [&](const QString& label, const QString& path) {
        const QString clean = QDir::cleanPath(path);
        if (clean.isEmpty() || seen.contains(clean) || !QFileInfo(clean).isDir()) return;
        seen << clean;
        out.append({label, clean});
    };
    add(QStringLiteral("/"), QStringLiteral("/"));
    add(localized(QStringLiteral("Home"), QStringLiteral("主目录")), QDir::homePath());
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || isPseudoFileSystem(volume.fileSystemType())) continue;
        const QString root = volume.rootPath();
        if (root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys")) ||
            root.startsWith(QLatin1String("/dev")) || root.startsWith(QLatin1String("/run")) ||
            root.startsWith(QLatin1String("/snap")) || root.startsWith(QLatin1String("/boot")))
            continue;
        const QString name = volume.displayName().isEmpty() ? root : volume.displayName();
        add(name == root ? QFileInfo(root).fileName().isEmpty() ? root : QFileInfo(root).fileName() : name, root);
    }
#endif
    return out;
}

QStringList folderBreadcrumbs(const QString& path) {
    QStringList out;
    QString folder = QDir::cleanPath(path);
    while (true) {
        const QString parent = QDir::cleanPath(QFileInfo(folder).path());
        if (parent == folder || folder.isEmpty()) break;
        out.prepend(folder);
        folder = parent;
    }
    out.prepend(folder.isEmpty() ? QStringLiteral("/") : folder);
    return out;
}

QStringList listSubFolders(const QString& folder) {
    QStringList out;
    if (!QFileInfo(folder).isDir()) return out;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || info.isJunction() || !info.isDir()) continue;
        out << base + info.fileName();
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    return out;
}

QString folderBrowserStart(const QString& initialPath) {
    const QString trimmed = initialPath.trimmed();
    if (!trimmed.isEmpty() && QFileInfo(trimmed).isDir()) return trimmed;
    const QList<FolderQuickLocation> quick = folderQuickLocations();
    if (!quick.isEmpty()) return quick.front().path;
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\");
#else
    return QStringLiteral("/");
#endif
}

// The listed sub-folders; a row's vault mark is tested the first time the view asks for it.
class FolderRowsModel final : public QAbstractListModel {
public:
    static constexpr int kPathRole = Qt::UserRole + 1;
    static constexpr int kVaultRole = Qt::UserRole + 2;
    using QAbstractListModel::QAbstractListModel;

    void setRows(QStringList paths) {
        beginResetModel();
        paths_ = std::move(paths);
        marks_.assign(std::size_t(paths_.size()), -1);
        endResetModel();
    }
    bool isVault(int row) const {
        if (row < 0 || row >= paths_.size()) return false;
        signed char& mark = marks_[std::size_t(row)];
        if (mark < 0) mark = isVaultRoot(paths_[row]) ? 1 : 0;
        return mark == 1;
    }
    int tested() const { return int(std::count_if(marks_.begin(), marks_.end(), [](signed char m) { return m >= 0; })); }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(paths_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= paths_.size()) return {};
        const QString& path = paths_[index.row()];
        switch (role) {
        case Qt::DisplayRole: return QFileInfo(path).fileName();
        case Qt::ToolTipRole: return QDir::toNativeSeparators(path);
        case Qt::AccessibleTextRole:
            return isVault(index.row()) ? QFileInfo(path).fileName() + QStringLiteral(" · ") + vaultWord()
                                        : QFileInfo(path).fileName();
        case kPathRole: return path;
        case kVaultRole: return isVault(index.row());
        default: return {};
        }
    }
    static QString vaultWord() { return localized(QStringLiteral("Vault"), QStringLiteral("笔记库")); }

private:
    QStringList paths_;
    mutable std::vector<signed char> marks_;
};

namespace {

// A row: the folder or vault icon, the name, "Vault" under a vault's name, and the row's button
// drawn at its end ("Enter", or "Open Vault" in mode openVault; none for a vault in mode browse).
class FolderRowDelegate final : public QStyledItemDelegate {
public:
    FolderRowDelegate(FolderBrowserMode mode, QObject* parent) : QStyledItemDelegate(parent), mode_(mode) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), std::max(44, option.fontMetrics.height() * 2 + 14)};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const UiColors c = UiColors::of(*opt.widget);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = opt.rect.adjusted(4, 2, -4, -2);
        if (opt.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            p->setPen(Qt::NoPen);
            p->setBrush(faded(c.primary, opt.state & QStyle::State_Selected ? 0.16 : 0.07));
            p->drawRoundedRect(r, 8, 8);
        }
        const bool vault = index.data(FolderRowsModel::kVaultRole).toBool();
        const QIcon icon = iconFontIcon(vault ? QStringLiteral("security") : QStringLiteral("folder"),
                                        vault ? c.primary : faded(c.onSurface, 0.7), 20);
        icon.paint(p, QRect(r.left() + 8, r.center().y() - 10, 20, 20));
        QString action;
        if (!vault) action = localized(QStringLiteral("Enter"), QStringLiteral("进入"));
        else if (mode_ == FolderBrowserMode::openVault) action = localized(QStringLiteral("Open Vault"), QStringLiteral("打开库"));
        const QFontMetrics fm(opt.font);
        const int actionWidth = action.isEmpty() ? 0 : fm.horizontalAdvance(action) + 24;
        const QRect text(r.left() + 38, r.top(), r.width() - 46 - actionWidth - 8, r.height());
        p->setPen(c.onSurface);
        p->setFont(opt.font);
        const QString name = fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, text.width());
        if (vault) {
            p->drawText(text.adjusted(0, 4, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignBottom, name);
            QFont small = opt.font;
            small.setPointSizeF(small.pointSizeF() * 0.85);
            p->setFont(small);
            p->setPen(c.primary);
            p->drawText(text.adjusted(0, text.height() / 2, 0, -4), Qt::AlignLeft | Qt::AlignTop, FolderRowsModel::vaultWord());
        } else {
            p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name);
        }
        if (!action.isEmpty()) {
            const QRect b(r.right() - actionWidth - 4, r.center().y() - 14, actionWidth, 28);
            p->setFont(opt.font);
            if (vault) {
                p->setPen(Qt::NoPen);
                p->setBrush(c.primary);
                p->drawRoundedRect(b, 14, 14);
                p->setPen(c.onPrimary);
            } else {
                p->setPen(c.primary);
            }
            p->drawText(b, Qt::AlignCenter, action);
        }
        p->restore();
    }

private:
    FolderBrowserMode mode_;
};

QLabel* mutedLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, faded(pal.color(QPalette::WindowText), 0.65));
    l->setPalette(pal);
    return l;
}

}  // namespace

FolderBrowserDialog::FolderBrowserDialog(const QString& initialPath, FolderBrowserMode mode, QWidget* parent)
    : QFrame(parent), mode_(mode) {
    vault_dialog::makeCard(this, QStringLiteral("folderBrowserDialog"));
    setMaximumSize(560, 520);
    setMinimumWidth(360);
    const UiColors colors = UiColors::of(*this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    auto* titleIcon = new QLabel(this);
    titleIcon->setPixmap(iconFontIcon(QStringLiteral("folder"), colors.primary, 22).pixmap(22, 22));
    titleRow->addWidget(titleIcon);
    titleRow->addWidget(dialog_parts::titleLabel(localized(QStringLiteral("Select Directory"), QStringLiteral("选择目录")), this), 1);
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setIcon(iconFontIcon(QStringLiteral("close"), colors.onSurface, 18));
    close->setToolTip(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    close->setAccessibleName(close->toolTip());
    titleRow->addWidget(close);
    col->addLayout(titleRow);

    auto* nav = new QHBoxLayout;
    up_ = new QToolButton(this);
    up_->setAutoRaise(true);
    up_->setIcon(iconFontIcon(QStringLiteral("arrow_upward"), colors.onSurface, 18));
    up_->setToolTip(localized(QStringLiteral("Parent directory"), QStringLiteral("上一级")));
    up_->setAccessibleName(up_->toolTip());
    nav->addWidget(up_);
    crumbScroll_ = new QScrollArea(this);
    crumbScroll_->setFrameShape(QFrame::NoFrame);
    crumbScroll_->setWidgetResizable(true);
    crumbScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    crumbScroll_->setFixedHeight(40);
    crumbScroll_->viewport()->setAutoFillBackground(false);
    crumbRow_ = new QWidget(crumbScroll_);
    crumbRow_->setAutoFillBackground(false);
    crumbLayout_ = new QHBoxLayout(crumbRow_);
    crumbLayout_->setContentsMargins(0, 0, 0, 0);
    crumbLayout_->setSpacing(2);
    crumbScroll_->setWidget(crumbRow_);
    crumbRow_->setAutoFillBackground(false);  // setWidget made it fill: a lighter strip on the card
    nav->addWidget(crumbScroll_, 1);
    col->addLayout(nav);

    quickLabel_ = mutedLabel(localized(QStringLiteral("Quick Locations"), QStringLiteral("快捷位置")), this);
    col->addWidget(quickLabel_);
    quickRow_ = new QWidget(this);
    quickLayout_ = new QHBoxLayout(quickRow_);
    quickLayout_->setContentsMargins(0, 0, 0, 0);
    quickLayout_->setSpacing(6);
    col->addWidget(quickRow_);

    body_ = new QStackedWidget(this);
    auto* spinner = new QLabel(VaultFolderCheck::checkingText(), body_);
    spinner->setAlignment(Qt::AlignCenter);
    empty_ = mutedLabel(localized(QStringLiteral("This directory is empty"), QStringLiteral("此目录为空")), body_);
    empty_->setAlignment(Qt::AlignCenter);
    list_ = new QListView(body_);
    list_->setObjectName(QStringLiteral("folderList"));
    list_->setAccessibleName(localized(QStringLiteral("Folders"), QStringLiteral("文件夹")));
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setFrameShape(QFrame::NoFrame);
    list_->viewport()->setAutoFillBackground(false);
    model_ = new FolderRowsModel(this);
    list_->setModel(model_);
    list_->setItemDelegate(new FolderRowDelegate(mode_, list_));
    body_->addWidget(spinner);
    body_->addWidget(empty_);
    body_->addWidget(list_);
    body_->setMinimumHeight(180);
    col->addWidget(body_, 1);

    auto* statusRow = new QHBoxLayout;
    statusIcon_ = new QLabel(this);
    statusIcon_->setFixedSize(18, 18);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("folderStatus"));
    status_->setWordWrap(true);
    status_->setMaximumHeight(status_->fontMetrics().lineSpacing() * 2 + 4);
    statusRow->addWidget(statusIcon_, 0, Qt::AlignTop);
    statusRow->addWidget(status_, 1);
    col->addLayout(statusRow);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("folderError"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.error.name()));
    error_->hide();
    col->addWidget(error_);

    auto* footer = new QHBoxLayout;
    cancel_ = dialog_parts::button(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), false, this);
    footer->addWidget(cancel_);
    if (mode_ == FolderBrowserMode::browse) {
        newFolder_ = dialog_parts::button(localized(QStringLiteral("New Folder"), QStringLiteral("新建文件夹")), false, this);
        newFolder_->setIcon(iconFontIcon(QStringLiteral("create_new_folder"), colors.primary, 18));
        footer->addWidget(newFolder_);
    }
    footer->addStretch(1);
    confirm_ = dialog_parts::button(mode_ == FolderBrowserMode::browse
                                        ? localized(QStringLiteral("Select Here"), QStringLiteral("选择此目录"))
                                        : localized(QStringLiteral("Open Vault"), QStringLiteral("打开库")),
                                    true, this);
    footer->addWidget(confirm_);
    col->addLayout(footer);

    check_ = new VaultFolderCheck(mode_ == FolderBrowserMode::browse ? VaultFolderCheck::Check(validateCreateVaultPath)
                                                                      : VaultFolderCheck::Check(validateOpenVaultPath),
                                  this);
    connect(check_, &VaultFolderCheck::changed, this, &FolderBrowserDialog::refreshStatus);
    connect(close, &QToolButton::clicked, this, [this] { emit finished(std::nullopt); });
    connect(cancel_, &QPushButton::clicked, this, [this] { emit finished(std::nullopt); });
    connect(up_, &QToolButton::clicked, this, &FolderBrowserDialog::goUp);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        if (confirmEnabled()) emit finished(current_);
    });
    if (newFolder_)
        connect(newFolder_, &QPushButton::clicked, this, [this] {
            auto t = createFolder();
            Q_UNUSED(t);
        });
    connect(list_, &QListView::activated, this, [this](const QModelIndex& index) { activateRow(index.row()); });
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });

    navigateTo(folderBrowserStart(initialPath));
    if (current_.isEmpty()) {
        // Nothing to start in exists: the last resort shows, empty.
        current_ = folderBrowserStart(QString());
        rebuildCrumbs();
        rebuildQuick();
        check_->setPath(current_);
        refreshStatus();
    }
}

QSize FolderBrowserDialog::sizeHint() const { return {560, 520}; }

QStringList FolderBrowserDialog::crumbs() const { return folderBreadcrumbs(current_); }

QString FolderBrowserDialog::statusText() const { return status_->text(); }

bool FolderBrowserDialog::confirmEnabled() const {
    return check_->state() == VaultFolderCheck::State::done && !check_->refusal() && check_->path() == current_.trimmed();
}

bool FolderBrowserDialog::rowIsVault(int row) const { return model_->isVault(row); }

void FolderBrowserDialog::navigateTo(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isDir()) return;
    current_ = path;
    error_->hide();
    rebuildCrumbs();
    rebuildQuick();
    check_->setPath(current_);
    refreshStatus();
    loadSubDirs();
}

void FolderBrowserDialog::goUp() {
    const QStringList trail = crumbs();
    if (trail.size() < 2) return;
    navigateTo(trail[trail.size() - 2]);
}

void FolderBrowserDialog::activateRow(int row) {
    if (row < 0 || row >= subDirs_.size()) return;
    const QString path = subDirs_[row];
    if (!model_->isVault(row)) {
        navigateTo(path);
        return;
    }
    if (mode_ == FolderBrowserMode::openVault) emit finished(path);
}

void FolderBrowserDialog::loadSubDirs() {
    loading_ = true;
    body_->setCurrentIndex(0);
    const quint64 listing = ++listing_;
    auto* watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, listing] {
        watcher->deleteLater();
        if (listing != listing_) return;
        subDirs_ = watcher->result();
        loading_ = false;
        model_->setRows(subDirs_);
        body_->setCurrentIndex(subDirs_.isEmpty() ? 1 : 2);
        if (!subDirs_.isEmpty() && list_->hasFocus()) list_->setCurrentIndex(model_->index(0, 0));
        emit listed();
    });
    watcher->setFuture(QtConcurrent::run([folder = current_] {
        try {
            return listSubFolders(folder);
        } catch (...) {
            return QStringList();
        }
    }));
}

void FolderBrowserDialog::rebuildCrumbs() {
    while (QLayoutItem* item = crumbLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const QStringList trail = crumbs();
    const UiColors c = UiColors::of(*this);
    QToolButton* last = nullptr;
    for (int i = 0; i < trail.size(); ++i) {
        if (i > 0) {
            auto* chevron = new QLabel(QStringLiteral("›"), crumbRow_);
            chevron->setAccessibleName(QStringLiteral("›"));
            crumbLayout_->addWidget(chevron);
        }
        auto* crumb = new QToolButton(crumbRow_);
        crumb->setAutoRaise(true);
        crumb->setText(crumbLabel(trail[i], i == 0));
        crumb->setAccessibleName(spokenPath(crumb->text()));
        crumb->setToolTip(QDir::toNativeSeparators(trail[i]));
        QFont f = crumb->font();
        const bool isLast = i == trail.size() - 1;
        f.setWeight(isLast ? QFont::DemiBold : QFont::Normal);
        crumb->setFont(f);
        crumb->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg((isLast ? c.primary : faded(c.onSurface, 0.65)).name(QColor::HexArgb)));
        const QString target = trail[i];
        connect(crumb, &QToolButton::clicked, this, [this, target] { navigateTo(target); });
        crumbLayout_->addWidget(crumb);
        last = crumb;
    }
    crumbLayout_->addStretch(1);
    up_->setEnabled(trail.size() > 1);
    if (last) QTimer::singleShot(0, crumbScroll_, [scroll = QPointer<QScrollArea>(crumbScroll_)] {
        if (scroll) scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    });
}

void FolderBrowserDialog::rebuildQuick() {
    while (QLayoutItem* item = quickLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const QList<FolderQuickLocation> quick = folderQuickLocations();
    quickLabel_->setVisible(!quick.isEmpty());
    quickRow_->setVisible(!quick.isEmpty());
    // The longest location the current folder lies in is highlighted.
    int best = -1;
    for (int i = 0; i < quick.size(); ++i) {
        const QString root = quick[i].path.endsWith(QLatin1Char('/')) ? quick[i].path : quick[i].path + QLatin1Char('/');
        const QString here = current_.endsWith(QLatin1Char('/')) ? current_ : current_ + QLatin1Char('/');
        if (here.startsWith(root, Qt::CaseInsensitive) && (best < 0 || quick[i].path.size() > quick[best].path.size())) best = i;
    }
    const UiColors c = UiColors::of(*this);
    for (int i = 0; i < quick.size() && i < 6; ++i) {
        auto* b = new QPushButton(quick[i].label, quickRow_);
        b->setAccessibleName(spokenPath(quick[i].label));
        b->setToolTip(QDir::toNativeSeparators(quick[i].path));
        b->setAutoDefault(true);
        b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 6px; padding: 3px 10px; %2 }"
                                        " QPushButton:focus { border: 2px solid %3; }")
                             .arg(faded(c.primary, 0.4).name(QColor::HexArgb),
                                  i == best ? QStringLiteral("background: %1;").arg(faded(c.primary, 0.16).name(QColor::HexArgb)) : QString(),
                                  c.primary.name()));
        const QString target = quick[i].path;
        connect(b, &QPushButton::clicked, this, [this, target] { navigateTo(target); });
        quickLayout_->addWidget(b);
    }
    quickLayout_->addStretch(1);
}

void FolderBrowserDialog::refreshStatus() {
    const UiColors c = UiColors::of(*this);
    QString text;
    QString icon = QStringLiteral("info");
    QColor colour = faded(c.onSurface, 0.7);
    QColor iconColour = c.primary;
    switch (check_->state()) {
    case VaultFolderCheck::State::idle:
    case VaultFolderCheck::State::checking: text = VaultFolderCheck::checkingText(); break;
    case VaultFolderCheck::State::timedOut: text = VaultFolderCheck::timedOutText(); break;
    case VaultFolderCheck::State::done:
        if (check_->refusal()) {
            text = *check_->refusal();
        } else {
            text = mode_ == FolderBrowserMode::browse
                       ? localized(QStringLiteral("Can create a new vault here"), QStringLiteral("可以在此创建新库"))
                       : localized(QStringLiteral("Directory exists, will open as vault"), QStringLiteral("目录已存在，将作为笔记库打开"));
            icon = QStringLiteral("check_circle");
            colour = iconColour = QColor(0x2E, 0x7D, 0x32);
        }
        break;
    }
    statusIcon_->setPixmap(iconFontIcon(icon, iconColour, 18).pixmap(18, 18));
    status_->setText(text);
    status_->setAccessibleName(text);
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
    confirm_->setEnabled(confirmEnabled());
}

void FolderBrowserDialog::showError(const QString& text) {
    error_->setText(text);
    error_->setAccessibleName(text);
    error_->show();
}

QCoro::Task<void> FolderBrowserDialog::createFolder() {
    QPointer<FolderBrowserDialog> self(this);
    DialogService::TextRequest request;
    request.title = localized(QStringLiteral("New Folder"), QStringLiteral("新建文件夹"));
    request.label = localized(QStringLiteral("Vault Name"), QStringLiteral("库名称"));
    request.hint = QStringLiteral("NewFolder");
    const std::optional<QString> name = co_await DialogService::instance().askText(this, request);
    if (!self || !name || name->trimmed().isEmpty()) co_return;
    const FolderCreation made = createFolderIn(current_, *name);
    if (!made.path) {
        showError(made.error);
        co_return;
    }
    error_->hide();
    loadSubDirs();
}

QCoro::Task<std::optional<QString>> showFolderBrowserDialog(QWidget* host, QString initialPath, FolderBrowserMode mode) {
    auto* dialog = new FolderBrowserDialog(initialPath, mode);
    auto chosen = std::make_shared<std::optional<QString>>();
    QObject::connect(dialog, &FolderBrowserDialog::finished, dialog, [dialog, chosen](std::optional<QString> path) {
        *chosen = std::move(path);
        if (ModalOverlay* overlay = ModalOverlay::of(dialog)) overlay->dismiss();
    });
    co_await vault_dialog::show(host, dialog, true, vault_dialog::placement(560, 40, 16, 24));
    co_return *chosen;
}

}  // namespace skerrow
