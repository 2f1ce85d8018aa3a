#include "ui/editor_pane/print_preview_driver.h"

#include "platform/module_places.h"
#include "utils/errors.h"

namespace skerrow {

namespace {

ModuleEntry& module() {
    static ModuleEntry entry(QStringLiteral("app_print_preview"), kPrintPreviewEntry,
                             reinterpret_cast<const void*>(&printPagesEntry),
#ifdef SKERROW_PRINT_PREVIEW_BUILT_AT
                             QStringLiteral(SKERROW_PRINT_PREVIEW_BUILT_AT)
#else
                             QString()
#endif
    );
    return entry;
}

}  // namespace

PrintPagesEntry printPagesEntry() {
    QString reason;
    if (auto entry = reinterpret_cast<PrintPagesEntry>(module().get(&reason))) return entry;
    throw StateError(QStringLiteral("the printing module did not load: ") + reason);
}

bool printPreviewLoaded() { return module().loaded(); }

void setPrintPreviewPlaces(QStringList newPlaces) { module().setPlaces(std::move(newPlaces)); }

}  // namespace skerrow
