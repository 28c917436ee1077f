#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <vector>

class QSocketNotifier;

namespace tikos::platform {

// One running Tikoš per user: two would both ring and both write the settings at their close.
// The first start holds a lock in the user's runtime folder and listens beside it; a later start
// finds the lock held, asks the running one to bring its window forward, and ends. The lock is
// the kernel's and goes with the process, so a crashed Tikoš leaves nothing that blocks the next
// start (its socket file is replaced).
//
// Whoever connects gets one short line and a second at most: the line is read up to
// kMaxRequestBytes, the connection is closed after its line or after kRequestMs, and no more
// than kMaxConnections are served at once (the rest wait in the socket's queue). A failure to
// accept never ends the listening: it is tried again shortly.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxRequestBytes = 64;
    static constexpr int kRequestMs = 1000;
    static constexpr std::size_t kMaxConnections = 8;

    // Takes the lock in folder, or asks the holder to come forward. The folder is made when
    // missing and must be this user's alone (mode 0700); without such a folder (an empty name
    // among them) there is no lock, and this start runs.
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another Tikoš of this user runs: this one is to end.
    [[nodiscard]] bool isFirst() const { return first_; }

signals:
    // A later start wants the window.
    void activationRequested();

private:
    class Connection;

    bool listen();
    void stopListening();
    void acceptConnections();
    void serve(Connection* connection);
    void finish(Connection* connection);
    void resumeAccepting();
    static bool askRunningOne(const QString& socketPath);

    int lockFd_ = -1;
    bool first_ = true;
    QString socketPath_;
    int listenFd_ = -1;
    QSocketNotifier* listenNotifier_ = nullptr;
    // Accepting again after a failure (no descriptor left) or listening again after a broken
    // socket.
    QTimer retry_;
    std::vector<Connection*> connections_;
};

// The folder for the lock and the socket: the user's runtime folder ($XDG_RUNTIME_DIR, or the
// toolkit's stand-in for it) when it is this user's private one; otherwise, as when another user
// made the stand-in first, a private folder of the program's own in the user's cache folder, one
// per machine. Empty only when neither can be had.
QString userRuntimeFolder();

// Makes the folder when missing (mode 0700) and says whether it is this user's private one: a
// real folder (not a link) of this user's, closed to everyone else (a mode that lets others in
// is set back to 0700).
bool makePrivateFolder(const QString& folder);

} // namespace tikos::platform
