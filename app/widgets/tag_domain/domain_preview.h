#pragma once

// The review of a proposed grouping of the tags into domains before it is saved: a dialog on
// a window at least 600 wide, else a full-window page with a back button. It works on copies
// (each domain written to JSON and read back), so the caller's list is untouched unless
// "Apply" hands the edited copies back.

#include "core/tags/tag_domain.h"
#include "utils/app_api.h"

#include <QList>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace skerrow {

struct DomainPreviewLayout {
    bool dialog = true;
    int maxHeight = 0;      // the dialog's: 0.8 of the window, within 400..700
    int contentHeight = 0;  // maxHeight - 120
};
SKERROW_APP_API DomainPreviewLayout domainPreviewLayout(QSize window);

// "<d> domains, <t> tags": t counts the domains' tags and the uncategorized ones.
SKERROW_APP_API QString domainSummaryText(const QList<TagDomain>& domains, int uncategorized);

// The cards of the domains with the summary line and the uncategorized count; renames go to
// the copies it holds.
class SKERROW_APP_API DomainListContent : public QWidget {
    Q_OBJECT
public:
    DomainListContent(const QList<TagDomain>& domains, QStringList uncategorized, QWidget* parent = nullptr);
    const QList<TagDomain>& domains() const { return domains_; }
    // Sets label and labelEn of the copy at the position to the trimmed name; a blank is ignored.
    void rename(int position, const QString& name);
    // The rename question for a card; tests and the keyboard reach it.
    std::function<QCoro::Task<std::optional<QString>>(QString current)> askName;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QList<TagDomain> domains_;
    QStringList uncategorized_;
    QVBoxLayout* cards_;
    QLabel* summary_;
};

// Completes with the edited domains on "Apply", nothing otherwise.
SKERROW_APP_API QCoro::Task<std::optional<QList<TagDomain>>> showDomainPreviewDialog(QWidget* context, QList<TagDomain> domains,
                                                                                     QString source, QStringList uncategorized);

}  // namespace skerrow
