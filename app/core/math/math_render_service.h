#pragma once

// Formulas typeset in a hidden web page, one service per process for every caller (the
// editor's formulas, the card, the exporters). A render asks the page once per formula and
// style (callers asking meanwhile share the answer), keeps the answer in a cache bounded by
// count and bytes, and announces it with typeset(key), so that what shows the formula lays it
// out again. The page starts with the first formula that is not cached. A formula that takes
// too long is answered with an error and the page starts afresh; a page whose process ends
// answers what was waiting with an error, and the next formula starts a new page.

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QObject>
#include <QRectF>
#include <QString>
#include <deque>
#include <functional>
#include <list>
#include <optional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "utils/clock.h"
#include "utils/completion.h"

class QPainter;

namespace skerrow {

class SvgDrawing;

// One formula as typeset: a picture (SVG, lengths in 1/1000 em) with its size and its depth
// below the baseline, or the reason there is none (the parser's message, a time limit).
class MathTypeset {
public:
    // From the page's SVG; an error when its size cannot be read.
    static MathTypeset fromSvg(const QString& latex, bool display, const QString& svg);
    static MathTypeset failed(const QString& latex, bool display, const QString& error);

    const QString& latex() const { return latex_; }
    bool display() const { return display_; }
    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    const QByteArray& svg() const { return svg_; }
    double widthEm() const { return width_; }
    double heightEm() const { return height_; }
    double depthEm() const { return depth_; }  // below the baseline; the rest stands above it

    // At a font size of pixelSize pixels to the em.
    QSizeF size(double pixelSize) const { return {width_ * pixelSize, height_ * pixelSize}; }
    // Draws the picture into target in the ink (the picture's own colour is "currentColor").
    void paint(QPainter& painter, const QRectF& target, const QColor& ink) const;
    // What the cache counts for the entry: the texts and the drawings made from them.
    qint64 bytes() const;

private:
    QString latex_;
    bool display_ = false;
    QString error_;
    QByteArray svg_;
    double width_ = 0;
    double height_ = 0;
    double depth_ = 0;
    // One drawing per ink, the last few used.
    mutable std::vector<std::pair<QRgb, std::shared_ptr<SvgDrawing>>> drawings_;
};

using MathTypesetPtr = std::shared_ptr<const MathTypeset>;

// The page's side: the picture or the parser's message for one formula. It raises when the
// page failed (its process ended, it was recycled or shut down).
struct MathPageAnswer {
    QString svg;
    QString error;
};

class MathTypesetPage {
public:
    virtual ~MathTypesetPage() = default;
    virtual QCoro::Task<MathPageAnswer> typeset(QString latex, bool display) = 0;
    // True once the page answers at once (set up); before, its start counts into the time limit.
    virtual bool isReady() const = 0;
    virtual void recycle() = 0;
    virtual void shutDown() = 0;
};

class MathRenderService : public QObject {
    Q_OBJECT

public:
    struct Limits {
        int maxEntries = 20'000;
        qint64 maxBytes = 64LL * 1024 * 1024;
        qint64 answerMs = 8'000;  // for one formula once the page is set up
        qint64 startMs = 30'000;  // on top of that while it starts
    };
    using PageFactory = std::function<std::unique_ptr<MathTypesetPage>()>;

    explicit MathRenderService(PageFactory factory, Limits limits, QObject* parent = nullptr);
    explicit MathRenderService(PageFactory factory) : MathRenderService(std::move(factory), Limits{}) {}
    ~MathRenderService() override;

    // The process's service over the program's typesetting page; made on first use, ended
    // when the application quits (or by releaseShared).
    static MathRenderService& shared();
    static void releaseShared();
    // The hidden page with the packed typesetter.
    static std::unique_ptr<MathTypesetPage> makeWebPage();

    static QString keyOf(const QString& latex, bool display);

    QCoro::Task<MathTypesetPtr> render(QString latex, bool display);
    // The cached answer, or none; counts as a use.
    MathTypesetPtr peek(const QString& latex, bool display);

    bool pageStarted() const { return page_ != nullptr; }
    int cachedCount() const { return int(entries_.size()); }
    qint64 cachedBytes() const { return bytes_; }
    int waitingCount() const { return int(waiting_.size()); }
    bool isWaiting(const QString& latex, bool display) const { return waiting_.contains(keyOf(latex, display)); }
    // Answers what waits with an error and drops the page; later renders answer at once.
    void shutDown();

signals:
    void typeset(const QString& key);

private:
    struct Job {
        QString key;
        QString latex;
        bool display = false;
    };
    struct Entry {
        MathTypesetPtr value;
        std::list<QString>::iterator use;
    };
    void pump();
    QCoro::Task<void> run(Job job, quint64 ticket);
    void timedOut(quint64 ticket);
    void pageFailed(const Job& job);
    void deliver(const QString& key, MathTypesetPtr value, bool cache);
    void store(const QString& key, MathTypesetPtr value);

    PageFactory factory_;
    Limits limits_;
    std::unique_ptr<MathTypesetPage> page_;
    QHash<QString, Entry> entries_;
    std::list<QString> uses_;  // most recent first
    qint64 bytes_ = 0;
    QHash<QString, Completion<MathTypesetPtr>> waiting_;
    std::deque<Job> queue_;
    std::optional<Job> current_;
    quint64 ticket_ = 0;
    Clock::TimerId timer_ = 0;
    bool shutDown_ = false;
};

}  // namespace skerrow
