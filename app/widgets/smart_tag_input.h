#pragma once

// A one-line field for a tag name that completes from the vault's tags: 150 ms after the last
// change it scores every live tag against the text and lists the best 8 under the field, each
// with its parent path and an "Exact" badge. Up and Down move the highlight, Enter takes the
// highlighted tag (or submits the typed text when none is), a click takes a row. Enter is
// consumed here, so one press is one selection or one submission. It only reads the tags.

#include "core/tags/tag_input_logic.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <optional>

namespace skerrow {

class TagServiceV2;

class SKERROW_APP_API SmartTagInput : public QLineEdit {
    Q_OBJECT
public:
    struct Options {
        QString hintText;
        std::optional<QColor> textColor;
        std::optional<QColor> hintColor;
        std::optional<QColor> backgroundColor;
        QStringList existingTags;  // never offered; compared exactly
        // The open vault's tag service, asked at each computation; none: nothing to offer.
        std::function<TagServiceV2*()> tags;
        std::function<void(const QString& tagId)> onTagSelected;
        std::function<void(const QString& text)> onSubmit;
    };

    explicit SmartTagInput(Options options, QWidget* parent = nullptr);
    ~SmartTagInput() override;

    const QList<taginput::TagMatch>& matches() const { return matches_; }
    int highlighted() const { return highlighted_; }
    // The floating list while it is shown (tests and the walk read its rows).
    QWidget* matchList() const { return shown_ ? list_.data() : nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void onTextChanged();
    void updateMatches(const QString& text);
    void showList();
    void removeList();
    void rebuildList();
    void placeList();
    void selectMatch(const taginput::TagMatch& match);
    QColor textColor() const;
    QColor hintColor() const;

    Options options_;
    QList<taginput::TagMatch> matches_;
    int highlighted_ = -1;
    bool shown_ = false;
    QPointer<QWidget> list_;
    Timer debounce_;
};

}  // namespace skerrow
