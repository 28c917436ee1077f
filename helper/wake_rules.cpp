#include "helper/wake_rules.h"

namespace tikos::wake {

Answer Wakes::hold(std::uint32_t uid, std::string_view connection, std::int64_t moment,
                   std::int64_t now) {
    // Compared so that no moment a caller sends can overflow: now is a real clock reading.
    if (moment <= now) {
        return Answer::Past;
    }
    if (moment > now + kMostAheadSeconds) {
        return Answer::TooFar;
    }
    const auto it = held_.find(uid);
    if (it == held_.end() && held_.size() >= most_) {
        return Answer::Busy;
    }
    if (!timers_.arm(uid, moment)) {
        // The user's earlier wake, if any, was not touched by a failed arm; it goes all the same,
        // so that the user never holds a wake for a moment they have moved away from.
        withdraw(uid);
        return Answer::NoAlarmClock;
    }
    held_[uid] = Held{std::string(connection), moment};
    return Answer::Held;
}

Answer Wakes::withdraw(std::uint32_t uid) {
    if (held_.erase(uid) > 0) {
        timers_.disarm(uid);
    }
    return Answer::Withdrawn;
}

void Wakes::connectionGone(std::string_view connection) {
    for (auto it = held_.begin(); it != held_.end();) {
        if (it->second.connection == connection) {
            timers_.disarm(it->first);
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
}

void Wakes::fired(std::uint32_t uid) {
    withdraw(uid);
}

const std::int64_t* Wakes::momentOf(std::uint32_t uid) const {
    const auto it = held_.find(uid);
    return it == held_.end() ? nullptr : &it->second.moment;
}

bool LogBudget::allow(std::int64_t now, std::uint64_t& held) {
    if (!started_ || now - start_ >= window_ || now < start_) {
        started_ = true;
        start_ = now;
        written_ = 0;
        heldInWindow_ = 0;
    }
    if (written_ >= most_) {
        ++held_;
        ++heldInWindow_;
        return false;
    }
    ++written_;
    held = held_;
    held_ = 0;
    return true;
}

std::string_view errorName(Answer a) {
    switch (a) {
    case Answer::Held:
    case Answer::Withdrawn:
        return {};
    case Answer::Past:
        return "cz.tikos.Wake.Error.Past";
    case Answer::TooFar:
        return "cz.tikos.Wake.Error.TooFar";
    case Answer::Busy:
        return "cz.tikos.Wake.Error.Busy";
    case Answer::NoAlarmClock:
        return "cz.tikos.Wake.Error.NoAlarmClock";
    }
    return "cz.tikos.Wake.Error.Failed";
}

} // namespace tikos::wake
