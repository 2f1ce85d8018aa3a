#pragma once

// The template picker shown inside the message list: a search field, category chips and a
// two-column grid of the built-in AI templates. Cards are greyed and inert without an AI
// provider. Choosing one hands it to onSelected.

#include "core/ai/templates/ai_template_catalogue.h"
#include "widgets/ai/kit/chat_palette.h"

#include <QFrame>
#include <functional>

class QGridLayout;
class QLabel;
class QLineEdit;

namespace skerrow {

class SKERROW_APP_API TemplatePickerMessage : public QFrame {
    Q_OBJECT
public:
    // Cards are enabled only while aiAvailable (a provider is configured).
    TemplatePickerMessage(const ChatPalette& palette, bool aiAvailable, std::function<void(const AiTemplate&)> onSelected,
                          QWidget* parent = nullptr);
    // The templates shown for a category key ("all", "work", ...) and a query (trimmed).
    static std::vector<AiTemplate> filtered(const QString& category, const QString& query);
    static QStringList categories();
    void setCategory(const QString& key);
    QLineEdit* searchField() const { return search_; }
    QString category() const { return category_; }
    // The shown cards' template ids, row by row.
    QStringList shownIds() const { return shown_; }
    int rows() const;

private:
    void rebuild();
    ChatPalette palette_;
    std::function<void(const AiTemplate&)> onSelected_;
    QLineEdit* search_;
    QWidget* chipsBox_;
    QWidget* grid_;
    QGridLayout* gridLayout_;
    QLabel* empty_;
    bool aiAvailable_;
    QString category_ = QStringLiteral("all");
    QStringList shown_;
};

}  // namespace skerrow
