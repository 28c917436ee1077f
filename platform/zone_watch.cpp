#include "platform/zone_watch.h"

#include "platform/bus_connector.h"
#include "platform/system_clock.h"

#include <QDBusConnection>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace tikos::platform {
namespace {

// A file rewritten in place comes as several events (truncation, writes, close): the zone is
// read once they have settled.
constexpr int kSettleMs = 150;

const QString kTimedate = QStringLiteral("org.freedesktop.timedate1");

// The watch of the system: inotify on /etc (the link or file replaced) and on /etc/localtime
// itself (rewritten in place, also where it is a file mounted over the name), and the bus.
class SystemZoneWatch final : public ZoneWatch {
    Q_OBJECT
public:
    explicit SystemZoneWatch(const std::filesystem::path& localtime)
        : path_(localtime.string()), name_(localtime.filename().string()) {
        settle_ = new QTimer(this);
        settle_->setSingleShot(true);
        settle_->setInterval(kSettleMs);
        connect(settle_, &QTimer::timeout, this, &SystemZoneWatch::readZoneAgain);

        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) {
            inotify_add_watch(fd_, localtime.parent_path().c_str(),
                              IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_CLOSE_WRITE | IN_ATTRIB);
            watchFile();
            notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
            connect(notifier_, &QSocketNotifier::activated, this, &SystemZoneWatch::readEvents);
        }
        listenOnBus();
    }

    ~SystemZoneWatch() override {
        if (fd_ >= 0) {
            delete notifier_; // before its file goes
            ::close(fd_);
        }
    }

    // org.freedesktop.DBus.Properties.PropertiesChanged, connected by name: a slot for that.
    Q_SLOT void propertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated) {
        if (interface == kTimedate && (changed.contains(QStringLiteral("Timezone")) ||
                                       invalidated.contains(QStringLiteral("Timezone")))) {
            settle_->start();
        }
    }

private:
    // The file the name leads to now; a replaced link leads to another.
    void watchFile() {
        if (fileWatch_ >= 0) {
            inotify_rm_watch(fd_, fileWatch_);
        }
        fileWatch_ = inotify_add_watch(fd_, path_.c_str(),
                                       IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF |
                                           IN_MOVE_SELF);
    }

    void readEvents() {
        alignas(inotify_event) std::array<char, 4096> buffer{};
        bool relevant = false;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
            if (n <= 0) {
                break;
            }
            for (ssize_t at = 0; at < n;) {
                inotify_event event{};
                std::memcpy(&event, buffer.data() + at, sizeof event);
                const char* name = buffer.data() + at + sizeof event;
                if (event.wd == fileWatch_ || (event.len > 0 && name_ == name)) {
                    relevant = true;
                }
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
        if (relevant) {
            settle_->start();
        }
    }

    void readZoneAgain() {
        // With TZ unset glibc reads /etc/localtime again when it is another file or has a new
        // modification time; Qt's own local-time conversions call tzset() themselves. What was
        // worked out by the old rules (the day's alarm moments) is worked out again.
        SystemZone::readAgain();
        if (fd_ >= 0) {
            watchFile();
        }
        emit zoneChanged();
    }

    // Once the system bus answers (a hung one holds nothing); with no system bus, or no
    // timedated, the file watch alone tells.
    void listenOnBus() {
        whenBusAnswers(MessageBus::System, this, [this](const QDBusConnection& bus) {
            if (!bus.isConnected()) {
                return;
            }
            // Without a sender's name: matching by name would ask the bus for its owner and
            // wait. A stray signal of the kind only makes the zone be read again.
            QDBusConnection connection = bus;
            connection.connect(QString(), QStringLiteral("/org/freedesktop/timedate1"),
                               QStringLiteral("org.freedesktop.DBus.Properties"),
                               QStringLiteral("PropertiesChanged"), this,
                               SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        });
    }

    std::string path_;
    std::string name_;
    int fd_ = -1;
    int fileWatch_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* settle_ = nullptr;
};

} // namespace

std::unique_ptr<ZoneWatch> watchLocalZone(const std::filesystem::path& localtime) {
    return std::make_unique<SystemZoneWatch>(localtime);
}

} // namespace tikos::platform

#include "zone_watch.moc"
