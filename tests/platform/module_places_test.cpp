#include "platform/module_places.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <memory>

using namespace skerrow;

namespace {

// The folder dladdr names for an address, the answer the places must agree with.
QString dladdrFolder(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

int aFunctionOfTheTest() { return 7; }

}  // namespace

TEST(ModulePlaces, AModuleIsLookedForBesideTheLibraryOrProgramThatHoldsTheAnchor) {
    const struct {
        const char* what;
        const void* anchor;
    } cases[] = {
        {"the application library", reinterpret_cast<const void*>(&modulePlaces)},
        {"the test program", reinterpret_cast<const void*>(&aFunctionOfTheTest)},
        {"the C library", reinterpret_cast<const void*>(&dladdr)},
    };
    for (const auto& c : cases) {
        const QString folder = dladdrFolder(c.anchor);
        ASSERT_FALSE(folder.isEmpty()) << c.what;
        EXPECT_EQ(modulePlaces(c.anchor, QStringLiteral("app_x"), QString()), QStringList{folder + QStringLiteral("/app_x")})
            << c.what;
    }
}

TEST(ModulePlaces, TheBuildFolderComesLastAndAnAddressOfNoModuleGivesOnlyIt) {
    const QString folder = dladdrFolder(reinterpret_cast<const void*>(&modulePlaces));
    EXPECT_EQ(modulePlaces(reinterpret_cast<const void*>(&modulePlaces), QStringLiteral("app_x"), QStringLiteral("/built/app_x")),
              (QStringList{folder + QStringLiteral("/app_x"), QStringLiteral("/built/app_x")}));
    const auto heap = std::make_unique<int>(1);
    EXPECT_EQ(modulePlaces(heap.get(), QStringLiteral("app_x"), QStringLiteral("/built/app_x")),
              QStringList{QStringLiteral("/built/app_x")});
    EXPECT_TRUE(modulePlaces(heap.get(), QStringLiteral("app_x"), QString()).isEmpty());
}
