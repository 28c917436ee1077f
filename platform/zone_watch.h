#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <filesystem>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace tikos::platform {

// Tells when the machine's time zone has changed, after the C library has read it again, so that
// the next reading of the local time is in the new zone. A running process does not see a new
// zone by itself: glibc reads /etc/localtime again only when tzset() is called. This one says
// nothing by itself; tests speak through announce().
class ZoneWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ZoneWatch() override = default;

    void announce() { emit zoneChanged(); }

signals:
    void zoneChanged();
};

// Watches /etc/localtime (a link replaced, as timedatectl does, or the file rewritten in place;
// another path in tests)
// and listens for org.freedesktop.timedate1's PropertiesChanged of Timezone on the system bus,
// which is reached from a thread of its own so that a slow bus never holds up the window. A few
// events close together are read as one change, a moment after the last.
std::unique_ptr<ZoneWatch>
watchLocalZone(const std::filesystem::path& localtime = "/etc/localtime");

} // namespace tikos::platform
