#include "main/app_entry.h"

#include "config/s.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

namespace skerrow {
namespace {

QSize initialWindowSize() {
    // 85 % of the screen, kept between 680x480 and 1200x800.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {1200, 800};
    const QSize avail = screen->availableSize();
    const QSize wanted(int(avail.width() * 0.85), int(avail.height() * 0.85));
    if (wanted.width() < 680 || wanted.height() < 480) return {1200, 800};
    return wanted.boundedTo(QSize(1200, 800));
}

}  // namespace
}  // namespace skerrow

extern "C" int skerrowAppMain(int argc, char** argv) {
    std::unique_ptr<QApplication> owned;
    if (!QCoreApplication::instance()) owned = std::make_unique<QApplication>(argc, argv);
    skerrow::S::load(QLocale::system());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Skerrow Notes"));
    window.setMinimumSize(680, 480);
    window.resize(skerrow::initialWindowSize());
    window.show();
    return QApplication::exec();
}
