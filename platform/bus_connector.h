#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QDBusConnection;
class QObject;

namespace tikos::platform {

// The session and system message buses, reached without the user-interface thread waiting for
// them. The toolkit's own connection to a bus waits, without any time limit, for the bus to
// answer its greeting; a bus that accepts the connection and never answers (a hung or stopped bus
// daemon) would hold the whole program at its first use. So a worker first asks each bus for the
// greeting of a new connection, and whatever uses a bus starts only once that bus has answered.
// A bus that is not there at all (nothing listens at its address) counts as answered: the
// toolkit's connection then fails at once, as it always did.

// Starts the two workers, then waits at most `wait` for the session bus. If it has not answered
// by then, the toolkit's own users of the session bus, which would otherwise wait for it on this
// thread, are kept off it: accessibility goes to the accessibility bus named on the X display (or
// is off for this run where none is named), and the menu bar stays in the window. Call once,
// after the application object is made and before the first window.
void startBusConnector(std::chrono::milliseconds wait);

enum class MessageBus { Session, System };

// Runs `use` with the bus's connection on the calling thread once the bus has answered: at once
// when it has (or when startBusConnector was never called), otherwise later from the event loop,
// in the order asked. Nothing runs once `context` is gone. The connection is the toolkit's own
// (QDBusConnection::sessionBus() or systemBus()): it may be not connected.
void whenBusAnswers(MessageBus bus, QObject* context,
                    std::function<void(const QDBusConnection&)> use);

// --- What the workers do, for their tests ---

enum class BusAnswer {
    Answered, // the bus answered the greeting (whether or not it let us in)
    Absent,   // nothing listens at any of its addresses
    Silent,   // a connection was taken and no answer came in time, or it ended without one
};

// The addresses to try for the bus, as the bus library tries them: from DBUS_SESSION_BUS_ADDRESS
// or DBUS_SYSTEM_BUS_ADDRESS, else the usual place. Empty when the address names no local socket
// (another transport, or a session bus started on demand): the toolkit is then left to it.
[[nodiscard]] std::vector<std::string> localBusSockets(MessageBus bus);
// The unix sockets of an address text ("unix:path=/run/x;unix:abstract=y"); an abstract name
// starts with '@'. Empty when any part names another transport.
[[nodiscard]] std::vector<std::string> socketsOfAddress(const std::string& address);

// Connects to the first socket that takes the connection and asks for the greeting (the
// authentication's first answer), waiting at most `within`.
[[nodiscard]] BusAnswer askBus(const std::vector<std::string>& sockets,
                               std::chrono::milliseconds within);

} // namespace tikos::platform
