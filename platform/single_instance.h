#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace tikos::platform {

// One running Tikoš per user: two would both ring and both write the settings at their close.
// The first start holds a lock in the user's runtime folder and listens beside it; a later start
// finds the lock held, asks the running one to bring its window forward, and ends. The lock is
// the kernel's and goes with the process, so a crashed Tikoš leaves nothing that blocks the next
// start (its socket file is replaced).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Takes the lock, or asks the holder to come forward.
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
    void acceptConnections();
    static bool askRunningOne(const QString& socketPath);

    int lockFd_ = -1;
    bool first_ = true;
    QLocalServer server_;
};

// The user's runtime folder ($XDG_RUNTIME_DIR), private to the user.
QString userRuntimeFolder();

} // namespace tikos::platform
