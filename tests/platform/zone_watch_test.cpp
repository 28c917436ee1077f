#include "platform/zone_watch.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tikos::platform {
namespace {

namespace fs = std::filesystem;

class ZoneWatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "zone_watch_test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    void SetUp() override {
        write(root / "Prague", "prague");
        write(root / "Tokyo", "tokyo");
        fs::create_symlink(root / "Prague", localtime);
    }
    static void write(const fs::path& p, const char* text) { std::ofstream(p) << text; }

    QTemporaryDir folder;
    fs::path root = folder.path().toStdString();
    fs::path localtime = root / "localtime";
};

// Each way a zone is changed is heard, once it has settled: a link replaced (timedatectl writes a
// new link and renames it over the old), the file it leads to rewritten in place (a file mounted
// over the name), a plain file renamed over it. Other files of the folder say nothing.
TEST_F(ZoneWatchTest, HearsEachWayOfChangingTheZone) {
    const auto watch = watchLocalZone(localtime);
    QSignalSpy changed(watch.get(), &ZoneWatch::zoneChanged);

    write(root / "hostname", "other");
    EXPECT_FALSE(changed.wait(600)) << "another file of the folder";

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"link replaced",
         [&] {
             fs::create_symlink(root / "Tokyo", root / ".localtime.new");
             fs::rename(root / ".localtime.new", localtime);
         }},
        {"rewritten in place", [&] { write(root / "Tokyo", "tokyo, new rules"); }},
        {"a file renamed over it",
         [&] {
             write(root / ".localtime.tmp", "prague");
             fs::rename(root / ".localtime.tmp", localtime);
         }},
        {"that file rewritten in place", [&] { write(localtime, "prague, new rules"); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        changed.clear();
        s.change();
        ASSERT_TRUE(changed.wait(10000));
        EXPECT_FALSE(changed.wait(600)) << "one change is told once";
        EXPECT_EQ(changed.count(), 1);
    }
}

} // namespace
} // namespace tikos::platform
