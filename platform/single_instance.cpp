#include "platform/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tikos::platform {
namespace {

const QByteArray kShowRequest = "show\n";

// How long a later start tries to reach the running one, which may itself still be starting.
constexpr int kAskForMs = 5000;

// Connections beyond those served wait in the kernel's queue, which costs this process nothing;
// a later start that finds the queue full tries again.
constexpr int kListenBacklog = 16;

// After a failure to accept (no descriptor left), and after a failure to listen again.
constexpr int kAcceptRetryMs = 100;
constexpr int kListenRetryMs = 1000;
// Closed to others; sticky, so that a sweep of the runtime folder leaves the lock and the socket.
constexpr mode_t kKeptFileMode = 01600;

} // namespace

// One client: what it has sent so far, up to one short line, and its time limit.
class SingleInstance::Connection : public QObject {
public:
    enum class Outcome { Waiting, Show, Done };

    Connection(int fd, QObject* parent)
        : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read, this) {
        deadline_.setSingleShot(true);
        deadline_.start(kRequestMs);
    }
    ~Connection() override {
        notifier_.setEnabled(false);
        ::close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSocketNotifier& notifier() { return notifier_; }
    QTimer& deadline() { return deadline_; }

    void stop() {
        notifier_.setEnabled(false);
        deadline_.stop();
    }

    // Reads what has come, never more than one request's bytes in all.
    Outcome read() {
        std::array<char, kMaxRequestBytes> buffer{};
        for (;;) {
            const ssize_t n = ::read(fd_, buffer.data(), kMaxRequestBytes - line_.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return Outcome::Waiting;
            }
            if (n <= 0) {
                return Outcome::Done; // gone, or failed, before its line
            }
            line_.append(buffer.data(), static_cast<std::size_t>(n));
            const auto end = line_.find('\n');
            if (end != std::string::npos) {
                return line_.compare(0, end + 1, kShowRequest.constData()) == 0 ? Outcome::Show
                                                                                : Outcome::Done;
            }
            if (line_.size() >= kMaxRequestBytes) {
                return Outcome::Done;
            }
        }
    }

private:
    int fd_;
    QSocketNotifier notifier_;
    QTimer deadline_;
    std::string line_;
};

SingleInstance::SingleInstance(const QString& folder, QObject* parent) : QObject(parent) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &SingleInstance::resumeAccepting);
    if (!makePrivateFolder(folder)) {
        // Never a name joined to an empty folder, and never a lock where others may reach it:
        // start anyway rather than never.
        qWarning("No private folder for the lock of one Tikoš per user (\"%s\"); this start "
                 "does not look for another",
                 qPrintable(folder));
        return;
    }
    const QString lockPath = folder + QStringLiteral("/tikos.lock");
    socketPath_ = folder + QStringLiteral("/tikos.socket");
    lockFd_ = ::open(QFile::encodeName(lockPath).constData(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        return; // nowhere to keep the lock: start anyway rather than never
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(lockFd_);
        lockFd_ = -1;
        if (held) {
            first_ = false;
            if (!askRunningOne(socketPath_)) {
                qWarning("Tikoš already runs for this user but did not answer; not started again");
            }
        }
        return;
    }
    // A runtime folder may be swept of files nobody touched for hours; sticky ones are passed over.
    ::fchmod(lockFd_, kKeptFileMode);
    if (!listen()) {
        qWarning("A second start cannot reach this Tikoš: %s", std::strerror(errno));
    }
}

SingleInstance::~SingleInstance() {
    retry_.stop();
    stopListening();
    for (Connection* connection : connections_) {
        delete connection;
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

bool SingleInstance::listen() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath_);
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // A socket file left by a Tikoš that crashed would refuse the bind.
    ::unlink(path.constData());
    // The folder is this user's alone; the file is closed to others besides.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), kKeptFileMode) != 0 || ::listen(fd, kListenBacklog) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    listenFd_ = fd;
    listenNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(listenNotifier_, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::stopListening() {
    if (listenFd_ < 0) {
        return;
    }
    // It may be the one whose signal is being handled.
    listenNotifier_->setEnabled(false);
    listenNotifier_->deleteLater();
    listenNotifier_ = nullptr;
    ::close(listenFd_);
    listenFd_ = -1;
    ::unlink(QFile::encodeName(socketPath_).constData());
}

void SingleInstance::acceptConnections() {
    while (connections_.size() < kMaxConnections) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            switch (errno) {
            case EINTR:
            case ECONNABORTED:
                continue;
            case EAGAIN:
                return;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                // Nothing to take it with now; the client waits in the queue meanwhile.
                listenNotifier_->setEnabled(false);
                retry_.start(kAcceptRetryMs);
                return;
            default:
                qWarning("The socket for a second start failed (%s); listening again",
                         std::strerror(errno));
                stopListening();
                resumeAccepting();
                return;
            }
        }
        auto* connection = new Connection(fd, this);
        connections_.push_back(connection);
        connect(&connection->notifier(), &QSocketNotifier::activated, connection,
                [this, connection] { serve(connection); });
        connect(&connection->deadline(), &QTimer::timeout, connection,
                [this, connection] { finish(connection); });
        serve(connection); // its line is often here already
    }
    // Full: the rest wait in the queue until one of these ends.
    listenNotifier_->setEnabled(false);
}

void SingleInstance::serve(Connection* connection) {
    const Connection::Outcome outcome = connection->read();
    if (outcome == Connection::Outcome::Waiting) {
        return;
    }
    finish(connection);
    if (outcome == Connection::Outcome::Show) {
        emit activationRequested();
    }
}

void SingleInstance::finish(Connection* connection) {
    const auto it = std::find(connections_.begin(), connections_.end(), connection);
    if (it == connections_.end()) {
        return;
    }
    connections_.erase(it);
    connection->stop();
    connection->deleteLater();
    if (listenNotifier_ != nullptr && !retry_.isActive()) {
        listenNotifier_->setEnabled(true);
    }
}

void SingleInstance::resumeAccepting() {
    if (listenFd_ < 0) {
        if (!listen()) {
            retry_.start(kListenRetryMs);
        }
        return;
    }
    if (connections_.size() < kMaxConnections) {
        listenNotifier_->setEnabled(true);
    }
}

bool SingleInstance::askRunningOne(const QString& socketPath) {
    const QDeadlineTimer deadline(kAskForMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(500)) {
            socket.write(kShowRequest);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(100);
    }
    return false;
}

bool makePrivateFolder(const QString& folder) {
    if (folder.isEmpty()) {
        return false;
    }
    const QFileInfo info(folder);
    QDir().mkpath(info.absolutePath());
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false; // not a folder, or a link
    }
    struct stat st {};
    bool mine = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
    if (mine && (st.st_mode & 077) != 0) {
        mine = ::fchmod(fd, 0700) == 0;
    }
    ::close(fd);
    return mine;
}

QString userRuntimeFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (makePrivateFolder(runtime)) {
        return runtime;
    }
    // The cache folder lies in the user's home, where no other user can make it first; the
    // machine's name keeps a home shared between machines from sharing the lock.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        return {};
    }
    QString host = QSysInfo::machineHostName();
    host.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString own =
        cache + QStringLiteral("/tikos-") + (host.isEmpty() ? QStringLiteral("runtime") : host);
    return makePrivateFolder(own) ? own : QString();
}

} // namespace tikos::platform
