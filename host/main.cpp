// The program: hands its arguments to the application library, which admits one
// instance per user session (a later start shows the running window and ends with 0).
#include "main/app_entry.h"

#include <QtGlobal>

#include <cstdio>

int main(int argc, char** argv) {
#if defined(Q_OS_LINUX)
    // Without a display Qt would end with a plug-in dump; say it in one line instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("skerrownotes: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n", stderr);
        return 1;
    }
    // With TZ unset the C library looks at /etc/localtime again on every local-time conversion
    // (a reminder schedule of 15,000 items spent nine tenths of its time there). Named once, the
    // zone is read once; a change of the system's zone is seen at the next start.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
#endif
    return skerrowAppMain(argc, argv);
}
