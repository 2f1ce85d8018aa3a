#pragma once

// What the user is told about an opening that had to repair the vault (a restored index or
// key file, notes whose keys went with a lost index), and the question asked before an empty
// index is started over note files.

#include "services/store/enc_store.h"
#include "utils/app_api.h"
#include "widgets/dialogs/dialog_service.h"

#include <optional>

namespace skerrow {

// None when the opening repaired nothing.
SKERROW_APP_API std::optional<DialogService::Notice> openReportNotice(const EncryptedRepo::OpenReport& report);

// The index and every snapshot are gone while noteFiles note files remain.
SKERROW_APP_API DialogService::Question emptyIndexQuestion(int noteFiles);

}  // namespace skerrow
