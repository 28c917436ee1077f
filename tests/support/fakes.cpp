#include "support/fakes.h"

#include <QUrl>
#include <cstdlib>
#include <stdexcept>

namespace tikos::test {

void FakeClock::advanceMs(std::int64_t ms) {
    const std::int64_t total = civilSeconds(now_) * 1000 + now_.millisecond + ms;
    LocalDateTime t = fromCivilSeconds(total / 1000);
    t.millisecond = static_cast<int>(total % 1000);
    now_ = t;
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
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

Services FakeServices::services() {
    Services s;
    s.clock = clock;
    s.sound = sound;
    s.wake = wake;
    s.flashWindow = [this](QWidget* w) { flashed.push_back(w); };
    s.openUrl = [this](const QUrl& url) { openedUrls.push_back(url.toString()); };
    s.servery = {"127.0.0.1", "127.0.0.1"};
    s.executablePath = root / "bin" / "tikos";
    s.appDataFolder = root / "config";
    s.userRegistryFile = root / "data" / "Tikoš" / "registry.reg";
    s.machineRegistryFile = root / "machine" / "machine.reg";
    s.makeTray = [this] {
        auto icon = std::make_unique<FakeTrayIcon>();
        icon->available = trayAvailable;
        tray = icon.get();
        return icon;
    };
    return s;
}

} // namespace tikos::test
