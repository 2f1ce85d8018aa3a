#pragma once

// Find and replace in the rich editor: the search over paragraphs, list items, tasks,
// table cells and collapsible blocks (title, then content), stepping through the
// matches, replacing the current one or all, and the two key actions of the chain.
// The panel (widgets/toolbar/find_replace_panel) shows this state and drives it.

#include "core/editor/model/position.h"
#include "utils/app_api.h"
#include "utils/clock.h"
#include "widgets/editor_kit/keyboard.h"
#include "widgets/toolbar/find_replace_panel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

namespace skerrow::rich {

class RichDocEditor;


struct FindMatch {
    enum class Where : quint8 { text, tableCell, collapsibleTitle, collapsibleContent };
    QString nodeId;
    int start = 0;
    int end = 0;  // exclusive
    Where where = Where::text;
    int row = -1;
    int col = -1;
    bool operator==(const FindMatch&) const = default;
};

class SKERROW_APP_API FindReplace : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxMatches = 10000;
    static constexpr qint64 kRegexDebounceMs = 150;

    explicit FindReplace(RichDocEditor& editor);
    ~FindReplace() override;

    // Opens (or refreshes) the panel; a preset (also an empty one) replaces the query.
    void open(bool showReplace, const std::optional<QString>& presetQuery = std::nullopt);
    void dismiss();
    bool isOpen() const { return open_; }
    bool replaceVisible() const { return replaceVisible_; }
    void setReplaceVisible(bool on);

    // Searches; answers the match count. autoSelect selects the current match; keepIndex
    // keeps the current index (clamped) instead of starting at the first.
    int findAll(const QString& query, bool autoSelect = true, bool keepIndex = false);
    // The query typed into the panel: literal searches run at once, regular expressions
    // after a 150 ms pause.
    void queryEdited(const QString& query);
    // Moves by delta with wrap-around; the new index, -1 without matches.
    int navigate(int delta);
    void selectMatch(int index);
    void replaceCurrent(const QString& replacement);
    void replaceAll(const QString& query, const QString& replacement);

    void setOptions(bool caseSensitive, bool wholeWord, bool regex);
    bool caseSensitive() const { return caseSensitive_; }
    bool wholeWord() const { return wholeWord_; }
    bool regex() const { return regex_; }

    const std::vector<FindMatch>& matches() const { return matches_; }
    int currentIndex() const { return index_; }
    const QString& error() const { return error_; }
    const QString& lastQuery() const { return lastQuery_; }
    // The counter text: "index+1/count", "0/0" without a current match.
    QString counterText() const;
    // The panel's two texts (they outlive the panel: reopening keeps them).
    QString& query() { return query_; }
    QString& replacement() { return replacement_; }
    FindReplacePanel* panel() const { return panel_; }
    FindPanelState panelState() const;

    // Chain actions: Escape and Ctrl/Cmd+F, Ctrl/Cmd+H; F3 and Shift+F3 while open.
    kit::KeyboardAction findReplaceKeyAction();
    kit::KeyboardAction findNavKeyAction();

signals:
    void changed();

private:
    void clearSearchState();
    std::optional<QString> selectedText() const;
    void afterReplace();
    void placePanel();

    RichDocEditor& editor_;
    QPointer<FindReplacePanel> panel_;
    bool open_ = false;
    bool replaceVisible_ = false;
    bool caseSensitive_ = false, wholeWord_ = false, regex_ = false;
    QString query_, replacement_, lastQuery_, error_;
    std::vector<FindMatch> matches_;
    int index_ = -1;
    Timer debounce_;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Every non-overlapping match of the query in text (a zero-length match advances one
// character), at most limit; error gets "Regex error: ..." for a bad pattern.
SKERROW_APP_API std::vector<std::pair<int, int>> findInText(const QString& text, const QString& query,
                                                          bool caseSensitive, bool wholeWord, bool regex, int limit,
                                                          QString* error = nullptr);

}  // namespace skerrow::rich
