#include "helper/privileges.h"

#include <grp.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tikos::wake {
namespace {

constexpr std::uint64_t kWakeAlarm = std::uint64_t{1} << CAP_WAKE_ALARM;

std::string failed(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The raw system calls: the helper needs two of them and no library for it.
bool getCapabilities(std::uint64_t& permitted, std::uint64_t& effective,
                     std::uint64_t& inheritable) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, 2> data{};
    if (syscall(SYS_capget, &header, data.data()) != 0) {
        return false;
    }
    const auto both = [](std::uint32_t low, std::uint32_t high) {
        return (std::uint64_t{high} << 32) | low;
    };
    permitted = both(data[0].permitted, data[1].permitted);
    effective = both(data[0].effective, data[1].effective);
    inheritable = both(data[0].inheritable, data[1].inheritable);
    return true;
}

// Permitted and effective become `caps`, inheritable nothing.
bool setCapabilities(std::uint64_t caps) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, 2> data{};
    data[0].permitted = data[0].effective = static_cast<std::uint32_t>(caps);
    data[1].permitted = data[1].effective = static_cast<std::uint32_t>(caps >> 32);
    return syscall(SYS_capset, &header, data.data()) == 0;
}

// Permitted and effective exactly CAP_WAKE_ALARM, nothing inheritable or ambient, no new
// privileges: the state both ways of starting end in.
std::string keepOnlyWakeAlarm() {
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) {
        return failed("clearing the ambient capabilities");
    }
    if (!setCapabilities(kWakeAlarm)) {
        return failed("keeping only CAP_WAKE_ALARM");
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return failed("PR_SET_NO_NEW_PRIVS");
    }
    std::uint64_t permitted = 0;
    std::uint64_t effective = 0;
    std::uint64_t inheritable = 0;
    if (!getCapabilities(permitted, effective, inheritable)) {
        return failed("reading the capabilities");
    }
    if (permitted != kWakeAlarm || effective != kWakeAlarm || inheritable != 0) {
        return "capabilities other than CAP_WAKE_ALARM remain";
    }
    return {};
}

std::string becomeHelperUser() {
    // The user is looked up before anything is given up: without it the helper does not start.
    const passwd* user = getpwnam(kHelperUser);
    if (user == nullptr) {
        return std::string("no system user ") + kHelperUser +
               " (started as root, not running as root)";
    }
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    if (uid == 0 || gid == 0) {
        return std::string("the user ") + kHelperUser + " is root";
    }
    // Nothing but CAP_WAKE_ALARM can ever come back: the bounding set (dropping needs
    // CAP_SETPCAP, which is still held)...
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) {
        if (cap != CAP_WAKE_ALARM && prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) {
            return failed("dropping from the bounding set");
        }
    }
    // ... and securebits, locked: uid 0 is no longer special, a change of uid leaves the
    // capabilities alone (so CAP_WAKE_ALARM outlives the change below, which also lets the
    // helper set the groups and ids first), keep-caps stays off, and nothing is raised ambient.
    constexpr unsigned long kBits = SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP |
                                    SECBIT_NO_SETUID_FIXUP_LOCKED | SECBIT_KEEP_CAPS_LOCKED |
                                    SECBIT_NO_CAP_AMBIENT_RAISE |
                                    SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED;
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECUREBITS, kBits, 0, 0, 0) != 0) {
        return failed("locking the securebits");
    }
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0) {
        return failed("becoming the helper's group");
    }
    if (setresuid(uid, uid, uid) != 0) {
        return failed("becoming the helper's user");
    }
    if (const std::string e = keepOnlyWakeAlarm(); !e.empty()) {
        return e;
    }
    uid_t r = 0;
    uid_t e = 0;
    uid_t s = 0;
    if (getresuid(&r, &e, &s) != 0 || r != uid || e != uid || s != uid || getegid() != gid ||
        setresuid(0, 0, 0) == 0) {
        return "the change of user did not hold";
    }
#if defined(__SANITIZE_ADDRESS__)
    // The change of user made the process undumpable; the sanitizers' leak check stops its
    // threads by tracing them, which an undumpable process forbids. Only in sanitizer builds.
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
#endif
    return {};
}

} // namespace

std::string dropPrivileges() {
    uid_t r = 0;
    uid_t e = 0;
    uid_t s = 0;
    if (getresuid(&r, &e, &s) != 0) {
        return failed("reading the user");
    }
    if (r == 0 || e == 0 || s == 0) {
        return becomeHelperUser();
    }
    std::uint64_t permitted = 0;
    std::uint64_t effective = 0;
    std::uint64_t inheritable = 0;
    if (!getCapabilities(permitted, effective, inheritable) || (permitted & kWakeAlarm) == 0) {
        return "started without CAP_WAKE_ALARM, which an alarm-clock timer needs";
    }
    return keepOnlyWakeAlarm();
}

} // namespace tikos::wake
