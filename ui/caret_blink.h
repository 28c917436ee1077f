#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace tikos {

// The caret of a text field blinks while the user works and rests, shown steadily, once the
// program has had no key, click or focus change for a while: the program sits on the desktop
// all day with the caret in the alarm field, and a caret blinking for hours would wake it four
// times a second for nothing. Any input brings the blinking back at once.
class CaretBlinkPause : public QObject {
public:
    static constexpr std::chrono::milliseconds kRestAfter{10000};

    // Watches the whole application from now on; the blinking period in force now is the one
    // brought back on input.
    explicit CaretBlinkPause(std::chrono::milliseconds restAfter = kRestAfter,
                             QObject* parent = nullptr);
    ~CaretBlinkPause() override;

    CaretBlinkPause(const CaretBlinkPause&) = delete;
    CaretBlinkPause& operator=(const CaretBlinkPause&) = delete;

    [[nodiscard]] bool resting() const { return resting_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rest();
    void wake();

    int flashTime_;
    bool resting_ = false;
    QTimer restTimer_;
};

} // namespace tikos
