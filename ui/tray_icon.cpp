#include "ui/tray_icon.h"

#include "platform/bus_connector.h"
#include "platform/desktop_session.h"
#include "ui/accessibility.h"
#include "ui/desktop_notices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <xcb/xcb.h>

namespace tikos {
using platform::internAtom;
using platform::MessageBus;
using platform::whenBusAnswers;

namespace {

// QT_LOGGING_RULES="tikos.tray.debug=true" traces what the icon is told.
Q_LOGGING_CATEGORY(lcTray, "tikos.tray", QtWarningMsg)

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// A peer on the bus that has not answered in this time is taken as one that does not answer.
constexpr int kAnswerWithinMs = 2000;
// A watcher that does not answer is asked again after 2 s, then less and less often.
constexpr int kLastAskAgainMs = 60000;
// A balloon the tray draws itself is there long enough to be seen from across the room.
constexpr int kOwnBalloonMs = 10000;

// A StatusNotifierItem host owns a name of this form while it runs.
bool isHostName(const QString& name) {
    return name.startsWith(QLatin1String("org.kde.StatusNotifierHost-")) ||
           name.startsWith(QLatin1String("org.freedesktop.StatusNotifierHost-"));
}

// KDE's background service keeps a watcher that says a host is registered whether or not a
// panel runs; it shows no icons itself.
bool isKdeBackgroundService(const QString& name) {
    return name == QLatin1String("org.kde.kded5") || name == QLatin1String("org.kde.kded6");
}

QDBusMessage busCall(const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, method);
    call.setArguments(arguments);
    return call;
}

QDBusMessage watcherCall(const QString& interface, const QString& method,
                         const QVariantList& arguments = {}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, interface, method);
    call.setArguments(arguments);
    call.setAutoStartService(false); // a watcher is a running panel, never one started for us
    return call;
}

bool noAnswer(const QDBusError& e) {
    return e.type() == QDBusError::NoReply || e.type() == QDBusError::Timeout ||
           e.type() == QDBusError::TimedOut;
}

// What the session bus tells of StatusNotifierItem hosts. Every question is sent without waiting
// for its answer, and a peer that has not answered within two seconds counts as one that does not
// answer: a panel that hangs, is stopped or floods the bus with signals never holds the clock.
// While a question is out, any number of reasons to ask again make one more question after it.
class StatusNotifierHosts final : public QObject {
    Q_OBJECT
public:
    struct Answer {
        bool known = false;       // a question has been answered
        bool watcherMute = false; // a watcher is on the bus and does not answer
        bool toolkitSees = false; // the watcher says a host is there, as the toolkit reads it
        bool hostShows = false;   // and a host really is there to show the icon
    };

    // Nothing is known, and so no icon is made, until the session bus has answered: the
    // toolkit's icon would wait for the bus itself.
    StatusNotifierHosts() {
        askAgain_.setSingleShot(true);
        connect(&askAgain_, &QTimer::timeout, this, &StatusNotifierHosts::ask);
        whenBusAnswers(MessageBus::Session, this,
                       [this](const QDBusConnection& bus) { busAnswered(bus); });
    }

    [[nodiscard]] const Answer& answer() const { return answer_; }
    [[nodiscard]] bool asking() const { return asking_; }

    Q_SLOT void ask() {
        if (!bus_.isConnected()) {
            askWhenAnswered_ = true;
            return;
        }
        if (asking_) {
            again_ = true;
            return;
        }
        asking_ = true;
        askAgain_.stop();
        auto question = std::make_shared<Question>();
        send(question, busCall(QStringLiteral("GetNameOwner"), {kWatcherService}),
             [](Question& q, const QDBusMessage& m) { q.watcherOwner = text(m); });
        for (const char* name : {"org.kde.kded5", "org.kde.kded6"}) {
            send(question, busCall(QStringLiteral("GetNameOwner"), {QString::fromLatin1(name)}),
                 [](Question& q, const QDBusMessage& m) {
                     if (!text(m).isEmpty()) {
                         q.backgroundServiceOwners << text(m);
                     }
                 });
        }
        send(question, busCall(QStringLiteral("ListNames")),
             [](Question& q, const QDBusMessage& m) {
                 const QStringList names = m.arguments().value(0).toStringList();
                 q.hostOnBus = std::any_of(names.begin(), names.end(), isHostName);
             });
        // The toolkit reads the property only when the watcher's introspection data declares it.
        send(question,
             watcherCall(QStringLiteral("org.freedesktop.DBus.Introspectable"),
                         QStringLiteral("Introspect")),
             [](Question& q, const QDBusMessage& m) {
                 q.watcherMute = q.watcherMute || isNoAnswer(m);
                 q.declared = text(m).contains(QLatin1String("IsStatusNotifierHostRegistered"));
             });
        send(question,
             watcherCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                         {kWatcherService, QStringLiteral("IsStatusNotifierHostRegistered")}),
             [](Question& q, const QDBusMessage& m) {
                 q.watcherMute = q.watcherMute || isNoAnswer(m);
                 q.registered = m.type() == QDBusMessage::ReplyMessage &&
                                m.arguments().value(0).value<QDBusVariant>().variant().toBool();
             });
    }

signals:
    void answered();

private:
    Q_SLOT void nameOwnerChanged(const QString& name, const QString& /*oldOwner*/,
                                 const QString& /*newOwner*/) {
        if (name == kWatcherService || isHostName(name) || isKdeBackgroundService(name)) {
            ask();
        }
    }

    void busAnswered(const QDBusConnection& bus) {
        bus_ = bus;
        if (!bus_.isConnected()) {
            answer_.known = true;
            emit answered();
            return;
        }
        // Signals are matched from any sender: matching by a name's owner would ask the bus for
        // the owner and wait for it.
        bus_.connect(QString(), kBusPath, kBusService, QStringLiteral("NameOwnerChanged"), this,
                     SLOT(nameOwnerChanged(QString, QString, QString)));
        for (const char* signal :
             {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
            bus_.connect(QString(), kWatcherPath, kWatcherService, QString::fromLatin1(signal),
                         this, SLOT(ask()));
        }
        if (askWhenAnswered_) {
            ask();
        }
    }

    struct Question {
        int outstanding = 0;
        QString watcherOwner;
        QStringList backgroundServiceOwners;
        bool hostOnBus = false;
        bool declared = false;
        bool registered = false;
        bool watcherMute = false;
    };

    static QString text(const QDBusMessage& m) {
        return m.type() == QDBusMessage::ReplyMessage ? m.arguments().value(0).toString()
                                                      : QString();
    }
    static bool isNoAnswer(const QDBusMessage& m) {
        return m.type() == QDBusMessage::ErrorMessage && noAnswer(QDBusError(m));
    }

    void send(const std::shared_ptr<Question>& question, const QDBusMessage& call,
              void (*take)(Question&, const QDBusMessage&)) {
        ++question->outstanding;
        auto* watch = new QDBusPendingCallWatcher(bus_.asyncCall(call, kAnswerWithinMs), this);
        connect(watch, &QDBusPendingCallWatcher::finished, this, [this, question, watch, take] {
            watch->deleteLater();
            take(*question, watch->reply());
            if (--question->outstanding == 0) {
                settle(*question);
            }
        });
    }

    void settle(const Question& q) {
        Answer a;
        a.known = true;
        if (!q.watcherOwner.isEmpty()) {
            a.watcherMute = q.watcherMute;
            a.toolkitSees = !q.watcherMute && q.declared && q.registered;
            const bool backgroundServiceOnly =
                q.backgroundServiceOwners.contains(q.watcherOwner) && !q.hostOnBus;
            a.hostShows = a.toolkitSees && !backgroundServiceOnly;
        }
        answer_ = a;
        asking_ = false;
        if (a.watcherMute) {
            askAgain_.start(askAgainMs_);
            askAgainMs_ = std::min(askAgainMs_ * 2, kLastAskAgainMs);
        } else {
            askAgainMs_ = kAnswerWithinMs;
        }
        emit answered();
        if (again_) {
            again_ = false;
            ask();
        }
    }

    QDBusConnection bus_{QString()}; // not connected until the session bus has answered
    bool askWhenAnswered_ = false;
    Answer answer_;
    bool asking_ = false;
    bool again_ = false;
    QTimer askAgain_;
    int askAgainMs_ = kAnswerWithinMs;
};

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

class SystemTrayIcon final : public TrayIcon {
    Q_OBJECT
public:
    SystemTrayIcon() {
        // A tray that starts or ends is learnt from the desktop's own announcements: names coming
        // and going on the session bus, the watcher's host signals, and the X display's tray
        // manager announcing itself.
        connect(&hosts_, &StatusNotifierHosts::answered, this, &SystemTrayIcon::hostsChanged);
        connect(&notices_, &DesktopNotices::clicked, this, &TrayIcon::balloonClicked);
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            xembed_ = std::make_unique<XEmbedTrayWatch>();
            connect(xembed_.get(), &XEmbedTrayWatch::changed, this, &SystemTrayIcon::hostsChanged);
        }
    }

    // What the tray is given is sent to it at once (over the bus for a StatusNotifierItem host,
    // which wakes the panel), also when nothing changed: so only a change is passed on.
    void setIcon(const QIcon& icon) override {
        if (icon.cacheKey() == picture_.cacheKey()) {
            return;
        }
        picture_ = icon;
        if (icon_) {
            icon_->setIcon(icon);
        }
    }
    // The hint's line break is a CR; the desktop's tooltip wants a newline.
    [[gnu::hot]] void setHint(const QString& hint) override {
        if (hint == hint_) {
            return;
        }
        hint_ = hint;
        shownHint_ = hint;
        shownHint_.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (icon_) {
            icon_->setToolTip(shownHint_);
        }
    }
    [[nodiscard]] QString hint() const override { return hint_; }
    // The notification server first; the tray's own balloon where there is none.
    void showBalloon(const QString& title, const QString& text, int msecs) override {
        auto own = [this, title, text, msecs] {
            if (!icon_ || !available_) {
                return false;
            }
            icon_->showMessage(title, text, QSystemTrayIcon::NoIcon,
                               std::max(msecs, kOwnBalloonMs));
            announceOwnBalloon();
            return true;
        };
        notices_.show(title, text,
                      {// A StatusNotifierItem tray's balloon is a notice to the same server.
                       [this, own] { return !statusNotifier_ && own(); }, own,
                       // The toolkit's own balloon goes when it is told to show nothing.
                       [this] {
                           if (icon_) {
                               icon_->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 0);
                           }
                       }});
    }
    // The tray's own balloon goes with the program; the server's notice is told to go.
    void withdrawBalloon() override { notices_.close(); }
    void setMenu(QMenu* menu) override {
        menu_ = menu;
        if (icon_) {
            icon_->setContextMenu(menu);
        }
    }
    // Making the toolkit's icon (its own window, the tray's handshake, the toolkit's look for a
    // bus tray) takes longer than the main window's first frame: it is made once the event loop
    // runs, after the window has been asked to show. A tray that turns up later is taken the same
    // way.
    void show() override {
        wanted_ = true;
        hosts_.ask();
        QTimer::singleShot(0, this, &SystemTrayIcon::hostsChanged);
    }
    [[nodiscard]] bool isAvailable() const override { return available_; }

private:
    void hostsChanged() {
        if (!wanted_) {
            return;
        }
        const StatusNotifierHosts::Answer& sni = hosts_.answer();
        bool now = false;
        if (!icon_) {
            // The toolkit settles on the StatusNotifierItem or the XEmbed tray for good when the
            // first icon is made, and it asks the watcher for that itself, waiting for the answer:
            // so the icon is made only when the watcher has just answered, or there is none.
            if (!sni.known || sni.watcherMute || hosts_.asking()) {
                return;
            }
            statusNotifier_ = sni.toolkitSees;
            if (!statusNotifier_ && !xembedPresent()) {
                return;
            }
            makeIcon();
        }
        // An icon given to a watcher that no host reads (KDE's background service with no
        // panel) is shown nowhere: it counts once a host is there.
        now = statusNotifier_ ? sni.hostShows : xembedPresent();
        if (now != available_) {
            available_ = now;
            emit availableChanged(now);
        }
    }

    bool xembedPresent() { return xembed_ && xembed_->present(); }

    void makeIcon() {
        icon_ = std::make_unique<QSystemTrayIcon>();
        connect(icon_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    qCDebug(lcTray) << "icon activated" << reason;
                    // The second press of a double click is reported on its own; it starts no
                    // new click.
                    if (reason == QSystemTrayIcon::Trigger) {
                        emit clicked();
                    }
                });
        connect(icon_.get(), &QSystemTrayIcon::messageClicked, this, &TrayIcon::balloonClicked);
        icon_->setIcon(picture_);
        icon_->setToolTip(shownHint_);
        if (!menu_.isNull()) {
            icon_->setContextMenu(menu_);
        }
        icon_->show();
    }

    StatusNotifierHosts hosts_;
    DesktopNotices notices_;
    std::unique_ptr<XEmbedTrayWatch> xembed_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QIcon picture_;
    QString hint_;
    QString shownHint_;
    QPointer<QMenu> menu_;
    bool wanted_ = false;
    bool statusNotifier_ = false; // the icon goes through a StatusNotifierItem watcher
    bool available_ = false;
};

} // namespace

std::unique_ptr<TrayIcon> makeSystemTrayIcon() {
    return std::make_unique<SystemTrayIcon>();
}

} // namespace tikos

#include "tray_icon.moc"
