/*
 * Implements the hand-moved clock and the bundle of faked services. The clock's changes all pass
 * through setInstant, which derives the local time from an instant and the current zone. The
 * bundle owns a temporary folder and hands out services that record into its fields.
 */
#include "support/fakes.h"

#include "core/alarm_moment.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>
#include <cstdlib>
#include <stdexcept>

namespace tikos::test {

void FakeClock::set(LocalDateTime t) {
    setInstant(alarmInstant(*zone_, t.year, t.month, t.day, t.hour, t.minute) + t.second,
               t.millisecond);
}

void FakeClock::setInstant(std::int64_t instant, int ms) {
    now_ = localAt(*zone_, instant);
    now_.millisecond = ms;
}

void FakeClock::advanceMs(std::int64_t ms) {
    // Counting from the epoch carries over seconds and days: at .900, adding 250 ms gives 1150, so
    // one second more and .150.
    const std::int64_t total = instantOf(now_) * 1000 + now_.millisecond + ms;
    setInstant(total / 1000, static_cast<int>(total % 1000));
}

void FakeClock::setZone(std::shared_ptr<const ZoneRules> zone) {
    const std::int64_t instant = instantOf(now_);
    zone_ = std::move(zone);
    // Left alone, the stored time would still be the old zone's: 07:30 in Prague has to become
    // 15:30 in Tokyo.
    setInstant(instant, now_.millisecond);
}

namespace {

class QtZone final : public ZoneRules {
public:
    explicit QtZone(const char* ianaId) : zone_(QByteArray(ianaId)) {}
    [[nodiscard]] int utcOffsetAt(std::int64_t instant) const override {
        return zone_.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, Qt::UTC));
    }

private:
    QTimeZone zone_;
};

} // namespace

std::shared_ptr<const ZoneRules> namedZone(const char* ianaId) {
    return std::make_shared<QtZone>(ianaId);
}

FakeServices::FakeServices() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tikos-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("no temporary folder");
    }
    root = pattern;
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "config");
}

FakeServices::~FakeServices() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

Services FakeServices::services() {
    Services s;
    s.clock = clock;
    s.sound = sound;
    s.wake = wake;
    s.sleepInhibitor = sleepInhibitor;
    // The callbacks hold this object's address, so it has to outlive the services it gives out.
    s.flashWindow = [this](QWidget* w) { flashed.push_back(w); };
    s.openUrl = [this](const QUrl& url) { openedUrls.push_back(url.toString()); };
    s.servers = {"127.0.0.1", "127.0.0.1"};
    s.executablePath = root / "bin" / "tikos";
    s.appDataFolder = root / "config";
    s.userRegistryFile = root / "data" / "Tikoš" / "registry.reg";
    s.machineRegistryFile = root / "machine" / "machine.reg";
    s.makeTray = [this] {
        auto icon = std::make_unique<FakeTrayIcon>();
        icon->available = trayAvailable;
        // The caller owns the icon; this pointer is valid only while that icon lives.
        tray = icon.get();
        return icon;
    };
    return s;
}

} // namespace tikos::test
