#include "core/stay_awake.h"

#include <array>
#include <cstdio>

namespace tikos {

[[gnu::hot]] StayAwakeStep StayAwakeRule::wakeFor(const std::optional<WakeAlarm>& alarm,
                                                  std::int64_t now) {
    wake_ = alarm;
    if (!held_) {
        return {};
    }
    if (!alarm) {
        return release();
    }
    // Before the held alarm's moment a new alarm is the user's move; from then on it is the
    // roll-over to the next day.
    if (*alarm != *held_ && now < held_->instant) {
        return release();
    }
    return {};
}

StayAwakeStep StayAwakeRule::resumed(std::int64_t now) {
    if (held_) {
        // Slept again all the same, past the moment: the alarm was missed and is told so; there
        // is nothing left to stay up for.
        if (now >= held_->instant && !rang_) {
            return release();
        }
        return {};
    }
    if (!wake_ || now < wake_->instant - kStayAwakeWindowSeconds || now >= wake_->instant) {
        return {};
    }
    held_ = wake_;
    rang_ = false;
    return {StayAwakeStep::Hold, stayAwakeReason(held_->hour, held_->minute)};
}

StayAwakeStep StayAwakeRule::rang() {
    if (held_) {
        rang_ = true;
    }
    return {};
}

StayAwakeStep StayAwakeRule::alertEnded() {
    if (held_ && rang_) {
        return release();
    }
    return {};
}

[[gnu::hot]] StayAwakeStep StayAwakeRule::tick(std::int64_t now) {
    if (held_ && now >= held_->instant + kStayAwakeLimitSeconds) {
        return release();
    }
    return {};
}

StayAwakeStep StayAwakeRule::quit() {
    wake_.reset();
    if (held_) {
        return release();
    }
    return {};
}

StayAwakeStep StayAwakeRule::release() {
    held_.reset();
    rang_ = false;
    return {StayAwakeStep::Release, {}};
}

std::string stayAwakeReason(int hour, int minute) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "Buzení v %02d:%02d", hour, minute);
    return text.data();
}

} // namespace tikos
