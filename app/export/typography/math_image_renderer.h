#pragma once

// Formulas as pictures for the exporters: the typesetter's drawing painted on the page colour
// in the ink, with 4 logical pixels of room on every side, at a pixel ratio of 2, as PNG. A
// formula that does not parse gives a picture of "LaTeX Error: " and the parser's message in
// red. One shared renderer serves the process; it keeps its pictures in a cache bounded by
// bytes, the least recently used going first.

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>
#include <functional>
#include <list>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class MathRenderService;

namespace typography {

enum class MathStyle { display, text };

struct MathImageResult {
    QByteArray pngBytes;  // 2 image pixels per logical pixel
    double width = 0;     // logical
    double height = 0;
};

class MathImageRenderer {
public:
    static constexpr double kPadding = 4;
    static constexpr double kMaxWidth = 2000;  // logical pixels, padding included
    static constexpr double kMaxHeight = 500;
    static constexpr double kPixelRatio = 2;

    explicit MathImageRenderer(std::function<MathRenderService&()> service = {}, qint64 maxBytes = 64LL * 1024 * 1024);

    // None when painting or encoding failed (logged, not cached).
    QCoro::Task<std::optional<MathImageResult>> renderLatex(QString latex, QColor background, QColor textColor,
                                                            double fontSize, MathStyle mathStyle = MathStyle::display);

    int cachedCount() const { return int(cache_.size()); }
    qint64 cachedBytes() const { return bytes_; }

private:
    struct Entry {
        MathImageResult result;
        std::list<QString>::iterator use;
    };
    void store(const QString& key, const MathImageResult& result);

    std::function<MathRenderService&()> service_;
    qint64 maxBytes_;
    QHash<QString, Entry> cache_;
    std::list<QString> uses_;  // most recent first
    qint64 bytes_ = 0;
};

// The process's renderer, made on first use.
MathImageRenderer& mathImageRenderer();

}  // namespace typography
}  // namespace skerrow
