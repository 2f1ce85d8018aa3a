#pragma once

// Marks what the application library exports: its entry point, and the classes
// that the host and the tests reach (everything else stays hidden).

#include <QtGlobal>

#if defined(SKERROW_APP_BUILD)
#define SKERROW_APP_API Q_DECL_EXPORT
#else
#define SKERROW_APP_API Q_DECL_IMPORT
#endif
