#pragma once

// The stamp and photo panels of a selected decoration. They own no decoration: each chip pick
// is reported twice, first as a live change (shown, not stored) and then as a commit; typed
// text is a live change per edit and one commit on Enter, on the field losing the keyboard or
// on finish(). Escape reports a cancel once, after which nothing more is reported. The host
// keeps a panel while it is open and removes it; a panel never closes itself.

#include "utils/app_api.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QVBoxLayout;

namespace skerrow {

class DecorationPanelChip;

// What the stamp and photo panels share: one text field, committed on Enter, on losing the
// keyboard and at the host's close; Escape cancels once; nothing is reported after either.
class SKERROW_APP_API DecorationTextPanel : public QFrame {
public:
    ~DecorationTextPanel() override;

    // The host's close: pending text is committed (not after a cancel); later edits report nothing.
    void finish();
    bool cancelled() const { return cancelled_; }

protected:
    DecorationTextPanel(std::function<void()> onCancel, QWidget* parent);

    // The panel's field, whose text `committed` was last stored.
    void watchText(QLineEdit* field, const QString& committed);
    // Reports the field's text through commitText when it changed since it was last committed.
    void flushText();
    // The field's text, taken as committed: a chip's commit carries it.
    QString takeText();
    virtual void commitText(const QString& text) = 0;
    // Where the keyboard goes once the panel first shows.
    virtual void takeFirstFocus() = 0;
    bool reporting() const { return !cancelled_ && !finished_; }
    template <typename Values>
    void report(const std::function<void(const Values&)>& f, const Values& v) {
        if (!reporting() || !f) return;
        const auto copy = f;  // the call can hand the host new inputs
        copy(v);
    }

    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void cancel();

    std::function<void()> onCancel_;
    QLineEdit* field_ = nullptr;
    QString committed_;
    bool cancelled_ = false;
    bool finished_ = false;
    bool focusedOnce_ = false;
};

// A stamp's values; a live change carries exactly one, a commit the text and at most one more.
struct StampPanelValues {
    std::optional<QString> text, shape, font, pos;
};

class SKERROW_APP_API StampEditPanel : public DecorationTextPanel {
    Q_OBJECT
public:
    struct Inputs {
        QString paperColorHex;
        std::optional<QString> text, shape, font, textPos;
        std::function<void(const StampPanelValues&)> onCommit;
        std::function<void(const StampPanelValues&)> onLiveChange;
        std::function<void()> onCancel;
    };
    static constexpr int kWidth = 268;
    static constexpr int kMaxText = 24;

    StampEditPanel(Inputs inputs, QWidget* parent = nullptr);

    QLineEdit* textField() const { return text_; }
    // The chip of a value ("oval", "serif", "arc"), none for an unknown one.
    QAbstractButton* shapeChip(const QString& value) const;
    QAbstractButton* fontChip(const QString& value) const;
    QAbstractButton* posChip(const QString& value) const;
    QString shape() const { return shape_; }
    QString font() const { return font_; }
    // The stored position choice, kept while the shape is not a circle.
    QString pos() const { return pos_; }
    // What the position chips show: the choice on a circle, else "center".
    QString effectivePos() const;

    static QString shapeLabel(const QString& shape);
    static QString posLabel(const QString& pos);
    static const QStringList& shapes();
    static const QStringList& fonts();

protected:
    void commitText(const QString& text) override;
    void takeFirstFocus() override;

private:
    void onTextChanged(const QString& text);
    void pickShape(const QString& v);
    void pickFont(const QString& v);
    void pickPos(const QString& v);
    void refreshChips();

    Inputs in_;
    QColor ink_;
    QLineEdit* text_ = nullptr;
    QList<DecorationPanelChip*> shapeChips_, fontChips_, posChips_;
    QString shape_, font_, pos_;
};

// A photo's values; a live change carries exactly one, a commit the caption and at most one more.
struct PolaroidPanelValues {
    std::optional<QString> caption;
    std::optional<bool> frameOn;
    std::optional<QString> filter;
};

class SKERROW_APP_API PolaroidEditPanel : public DecorationTextPanel {
    Q_OBJECT
public:
    struct Inputs {
        QString paperColorHex;
        std::optional<QString> caption;
        bool frameOn = false;
        std::optional<QString> filter;
        std::function<void(const PolaroidPanelValues&)> onCommit;
        std::function<void(const PolaroidPanelValues&)> onLiveChange;
        std::function<void()> onCancel;
    };
    static constexpr int kWidth = 268;
    static constexpr int kMaxCaption = 28;

    PolaroidEditPanel(Inputs inputs, QWidget* parent = nullptr);

    // The caption field; hidden while the frame is off.
    QLineEdit* captionField() const { return caption_; }
    QAbstractButton* filterChip(const QString& value) const;
    QAbstractButton* frameChip(bool on) const;
    QString filter() const { return filter_; }
    bool frameOn() const { return frameOn_; }

    static QString fxLabel(const QString& filter);
    static const QStringList& filters();

protected:
    void commitText(const QString& text) override;
    void takeFirstFocus() override;

private:
    void onTextChanged(const QString& text);
    void pickFrame(bool on);
    void pickFilter(const QString& v);
    void refreshChips();

    Inputs in_;
    QColor ink_;
    QLineEdit* caption_ = nullptr;
    QWidget* captionSection_ = nullptr;
    QList<DecorationPanelChip*> filterChips_, frameChips_;
    QString filter_;
    bool frameOn_ = false;
};

}  // namespace skerrow
