#pragma once

#include <QString>

namespace tikos::test {

// Starts a bus daemon of the test program's own and makes it the program's system bus
// (DBUS_SYSTEM_BUS_ADDRESS): the toolkit connects to the system bus once per process, so a test
// program calls this once, before anything connects. The daemon lives until the program ends.
// Returns the bus address, or an empty string when the daemon did not start; the reason is then
// in *error.
QString startPrivateSystemBus(const QString& tag, QString* error);

} // namespace tikos::test
