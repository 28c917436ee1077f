#pragma once

#include <string>

namespace tikos::wake {

// The system user the helper runs as, with the one capability an alarm-clock timer needs.
inline constexpr const char* kHelperUser = "tikos-probuzeni";

// Leaves the helper with nothing but CAP_WAKE_ALARM, before it touches the bus.
//
// Started as root (a bus that starts its services itself, without systemd): it becomes
// kHelperUser and its group, with CAP_WAKE_ALARM as its only permitted and effective capability,
// a bounding set of that one capability, securebits locked so that neither uid 0 nor a setuid
// change can give capabilities back, and no new privileges through exec. Without that user it
// does not run: running on as root is what this step exists to prevent.
//
// Started as any other user (systemd's unit starts it as kHelperUser with the capability as an
// ambient one): it keeps its user, and drops every capability but CAP_WAKE_ALARM, the inheritable
// and ambient sets included.
//
// Returns an empty string, or what failed.
[[nodiscard]] std::string dropPrivileges();

} // namespace tikos::wake
