#pragma once

#include "main/app_api.h"

// The application library's one entry point: the host hands over its arguments
// and gets the process exit code back.
extern "C" SKERROW_APP_API int skerrowAppMain(int argc, char** argv);
