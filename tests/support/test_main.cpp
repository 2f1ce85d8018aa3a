// Test entry: a Qt application object for event loops, timers and workers.
#ifdef SKERROW_UI_TESTS
#include <QApplication>
#endif
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef SKERROW_UI_TESTS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
