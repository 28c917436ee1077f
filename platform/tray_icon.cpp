#include "platform/tray_icon.h"

#include "platform/desktop_session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <xcb/xcb.h>

namespace tikos::platform {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// Whether a StatusNotifierItem host shows icons, asked exactly as the toolkit asks when it picks
// its tray: the watcher's property as its introspection data declares it.
bool statusNotifierHostRegistered() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(kWatcherService).value()) {
        return false;
    }
    const QDBusInterface watcher(kWatcherService, kWatcherPath, kWatcherService, bus);
    return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

// The X display's XEmbed tray: whether a tray manager owns the tray selection, and word when one
// starts (it announces itself to the root window) or ends (its window is destroyed). This keeps a
// connection of its own, so that it needs nothing from the toolkit's; it is silent while nothing
// changes.
class XEmbedTrayWatch final : public QObject {
    Q_OBJECT
public:
    XEmbedTrayWatch() {
        int screenNumber = 0;
        c_ = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(c_) != 0) {
            xcb_disconnect(c_);
            c_ = nullptr;
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
            xcb_screen_next(&it);
        }
        if (it.rem == 0) {
            xcb_disconnect(c_);
            c_ = nullptr;
            return;
        }
        selection_ = internAtom(c_, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
        manager_ = internAtom(c_, "MANAGER");
        selectStructureEvents(it.data->root);
        notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c_), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            bool news = false;
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                news = isNews(e) || news;
                std::free(e);
            }
            if (xcb_connection_has_error(c_) != 0) {
                notifier_->setEnabled(false); // the display is gone; so is the program soon
            }
            if (news) {
                emit changed();
            }
        });
    }
    ~XEmbedTrayWatch() override {
        if (c_ != nullptr) {
            xcb_disconnect(c_);
        }
    }
    XEmbedTrayWatch(const XEmbedTrayWatch&) = delete;
    XEmbedTrayWatch& operator=(const XEmbedTrayWatch&) = delete;

    bool present() {
        if (c_ == nullptr) {
            return false;
        }
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr);
        const xcb_window_t owner = reply == nullptr ? xcb_window_t{XCB_WINDOW_NONE} : reply->owner;
        std::free(reply);
        if (owner != owner_ && owner != XCB_WINDOW_NONE) {
            selectStructureEvents(owner); // to learn of its end
        }
        owner_ = owner;
        // Events read while waiting for the answer are queued and raise no notification.
        bool news = false;
        while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) {
            news = isNews(e) || news;
            std::free(e);
        }
        if (news) {
            QMetaObject::invokeMethod(this, &XEmbedTrayWatch::changed, Qt::QueuedConnection);
        }
        return owner != XCB_WINDOW_NONE;
    }

signals:
    void changed();

private:
    void selectStructureEvents(xcb_window_t window) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }
    [[nodiscard]] bool isNews(const xcb_generic_event_t* e) const {
        switch (e->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
            return m->type == manager_ && m->data.data32[1] == selection_;
        }
        case XCB_DESTROY_NOTIFY:
            return reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window == owner_;
        default:
            return false;
        }
    }

    xcb_connection_t* c_ = nullptr;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t manager_ = XCB_ATOM_NONE;
    xcb_window_t owner_ = XCB_WINDOW_NONE;
    QSocketNotifier* notifier_ = nullptr;
};

// The balloon without a tray: the desktop's notification service shows it.
void notify(const QString& title, const QString& text, int msecs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(1)));
    call << QGuiApplication::applicationDisplayName() << 0U << QString() << title << text
         << QStringList() << hints << msecs;
    bus.send(call);
}

class SystemTrayIcon final : public TrayIcon {
    Q_OBJECT
public:
    SystemTrayIcon() : hosts_(kWatcherService, QDBusConnection::sessionBus()) {
        // A tray that starts or ends is learnt from the desktop's own announcements, never by
        // asking again and again: the watcher's name on the session bus and its host signals,
        // and the X display's tray manager announcing itself.
        connect(&hosts_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &SystemTrayIcon::hostsChanged);
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            for (const char* signal :
                 {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
                bus.connect(kWatcherService, kWatcherPath, kWatcherService,
                            QString::fromLatin1(signal), this, SLOT(hostsChanged()));
            }
        }
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            xembed_ = std::make_unique<XEmbedTrayWatch>();
            connect(xembed_.get(), &XEmbedTrayWatch::changed, this, &SystemTrayIcon::hostsChanged);
        }
    }

    void setIcon(const QIcon& icon) override {
        picture_ = icon;
        if (icon_) {
            icon_->setIcon(icon);
        }
    }
    // The hint's line break is a CR; the desktop's tooltip wants a newline.
    void setHint(const QString& hint) override {
        hint_ = hint;
        shownHint_ = hint;
        shownHint_.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (icon_) {
            icon_->setToolTip(shownHint_);
        }
    }
    [[nodiscard]] QString hint() const override { return hint_; }
    void showBalloon(const QString& title, const QString& text, int msecs) override {
        if (icon_ && available_) {
            icon_->showMessage(title, text, QSystemTrayIcon::NoIcon, msecs);
        } else {
            notify(title, text, msecs);
        }
    }
    void setMenu(QMenu* menu) override {
        menu_ = menu;
        if (icon_) {
            icon_->setContextMenu(menu);
        }
    }
    void show() override {
        wanted_ = true;
        hostsChanged();
    }
    [[nodiscard]] bool isAvailable() const override { return available_; }

private slots:
    void hostsChanged() {
        if (!wanted_) {
            return;
        }
        bool now = true;
        if (!icon_) {
            // The toolkit settles on the StatusNotifierItem or the XEmbed tray for good when the
            // first icon is made: so none is made before a tray of either kind is there.
            statusNotifier_ = statusNotifierHostRegistered();
            if (!statusNotifier_ && !xembedPresent()) {
                return;
            }
            makeIcon();
        } else {
            now = statusNotifier_ ? statusNotifierHostRegistered() : xembedPresent();
        }
        if (now != available_) {
            available_ = now;
            emit availableChanged(now);
        }
    }

private:
    bool xembedPresent() { return xembed_ && xembed_->present(); }

    void makeIcon() {
        icon_ = std::make_unique<QSystemTrayIcon>();
        connect(icon_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // The second press of a double click is reported on its own; it starts no
                    // new click.
                    if (reason == QSystemTrayIcon::Trigger) {
                        emit clicked();
                    }
                });
        icon_->setIcon(picture_);
        icon_->setToolTip(shownHint_);
        if (menu_) {
            icon_->setContextMenu(menu_);
        }
        icon_->show();
    }

    QDBusServiceWatcher hosts_;
    std::unique_ptr<XEmbedTrayWatch> xembed_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QIcon picture_;
    QString hint_;
    QString shownHint_;
    QPointer<QMenu> menu_;
    bool wanted_ = false;
    bool statusNotifier_ = false; // the icon goes through a StatusNotifierItem host
    bool available_ = false;
};

} // namespace

std::unique_ptr<TrayIcon> makeSystemTrayIcon() {
    return std::make_unique<SystemTrayIcon>();
}

} // namespace tikos::platform

#include "tray_icon.moc"
