#pragma once

#include <QtGlobal>

#if defined(SKERROW_APP_BUILD)
#define SKERROW_APP_API Q_DECL_EXPORT
#else
#define SKERROW_APP_API Q_DECL_IMPORT
#endif

// The application library's one entry point: the host hands over its arguments
// and gets the process exit code back.
extern "C" SKERROW_APP_API int skerrowAppMain(int argc, char** argv);
