#include "core/math/math_render_service.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QVariantMap>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>

#include "config/s.h"
#include "platform/headless_web_page.h"
#include "platform/svg_drawing.h"
#include "platform/web_engine_driver.h"
#include "utils/errors.h"

namespace skerrow {

namespace {

QString tooLong() {
    return localizedOrEnglish(QStringLiteral("The formula took too long to typeset"), QStringLiteral("公式排版用时过长"));
}
QString stopped() {
    return localizedOrEnglish(QStringLiteral("The formula typesetter stopped"), QStringLiteral("公式排版程序已停止"));
}
QString noPicture() {
    return localizedOrEnglish(QStringLiteral("The formula typesetter gave no picture"), QStringLiteral("公式排版程序未给出图像"));
}

std::optional<double> exLength(QStringView text) {
    if (!text.endsWith(QLatin1String("ex"))) return std::nullopt;
    bool ok = false;
    const double v = text.chopped(2).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// The formula as a JavaScript string literal (JSON, with the two line separators escaped,
// which older script engines do not take inside literals).
QString scriptString(const QString& text) {
    QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    quoted = quoted.mid(1, quoted.size() - 2);
    quoted.replace(QChar(0x2028), QLatin1String("\\u2028"));
    quoted.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return quoted;
}

class WebMathPage final : public MathTypesetPage {
public:
    WebMathPage()
        : page_(QUrl(QStringLiteral("qrc:/web/math.html")),
                QStringLiteral("typeof skerrowReady === 'function' && skerrowReady()")) {}

    QCoro::Task<MathPageAnswer> typeset(QString latex, bool display) override {
        // An engine that would end the process is not started: the formula fails with the reason.
        if (const auto refusal = webEngineStartRefusal())
            co_return MathPageAnswer{{}, localizedOrEnglish(refusal->english, refusal->chinese)};
        const QString script = QStringLiteral("skerrowTypeset(%1, %2)")
                                   .arg(scriptString(latex), display ? QStringLiteral("true") : QStringLiteral("false"));
        // The service keeps the time limit; this one only ends a call nobody ended.
        const QVariant value = co_await page_.call(script, 10 * 60'000);
        const QVariantMap answer = value.toMap();
        if (answer.contains(QStringLiteral("svg"))) co_return MathPageAnswer{answer.value(QStringLiteral("svg")).toString(), {}};
        if (answer.contains(QStringLiteral("error")))
            co_return MathPageAnswer{{}, answer.value(QStringLiteral("error")).toString()};
        throw StateError(QStringLiteral("the typesetting page gave an unreadable answer"));
    }
    bool isReady() const override { return page_.isReady(); }
    void recycle() override { page_.recycle(); }
    void shutDown() override { page_.shutDown(); }

    HeadlessWebPage page_;
};

QPointer<MathRenderService>& sharedService() {
    static QPointer<MathRenderService> service;
    return service;
}
bool sharedReleased = false;

}  // namespace

MathTypeset MathTypeset::failed(const QString& latex, bool display, const QString& error) {
    MathTypeset t;
    t.latex_ = latex;
    t.display_ = display;
    t.error_ = error.isEmpty() ? noPicture() : error;
    return t;
}

MathTypeset MathTypeset::fromSvg(const QString& latex, bool display, const QString& svg) {
    QXmlStreamReader xml(svg);
    while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
    if (!xml.isStartElement() || xml.name() != QLatin1String("svg")) return failed(latex, display, noPicture());
    const auto attributes = xml.attributes();
    const QStringList box =
        attributes.value(QLatin1String("viewBox")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto heightEx = exLength(attributes.value(QLatin1String("height")));
    static const QRegularExpression alignPattern(QStringLiteral("vertical-align:\\s*(-?[0-9.]+)ex"));
    const auto align = alignPattern.match(attributes.value(QLatin1String("style")).toString());
    bool okW = false, okH = false;
    const double w = box.size() == 4 ? box[2].toDouble(&okW) : 0;
    const double h = box.size() == 4 ? box[3].toDouble(&okH) : 0;
    if (!okW || !okH || w <= 0 || h <= 0 || !heightEx || *heightEx <= 0) return failed(latex, display, noPicture());
    MathTypeset t;
    t.latex_ = latex;
    t.display_ = display;
    t.svg_ = svg.toUtf8();
    t.width_ = w / 1000;
    t.height_ = h / 1000;
    // vertical-align is in ex of the typesetting; the picture's height in ex and in em relate them.
    const double emPerEx = t.height_ / *heightEx;
    t.depth_ = align.hasMatch() ? std::clamp(-align.captured(1).toDouble() * emPerEx, -t.height_, t.height_) : 0;
    return t;
}

void MathTypeset::paint(QPainter& painter, const QRectF& target, const QColor& ink) const {
    if (!ok() || target.isEmpty()) return;
    const QRgb rgb = ink.rgb();
    auto it = std::find_if(drawings_.begin(), drawings_.end(), [&](const auto& d) { return d.first == rgb; });
    std::shared_ptr<SvgDrawing> drawing;
    if (it != drawings_.end()) {
        drawing = it->second;
    } else {
        QByteArray inked = svg_;
        inked.replace("currentColor", QColor(rgb).name(QColor::HexRgb).toLatin1());
        drawing = std::make_shared<SvgDrawing>(inked);
        if (drawings_.size() >= 4) drawings_.erase(drawings_.begin());
        drawings_.emplace_back(rgb, drawing);
    }
    if (!drawing->isValid()) return;
    painter.save();
    painter.setOpacity(painter.opacity() * ink.alphaF());
    drawing->render(&painter, target);
    painter.restore();
}

qint64 MathTypeset::bytes() const {
    // The SVG text, and the parsed drawings of a few inks made from it (some five times its size).
    return 256 + qint64(latex_.size() + error_.size()) * 2 + qint64(svg_.size()) * 6;
}

MathRenderService::MathRenderService(PageFactory factory, Limits limits, QObject* parent)
    : QObject(parent), factory_(std::move(factory)), limits_(limits) {}

MathRenderService::~MathRenderService() { shutDown(); }

MathRenderService& MathRenderService::shared() {
    auto& service = sharedService();
    if (!service) {
        service = new MathRenderService(&MathRenderService::makeWebPage);
        // Pages go while the application still stands; renders asked later answer at once.
        if (sharedReleased) service->shutDown();
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { MathRenderService::releaseShared(); });
    }
    return *service;
}

void MathRenderService::releaseShared() {
    sharedReleased = true;
    delete sharedService().data();
}

std::unique_ptr<MathTypesetPage> MathRenderService::makeWebPage() { return std::make_unique<WebMathPage>(); }

QString MathRenderService::keyOf(const QString& latex, bool display) {
    return (display ? QStringLiteral("D\x1f") : QStringLiteral("T\x1f")) + latex;
}

MathTypesetPtr MathRenderService::peek(const QString& latex, bool display) {
    auto it = entries_.find(keyOf(latex, display));
    if (it == entries_.end()) return nullptr;
    uses_.splice(uses_.begin(), uses_, it->use);
    return it->value;
}

QCoro::Task<MathTypesetPtr> MathRenderService::render(QString latex, bool display) {
    if (MathTypesetPtr hit = peek(latex, display)) co_return hit;
    if (shutDown_) co_return std::make_shared<const MathTypeset>(MathTypeset::failed(latex, display, stopped()));
    const QString key = keyOf(latex, display);
    auto it = waiting_.find(key);
    if (it != waiting_.end()) {
        const Completion<MathTypesetPtr> done = it.value();
        co_return co_await done;
    }
    // Taken before the pump: a page that answers at once delivers (and drops the entry) within it.
    const Completion<MathTypesetPtr> done;
    waiting_.insert(key, done);
    queue_.push_back(Job{key, latex, display});
    pump();
    co_return co_await done;
}

void MathRenderService::pump() {
    if (current_ || queue_.empty() || shutDown_) return;
    if (!page_) page_ = factory_();
    current_ = std::move(queue_.front());
    queue_.pop_front();
    const quint64 ticket = ++ticket_;
    const qint64 limit = limits_.answerMs + (page_->isReady() ? 0 : limits_.startMs);
    timer_ = Clock::current().schedule(limit, [this, ticket] { timedOut(ticket); });
    run(*current_, ticket);
}

QCoro::Task<void> MathRenderService::run(Job job, quint64 ticket) {
    MathPageAnswer reply;
    bool failed = false;
    try {
        reply = co_await page_->typeset(job.latex, job.display);
    } catch (const std::exception&) {
        failed = true;
    }
    // A later ticket: this one timed out, or the service shut down (perhaps from its destructor).
    if (ticket != ticket_) co_return;
    if (timer_) Clock::current().cancel(std::exchange(timer_, 0));
    current_.reset();
    if (failed) {
        pageFailed(job);
    } else {
        auto value = std::make_shared<const MathTypeset>(
            reply.error.isEmpty() ? MathTypeset::fromSvg(job.latex, job.display, reply.svg)
                                  : MathTypeset::failed(job.latex, job.display, reply.error));
        deliver(job.key, std::move(value), true);
    }
    pump();
}

void MathRenderService::timedOut(quint64 ticket) {
    if (ticket != ticket_ || !current_) return;
    timer_ = 0;
    ++ticket_;
    const Job job = std::move(*current_);
    current_.reset();
    // The page's only thread is held by the formula: start afresh. Its call ends meanwhile.
    page_->recycle();
    deliver(job.key, std::make_shared<const MathTypeset>(MathTypeset::failed(job.latex, job.display, tooLong())), true);
    pump();
}

void MathRenderService::pageFailed(const Job& job) {
    // The formula on the page when it ended is kept as failed, so that it does not end the
    // next page too; the formulas waiting behind it are answered but asked again next time.
    deliver(job.key, std::make_shared<const MathTypeset>(MathTypeset::failed(job.latex, job.display, stopped())), true);
    auto queued = std::exchange(queue_, {});
    for (const Job& q : queued)
        deliver(q.key, std::make_shared<const MathTypeset>(MathTypeset::failed(q.latex, q.display, stopped())), false);
}

void MathRenderService::deliver(const QString& key, MathTypesetPtr value, bool cache) {
    if (cache) store(key, value);
    auto it = waiting_.find(key);
    if (it != waiting_.end()) {
        Completion<MathTypesetPtr> done = it.value();
        waiting_.erase(it);
        done.complete(value);
    }
    emit typeset(key);
}

void MathRenderService::store(const QString& key, MathTypesetPtr value) {
    if (auto old = entries_.find(key); old != entries_.end()) {
        bytes_ -= old->value->bytes();
        uses_.erase(old->use);
        entries_.erase(old);
    }
    bytes_ += value->bytes();
    uses_.push_front(key);
    entries_.insert(key, Entry{std::move(value), uses_.begin()});
    while (!uses_.empty() && (int(entries_.size()) > limits_.maxEntries || bytes_ > limits_.maxBytes)) {
        auto last = entries_.find(uses_.back());
        bytes_ -= last->value->bytes();
        entries_.erase(last);
        uses_.pop_back();
    }
}

void MathRenderService::shutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    ++ticket_;
    if (timer_) Clock::current().cancel(std::exchange(timer_, 0));
    if (page_) page_->shutDown();
    page_.reset();
    current_.reset();
    queue_.clear();
    auto waiting = std::exchange(waiting_, {});
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        const QString latex = it.key().mid(2);
        it.value().complete(
            std::make_shared<const MathTypeset>(MathTypeset::failed(latex, it.key().startsWith(QLatin1Char('D')), stopped())));
    }
}

}  // namespace skerrow
