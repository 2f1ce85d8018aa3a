#pragma once

// Renders diagram source in hidden web pages of the program's own rendering page (qrc:), two
// of them pooled and recycled after 20 renders. Each render is started in the page and polled,
// so a page that hangs never blocks the UI thread; the PNG is drawn by the page's canvas
// (a page without a view has no screenshot) and trimmed here. The SVG is kept for export.

#include <QColor>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/diagram/diagram_render_backend.h"

namespace skerrow {
class HeadlessWebPage;
}

namespace skerrow::diagram {

// Time limits and pool bounds; tests shorten them.
struct WebViewLimits {
    qint64 renderMs = 15'000;      // one render, all steps
    qint64 pollDeadlineMs = 14'000;
    qint64 pollIntervalMs = 100;
    qint64 pageStartMs = 12'000;   // page load until the renderer is ready
    qint64 acquireRetryMs = 50;
    int pages = 2;
    int rendersPerPage = 20;
};

class WebViewBackend final : public DiagramRenderBackend {
public:
    // The theme's render configuration for paper, ink and accent: an object with
    // "themeVariables", "themeCSS", "subConfig", "domPatches" and "effectiveBackground".
    // An unknown theme id answers none (the backend then asks for "modern" without accent).
    using ThemeConfig = std::function<std::optional<json::Object>(const QString& themeId, const QColor& paper,
                                                                  const QColor& ink, const std::optional<QColor>& accent)>;

    WebViewBackend();
    explicit WebViewBackend(ThemeConfig themeConfig, WebViewLimits limits = WebViewLimits());
    ~WebViewBackend() override;

    QString name() const override { return QStringLiteral("webview"); }
    // True, without a probe, where the web engine cannot start (webEngineStartRefusal): each
    // render then fails at once with the reason.
    QCoro::Task<bool> isAvailable() override;
    // Never raises: every failure is a result with one error diagnostic.
    QCoro::Task<DiagramRenderResult> render(QString code, std::optional<json::Object> options) override;

    // The limits of the renders started from now on (tests tighten them for one render only, so
    // that the renders that must succeed keep the full limits on a busy machine).
    void setLimits(const WebViewLimits& limits);

    // Ends the pages for good (at quit, before the application goes): renders under way and
    // waiting answer with an error, later ones at once.
    void shutDown();

    // The configuration JSON handed to the page for a source and its options: the theme's
    // configuration with the width, layout and flow-diagram settings laid over it.
    static QString configurationFor(const QString& code, const std::optional<json::Object>& options,
                                    const ThemeConfig& themeConfig);
    // The capture's pixel size: the page size times the scale, each side 1..3072, then times
    // the display's pixel ratio when it is above 1.
    static QSize captureSize(double width, double height, double scale, double pixelRatio);
    // The PNG cropped to what differs from its bottom-right pixel, with 2 pixels to spare; the
    // bytes unchanged when there is nothing to crop or they do not decode.
    static QByteArray trimUniformBackground(const QByteArray& png);

    // For tests: the pooled pages and their render counts.
    int poolSize() const;
    HeadlessWebPage* pageForTesting(int index) const;
    int rendersOf(int index) const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace skerrow::diagram
