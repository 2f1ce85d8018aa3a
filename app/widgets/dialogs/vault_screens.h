#pragma once

// The full-window screens shown while no vault is open: the launch splash, the unlock
// screen (the password form under the brand), the vault switching splash and the vault
// gate, from which a vault is created or opened. They know no vault session: the home
// page gives them values and listens to their signals.

#include "utils/app_api.h"
#include "widgets/dialogs/password_form.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace skerrow {

// The brand colour (opaque sage green).
SKERROW_APP_API QColor brandColor();

// Leaf, product name and tagline.
class SKERROW_APP_API BrandHeader : public QWidget {
    Q_OBJECT
public:
    // The leaf's side on the splash, and on the unlock screen and the gate.
    static constexpr int kSplashLeaf = 96;
    static constexpr int kScreenLeaf = 72;
    explicit BrandHeader(int leafSize, QWidget* parent = nullptr);
    void retranslate();

private:
    QLabel* tagline_;
};

// A small spinning ring in the brand colour at 40 %.
class SKERROW_APP_API ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int size, double stroke, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int size_;
    double stroke_;
    int angle_ = 0;
    int timer_ = 0;
};

// A screen on the branded background: a column at most maxWidth wide, topOffset below the
// top, scrolling when it does not fit.
class SKERROW_APP_API BrandedScreen : public QWidget {
    Q_OBJECT
public:
    BrandedScreen(const QString& key, int maxWidth, int topOffset, bool centreVertically, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }
    // The column's widget: what goes in the column is made its child from the start, as moving
    // a built widget under another parent styles it and all it holds again.
    QWidget* columnHost() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_;
};

// The launch splash ("bootstrap-splash") and the switching splash ("vault-switching",
// with "Switching vault…" and the target's label).
class SKERROW_APP_API SplashScreen : public BrandedScreen {
    Q_OBJECT
public:
    explicit SplashScreen(bool switching, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    void retranslate();

private:
    bool switching_;
    BrandHeader* brand_;
    QLabel* text_;
    QLabel* label_;
};

// The launch's unlock screen ("bootstrap-unlock").
class SKERROW_APP_API UnlockScreen : public BrandedScreen {
    Q_OBJECT
public:
    UnlockScreen(const QString& vaultName, PasswordForm::Validator validator, QWidget* parent = nullptr);
    PasswordForm* form() const { return form_; }
    // After a lock whose note writes kept failing: how many notes' unsaved text is kept
    // (encrypted) for the unlock, said above the form; 0 hides it.
    void setKeptUnsaved(int notes);
    QLabel* notice() const { return notice_; }
    void retranslate();

private:
    BrandHeader* brand_;
    QLabel* notice_;
    PasswordForm* form_;
    int keptUnsaved_ = 0;
};

// The full-screen vault gate ("vault-gate"): the brand over the embedded welcome screen, from
// which a vault is created, opened, picked from the recent ones or synced down.
class VaultWelcomeScreen;

class SKERROW_APP_API VaultGate : public BrandedScreen {
    Q_OBJECT
public:
    explicit VaultGate(QWidget* parent = nullptr);
    // Entries whose trimmed text is empty get no row.
    void setRecents(const QStringList& paths);
    QStringList recents() const;
    void retranslate();
    // The shown layout's create and open buttons.
    QPushButton* createButton() const;
    QPushButton* openButton() const;
    QListWidget* recentList() const;
    VaultWelcomeScreen* welcome() const { return welcome_; }

signals:
    void createRequested();
    void openFolderRequested();
    void openRecentRequested(const QString& path);
    void syncRequested();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    BrandHeader* brand_;
    VaultWelcomeScreen* welcome_;
};

// The notice that the settings file could not be read: where its copy was kept, that
// defaults are in use, and the vault used last when its folder is known. It stays until
// the user dismisses it or opens the offered vault.
class SKERROW_APP_API SettingsDamageNotice : public QWidget {
    Q_OBJECT
public:
    explicit SettingsDamageNotice(QWidget* parent = nullptr);
    // earlierStart: the copy was kept by an earlier start. An empty vault path offers none.
    void present(const QString& keptPath, bool earlierStart, const QString& vaultPath, const QString& vaultName);
    void offerVault(bool shown);  // the offer only while no vault is open
    void retranslate();
    QString keptPath() const { return keptPath_; }
    QString offeredVault() const { return vaultPath_; }
    QString text() const;
    QPushButton* openButton() const { return open_; }
    QPushButton* dismissButton() const { return dismiss_; }
    // The button a keyboard user starts on: the offer, else Dismiss.
    QPushButton* firstButton() const;

signals:
    void openRequested(const QString& vaultPath);
    void dismissed();

private:
    QLabel* title_;
    QLabel* body_;
    QPushButton* open_;
    QPushButton* dismiss_;
    QString keptPath_;
    QString vaultPath_;
    QString vaultName_;
    bool earlierStart_ = false;
};

}  // namespace skerrow
