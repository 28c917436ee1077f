#include "ui/desktop_notices.h"

#include "platform/bus_connector.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <utility>

namespace tikos {
using platform::MessageBus;
using platform::whenBusAnswers;

namespace {

const QString kNoticesService = QStringLiteral("org.freedesktop.Notifications");
const QString kNoticesPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kIconName = QStringLiteral("tikos");
// A notification server may be started for the notice by the bus first.
constexpr int kNoticeAnswerWithinMs = 5000;
// The alarm's notice does not wait longer for the server: the tray's own balloon stands in.
constexpr int kNoticeStandInMs = 600;

} // namespace

DesktopNotices::DesktopNotices() {
    whenBusAnswers(MessageBus::Session, this, [this](const QDBusConnection& bus) {
        bus_ = bus;
        if (bus_.isConnected()) {
            bus_.connect(QString(), kNoticesPath, kNoticesService, QStringLiteral("ActionInvoked"),
                         this, SLOT(actionInvoked(uint, QString)));
            bus_.connect(QString(), kNoticesPath, kNoticesService,
                         QStringLiteral("NotificationClosed"), this,
                         SLOT(notificationClosed(uint, uint)));
        }
    });
}

void DesktopNotices::show(const QString& title, const QString& text, StandIn standIn) {
    if (!bus_.isConnected()) {
        standIn.refused();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kNoticesService, kNoticesPath,
                                                       kNoticesService, QStringLiteral("Notify"));
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Otevřít")};
    // The server takes these by position and type: after the program's name comes the id of the
    // notice to replace, 0 for a new one, and the last 0 asks that the notice never expire.
    call << QGuiApplication::applicationDisplayName() << lastId_ << kIconName << title << text
         << actions << hints() << 0;
    auto* watch = new QDBusPendingCallWatcher(bus_.asyncCall(call, kNoticeAnswerWithinMs), this);
    auto stoodIn = std::make_shared<bool>(false);
    QTimer::singleShot(kNoticeStandInMs, watch, [watch, early = standIn.early, stoodIn] {
        if (!watch->isFinished()) {
            *stoodIn = early();
        }
    });
    connect(watch, &QDBusPendingCallWatcher::finished, this,
            [this, watch, standIn = std::move(standIn), stoodIn] {
                watch->deleteLater();
                const QDBusPendingReply<uint> reply = *watch;
                if (reply.isError()) {
                    if (!*stoodIn) {
                        standIn.refused();
                    }
                    return;
                }
                lastId_ = reply.value();
                if (*stoodIn) {
                    standIn.withdraw();
                }
            });
}

void DesktopNotices::close() {
    if (lastId_ == 0 || !bus_.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        kNoticesService, kNoticesPath, kNoticesService, QStringLiteral("CloseNotification"));
    call << lastId_;
    bus_.send(call);
    // Forgotten at once, so the next show asks for a new notice and a late signal for this one is
    // ignored.
    lastId_ = 0;
}

void DesktopNotices::actionInvoked(uint id, const QString& action) {
    // 0 stands for no notice, so an id of 0 must not match an empty lastId_.
    if (id != 0 && id == lastId_ && action == QLatin1String("default")) {
        emit clicked();
    }
}

void DesktopNotices::notificationClosed(uint id, uint /*reason*/) {
    if (id == lastId_) {
        lastId_ = 0;
    }
}

QVariantMap DesktopNotices::hints() {
    QVariantMap h;
    h.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(2)));
    h.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
    // A run from the build has no installed icon to name: the picture goes along.
    if (QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                               QStringLiteral("icons/hicolor/48x48/apps/tikos.png"))
            .isEmpty()) {
        const QImage image = QGuiApplication::windowIcon().pixmap(48, 48).toImage().convertToFormat(
            QImage::Format_RGBA8888);
        if (!image.isNull()) {
            QDBusArgument data;
            data.beginStructure();
            // Width, height, bytes per row, alpha, bits per sample, channels, then the pixels: 48
            // by 48 gives 192 bytes a row and 9216 in all.
            data << image.width() << image.height() << static_cast<int>(image.bytesPerLine())
                 << true << 8 << 4
                 << QByteArray(reinterpret_cast<const char*>(image.constBits()),
                               image.sizeInBytes());
            data.endStructure();
            h.insert(QStringLiteral("image-data"), QVariant::fromValue(data));
        }
    }
    return h;
}

} // namespace tikos
