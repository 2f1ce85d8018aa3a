// The program starts without the libraries it loads on first use: each one linked would be mapped
// and relocated before its first window paints.
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

TEST(StartLibraries, TheProgramStartsWithoutTheLibrariesItLoadsOnFirstUse) {
#if !defined(Q_OS_LINUX)
    GTEST_SKIP() << "the system's loader lists a program's libraries only here";
#else
    // The loader lists what it maps for the program and ends without running it.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(SKERROW_HOST_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(-1));
    const QString listed = QString::fromLocal8Bit(program.readAllStandardOutput());
    ASSERT_TRUE(listed.contains(QStringLiteral("libQt6Widgets"))) << qPrintable(listed);
    for (const char* lazy :
         {"libcrypto.so", "libcmark-gfm", "libgumbo", "libQt6PrintSupport", "libboost_json", "libqt6keychain",
          "libQt6Svg", "libQCoro6Network", "libquazip", "libQt6Core5Compat", "libbz2", "libQt6Network",
          "libgssapi_krb5", "libproxy"})
        EXPECT_FALSE(listed.contains(QLatin1String(lazy))) << lazy << " is linked:\n" << qPrintable(listed);
#endif
}
