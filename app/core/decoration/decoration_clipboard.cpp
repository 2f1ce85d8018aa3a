#include "core/decoration/decoration_clipboard.h"

#include "core/decoration/decoration_undo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace skerrow {

DecorationClipboard& DecorationClipboard::instance() {
    static DecorationClipboard clipboard;
    return clipboard;
}

void DecorationClipboard::copy(const Decoration& d) {
    copied_ = d.toJson();
    if (QClipboard* system = qGuiApp ? QGuiApplication::clipboard() : nullptr) system->setText(decorationToClipboardText(d));
}

std::optional<Decoration> DecorationClipboard::tryPaste() const {
    if (!copied_) return std::nullopt;
    try {
        return Decoration::fromJson(json::Object(*copied_));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<Decoration>> DecorationClipboard::tryPasteFromSystem() const {
    QClipboard* system = qGuiApp ? QGuiApplication::clipboard() : nullptr;
    if (!system) co_return std::nullopt;
    // The system clipboard is read on a later turn of the event loop, as a platform read would
    // answer; the caller checks afterwards that its editor is still open.
    const QString text = system->text();
    co_return decorationFromClipboardText(text);
}

}  // namespace skerrow
