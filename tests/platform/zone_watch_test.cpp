#include "platform/zone_watch.h"

#include "core/alarm_moment.h"
#include "platform/system_clock.h"
#include "support/core_application.h"
#include "support/private_bus.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace tikos::platform {
namespace {

namespace fs = std::filesystem;

class ZoneWatchTest : public ::testing::Test {
protected:
    // A system bus of the test's own, for the whole program: the toolkit connects to the system
    // bus once per process.
    static void SetUpTestSuite() {
        test::startCoreApplication("zone_watch_test");
        QString error;
        busAddress = test::startPrivateSystemBus(QStringLiteral("zw"), &error);
        ASSERT_FALSE(busAddress.isEmpty()) << error.toStdString();
    }
    // timedated's word that a property changed: Timezone, or another one.
    static void propertiesChanged(const char* property) {
        static const char* const kSend = R"(
import sys, dbus, dbus.lowlevel
bus = dbus.bus.BusConnection(sys.argv[1])
m = dbus.lowlevel.SignalMessage("/org/freedesktop/timedate1", "org.freedesktop.DBus.Properties",
                                "PropertiesChanged")
m.append("org.freedesktop.timedate1", {sys.argv[2]: dbus.String("Asia/Tokyo", variant_level=1)},
         dbus.Array([], signature="s"), signature="sa{sv}as")
bus.send_message(m)
bus.flush()
)";
        QProcess::execute(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QLatin1String(kSend), busAddress, QLatin1String(property)});
    }
    static inline QString busAddress;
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
// over the name), a plain file renamed over it. Other files of the folder say nothing. Each change
// heard gives the local zone's rules a new number, so nothing worked out by the old ones is kept.
TEST_F(ZoneWatchTest, HearsEachWayOfChangingTheZone) {
    const auto watch = watchLocalZone(localtime);
    QSignalSpy changed(watch.get(), &ZoneWatch::zoneChanged);

    write(root / "hostname", "other");
    EXPECT_FALSE(changed.wait(600)) << "another file of the folder";

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const auto steps = std::to_array<Step>({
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
    });
    const SystemZone local;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        changed.clear();
        const std::uint64_t rules = local.rulesId();
        s.change();
        ASSERT_TRUE(changed.wait(10000));
        EXPECT_NE(local.rulesId(), rules);
        EXPECT_FALSE(changed.wait(600)) << "one change is told once";
        EXPECT_EQ(changed.count(), 1);
    }
}

// timedated's PropertiesChanged of Timezone on the system bus is heard (the bus is reached from a
// thread of its own, so the word is repeated until the watch listens); another property is not.
TEST_F(ZoneWatchTest, HearsTimedatedOnTheSystemBus) {
    const auto watch = watchLocalZone(localtime);
    QSignalSpy changed(watch.get(), &ZoneWatch::zoneChanged);
    for (int i = 0; i < 20 && changed.isEmpty(); ++i) {
        propertiesChanged("Timezone");
        changed.wait(500);
    }
    ASSERT_FALSE(changed.isEmpty()) << "timedated's word was not heard";
    changed.wait(600);
    changed.clear();
    propertiesChanged("NTP");
    EXPECT_FALSE(changed.wait(1000));
}

// The local zone read again under a running program: the alarm moments kept by the old rules
// give way to the new zone's (07:30 in Prague, then in Tokyo).
TEST(SystemZone, ReadAgainMovesTheKeptAlarmMoments) {
    const char* before = std::getenv("TZ");
    const std::string saved = before != nullptr ? before : "";
    const SystemZone local;
    AlarmMoments moments;
    setenv("TZ", "Europe/Prague", 1);
    SystemZone::readAgain();
    EXPECT_EQ(moments.at(local, 2026, 12, 15, 7, 30), 1'797'316'200); // 06:30 UTC
    setenv("TZ", "Asia/Tokyo", 1);
    SystemZone::readAgain();
    EXPECT_EQ(moments.at(local, 2026, 12, 15, 7, 30), 1'797'287'400); // 22:30 UTC the day before
    if (before != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    SystemZone::readAgain();
}

} // namespace
} // namespace tikos::platform
