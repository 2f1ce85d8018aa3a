#pragma once

// The toolkit's own texts (the file chooser's labels and buttons, standard buttons, a text
// field's menu) in the program's language, from the keyed table: the toolkit asks its
// installed translators, which otherwise answer in the system's language or not at all.

#include <QStringList>
#include <QTranslator>
#include <functional>

namespace skerrow {

class AppLocalizations;

class QtTextsTranslator : public QTranslator {
public:
    // current: the program's localisation now, or null while none is loaded (English then).
    explicit QtTextsTranslator(std::function<const AppLocalizations*()> current, QObject* parent = nullptr);

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

    // The key of the keyed table that gives the toolkit's text, or null when it has none.
    static const char* keyOf(const char* context, const char* sourceText);
    // Every key the translator gives.
    static QStringList keys();

private:
    std::function<const AppLocalizations*()> current_;
};

}  // namespace skerrow
