#pragma once

#include <QObject>
#include <memory>

namespace tikos::platform {

// Tells when the machine goes to sleep and when it wakes. This one says nothing by itself; the
// login manager's watch below speaks for the system, tests speak through announce().
class SleepWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SleepWatch() override = default;

    // A slot: the login manager's signal on the bus is connected to it by name.
    Q_SLOT void announce(bool goingToSleep) { emit prepareForSleep(goingToSleep); }

signals:
    // true just before the machine sleeps, false once it has woken.
    void prepareForSleep(bool goingToSleep);
};

// Listens for the login manager's PrepareForSleep on the system bus. Nothing is asked and
// nothing is polled: the bus brings the signal. With no system bus or no login manager the watch
// stays silent, and the program learns of a sleep only from the jump of its clock.
std::unique_ptr<SleepWatch> watchLoginManager();

} // namespace tikos::platform
