#pragma once

#include "core/clock.h"
#include "platform/sleep_inhibitor.h"
#include "platform/sound.h"
#include "platform/wake_service.h"
#include "ui/services.h"
#include "ui/tray_icon.h"

#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tikos::test {

// A clock the test moves by hand, in a zone of the test's choice (UTC unless told).
class FakeClock final : public Clock {
public:
    explicit FakeClock(LocalDateTime t = {2026, 12, 15, 7, 0, 0, 0}) { set(t); }
    [[nodiscard]] LocalDateTime now() const override { return now_; }
    [[nodiscard]] const ZoneRules& zone() const override { return *zone_; }
    // The local time t; in an hour shown twice its first showing, in an hour skipped the first
    // moment after it.
    void set(LocalDateTime t);
    void set(int h, int m, int s, int ms = 0) {
        LocalDateTime t = now_;
        t.hour = h;
        t.minute = m;
        t.second = s;
        t.millisecond = ms;
        set(t);
    }
    // A moment on the real timeline, seconds since the epoch.
    void setInstant(std::int64_t instant, int ms = 0);
    // Moves the time on by whole milliseconds, across days and changes of the zone too.
    void advanceMs(std::int64_t ms);
    // The machine's zone changes: the same moment, another local time.
    void setZone(std::shared_ptr<const ZoneRules> zone);

private:
    std::shared_ptr<const ZoneRules> zone_ = std::make_shared<FixedZone>();
    LocalDateTime now_;
};

// A zone of the system's time-zone data, by its name ("Europe/Prague").
[[nodiscard]] std::shared_ptr<const ZoneRules> namedZone(const char* ianaId);

// A tray icon that only records.
class FakeTrayIcon final : public TrayIcon {
public:
    struct Balloon {
        QString title;
        QString text;
        int msecs = 0;
    };
    void setIcon(const QIcon& /*icon*/) override { hasIcon = true; }
    void setHint(const QString& h) override { hint_ = h; }
    [[nodiscard]] QString hint() const override { return hint_; }
    void showBalloon(const QString& title, const QString& text, int msecs) override {
        balloons.push_back({title, text, msecs});
    }
    void withdrawBalloon() override { balloonWithdrawn = true; }
    void setMenu(QMenu* m) override { menu = m; }
    void show() override { shown = true; }
    [[nodiscard]] bool isAvailable() const override { return available; }
    void click() { emit clicked(); }
    // A tray starts or goes away on the desktop.
    void setAvailable(bool a) {
        available = a;
        emit availableChanged(a);
    }

    bool hasIcon = false;
    bool shown = false;
    bool balloonWithdrawn = false;
    bool available = true;
    QMenu* menu = nullptr;
    std::vector<Balloon> balloons;

private:
    QString hint_;
};

// A sound output that only records the names played.
class FakeSound final : public platform::Sound {
public:
    void play(const std::string& bareFileName) override { played.push_back(bareFileName); }
    std::vector<std::string> played;
};

// The wake helper: records what is asked, in order ("hold <moment>", "withdraw"), and answers
// each hold at once with `answer`.
class FakeWake final : public platform::WakeService {
public:
    void hold(std::int64_t moment, std::function<void(platform::WakeResult)> done) override {
        asked.push_back("hold " + std::to_string(moment));
        done(answer);
    }
    void withdraw() override { asked.emplace_back("withdraw"); }
    platform::WakeResult answer = platform::WakeResult::Held;
    std::vector<std::string> asked;
};

// The login manager's inhibitor: records what is asked, in order ("hold <why>", "release"), and
// holds at once.
class FakeSleepInhibitor final : public platform::SleepInhibitor {
public:
    void hold(const QString& why) override {
        asked.push_back("hold " + why.toStdString());
        held = true;
    }
    void release() override {
        asked.emplace_back("release");
        held = false;
    }
    [[nodiscard]] bool holding() const override { return held; }
    bool held = false;
    std::vector<std::string> asked;
};

// Everything a window needs, faked; the fakes stay reachable through the fields. Every
// instance has a fresh folder of its own: root/bin/tikos is the program, root/config the user's
// settings folder, root/data/Tikoš/registry.reg the user's key tree, root/machine/machine.reg the
// machine-wide one. The folder is removed at the end.
struct FakeServices {
    FakeServices();
    ~FakeServices();
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    FakeTrayIcon* tray = nullptr; // the last tray icon made
    bool trayAvailable = true;    // whether the desktop has a tray when the icon is made
    std::filesystem::path root;
    std::vector<QWidget*> flashed;
    std::vector<QString> openedUrls;
    std::shared_ptr<FakeSound> sound = std::make_shared<FakeSound>();
    std::shared_ptr<FakeWake> wake = std::make_shared<FakeWake>();
    std::shared_ptr<FakeSleepInhibitor> sleepInhibitor = std::make_shared<FakeSleepInhibitor>();
    [[nodiscard]] Services services();
};

} // namespace tikos::test
