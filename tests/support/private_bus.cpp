#include "support/private_bus.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace tikos::test {

QString startPrivateSystemBus(const QString& tag, QString* error) {
    // In /tmp itself, whatever TMPDIR says: a socket path takes 107 bytes at most (99 for
    // dbus-daemon).
    static QTemporaryDir folder(QStringLiteral("/tmp/tikos-%1-XXXXXX").arg(tag));
    static std::unique_ptr<QProcess> daemon;
    if (daemon) {
        *error = QStringLiteral("the test's bus was started already");
        return {};
    }
    const QString socket = folder.filePath(QStringLiteral("bus"));
    const QString address = QStringLiteral("unix:path=") + socket;
    daemon = std::make_unique<QProcess>();
    daemon->start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--address=") + address});
    // The socket appears once the daemon listens; a daemon that ends first has said why.
    for (int i = 0; i < 300 && !QFileInfo::exists(socket); ++i) {
        if (daemon->waitForFinished(100)) {
            break;
        }
    }
    if (!QFileInfo::exists(socket)) {
        *error = QStringLiteral("the test's bus did not start: ") +
                 QString::fromLocal8Bit(daemon->readAllStandardError());
        return {};
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
    return address;
}

} // namespace tikos::test
