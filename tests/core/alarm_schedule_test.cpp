#include "core/alarm_schedule.h"
#include "core/errors.h"

#include "manual_clock.h"

#include <array>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tikos {
namespace {

using test::ManualClock;
using test::OneChangeZone;
using test::utc;

// The window as the schedule sees it: fields the test sets, and a record of what it was told.
class RecordingView final : public AlarmScheduleView {
public:
    void showTime(const ClockTexts& time) override { face = time.clockDigits; }
    [[nodiscard]] AlarmTime alarmTime() const override {
        if (fieldError) {
            throw TikosError(*fieldError);
        }
        return alarm;
    }
    void showCountdown(const Countdown& left) override { countdown = left; }
    void ring() override { events.push_back("ring " + schedule->ringTime() + " at " + face); }
    void tellMissed(const AlarmTime& a, MissReason reason) override {
        events.push_back("missed " + std::to_string(a.hour) + ":" + std::to_string(a.minute) +
                         (reason == MissReason::Sleep ? " slept" : " jumped"));
    }
    void waitForSleepWord(int ms, const AlarmTime& a) override {
        events.push_back("wait " + std::to_string(ms));
        waits.push_back(a);
    }
    void refreshWake(const ZoneRules& zone, const LocalDateTime& now, const AlarmTime& a) override {
        wakeFor.push_back(nextAlarmInstant(zone, now, a.hour, a.minute));
    }
    void refreshed(const Countdown& left) override {
        ++refreshes;
        hinted = left;
    }
    void trace(const std::string& line) override { traces.push_back(line); }

    AlarmSchedule* schedule = nullptr;
    AlarmTime alarm{7, 30};
    std::optional<std::string> fieldError; // a field holds this word, not a number
    std::string face;
    Countdown countdown;
    Countdown hinted;
    int refreshes = 0;
    std::vector<std::string> events;
    std::deque<AlarmTime> waits; // misses waiting for the login manager's word, oldest first
    std::vector<std::int64_t> wakeFor;
    std::vector<std::string> traces;
};

// The program started at a time of the test, its first tick aligned; the clock is UTC unless a
// test gives it a zone.
class AlarmScheduleTest : public ::testing::Test {
protected:
    void start(int h, int m, int s, int ms = 0) {
        clock.setLocal({2026, 12, 15, h, m, s, ms, 0});
        schedule = std::make_unique<AlarmSchedule>(clock, view);
        view.schedule = schedule.get();
        schedule->start();
    }
    void startAt(std::int64_t instant) {
        clock.setInstant(instant);
        schedule = std::make_unique<AlarmSchedule>(clock, view);
        view.schedule = schedule.get();
        schedule->start();
    }
    // The timer fires at a time of day, just past its change of second.
    std::optional<std::string> tickAt(int h, int m, int s) {
        clock.setLocal({2026, 12, 15, h, m, s, 1, 0});
        return schedule->tick();
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advanceMs(1000);
            EXPECT_EQ(schedule->tick(), std::nullopt);
        }
    }
    void endWait() {
        ASSERT_FALSE(view.waits.empty());
        const AlarmTime a = view.waits.front();
        view.waits.pop_front();
        schedule->sleepWordWaitOver(a);
    }

    ManualClock clock;
    RecordingView view;
    std::unique_ptr<AlarmSchedule> schedule;
};

// Each case is one run with the alarm at 7:30, aligned a second after its start: the ticks, the
// login manager's words, the ends of the waits for them, and what the window is told.
TEST_F(AlarmScheduleTest, AlarmMomentsRingOnceOrAreToldAsMissed) {
    struct Step {
        enum Kind { Tick, Sleep, Wake, WaitOver, Alarm } kind;
        int h = 0, m = 0, s = 0;
    };
    const auto at = [](int h, int m, int s) { return Step{Step::Tick, h, m, s}; };
    const Step sleep{Step::Sleep};
    const Step wake{Step::Wake};
    const Step waitOver{Step::WaitOver};
    struct Case {
        const char* what;
        std::array<int, 3> start;
        std::vector<Step> steps;
        std::vector<std::string> told;
    };
    const auto cases = std::to_array<Case>({
        {"on time, once",
         {7, 29, 0},
         {at(7, 29, 59), at(7, 30, 0), at(7, 30, 1)},
         {"ring 07:30 at 073000"}},
        {"second 0 skipped by a late tick",
         {7, 29, 0},
         {at(7, 29, 59), at(7, 30, 1)},
         {"ring 07:30 at 073001"}},
        {"the loop held for two minutes",
         {7, 29, 0},
         {at(7, 29, 30), at(7, 31, 30)},
         {"ring 07:30 at 073130"}},
        {"a step over the moment by more than five minutes, no word of a sleep",
         {7, 29, 0},
         {at(7, 29, 30), at(7, 35, 30), at(7, 35, 31), waitOver},
         {"wait 2000", "missed 7:30 jumped"}},
        {"a sleep across the moment",
         {7, 20, 0},
         {sleep, at(7, 40, 0), wake},
         {"missed 7:30 slept"}},
        {"the word of the sleep comes after the first tick",
         {7, 20, 0},
         {at(7, 45, 0), sleep, wake, at(7, 45, 1), waitOver},
         {"wait 2000", "missed 7:30 slept"}},
        {"a sleep that ends within five minutes of the moment rings late",
         {7, 20, 0},
         {sleep, at(7, 34, 0), wake, at(7, 34, 1)},
         {"ring 07:30 at 073400"}},
        {"a sleep that missed nothing is not blamed for a later jump",
         {7, 20, 0},
         {sleep, at(7, 25, 0), wake, at(7, 25, 1), at(7, 50, 0), waitOver},
         {"wait 2000", "missed 7:30 jumped"}},
        {"set after the moment", {7, 30, 3}, {at(7, 30, 5), at(7, 30, 6)}, {}},
        {"the first refresh at the moment does not ring", {7, 30, 0}, {at(7, 30, 1)}, {}},
        {"the clock set back over a rung moment does not ring it again",
         {7, 29, 58},
         {at(7, 30, 0), at(7, 29, 50), at(7, 29, 59), at(7, 30, 0), at(7, 30, 1)},
         {"ring 07:30 at 073000"}},
        {"five minutes added after a ring are a new moment",
         {7, 29, 58},
         {at(7, 30, 0), {Step::Alarm, 7, 35}, at(7, 34, 59), at(7, 35, 0)},
         {"ring 07:30 at 073000", "ring 07:35 at 073500"}},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view = RecordingView{};
        start(c.start[0], c.start[1], c.start[2]);
        tickAt(c.start[0], c.start[1], c.start[2] + 1); // aligned to the change of second
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::Tick:
                EXPECT_EQ(tickAt(step.h, step.m, step.s), std::nullopt);
                break;
            case Step::Sleep:
            case Step::Wake:
                schedule->sleepAnnounced(step.kind == Step::Sleep);
                break;
            case Step::WaitOver:
                endWait();
                break;
            case Step::Alarm:
                view.alarm = {step.h, step.m};
                break;
            }
        }
        EXPECT_EQ(view.events, c.told);
        EXPECT_TRUE(view.waits.empty());
        EXPECT_EQ(schedule->ringCount(), static_cast<int>(std::count_if(
                                             c.told.begin(), c.told.end(),
                                             [](const std::string& e) { return e[0] == 'r'; })));
    }
}

// The ring keeps the alarm's own time when the tick that found it came late; the countdown at the
// moment itself reads a full day. The trace lines are what the end-to-end tests look for.
TEST_F(AlarmScheduleTest, RingTimeCountdownAndTrace) {
    start(7, 29, 58);
    EXPECT_EQ(schedule->ringTime(), "07:29") << "before a ring: the time shown";
    EXPECT_EQ(view.countdown, (Countdown{0, 0, 2}));
    tickAt(7, 30, 0);
    EXPECT_EQ(view.countdown, (Countdown{23, 60, 0}));
    EXPECT_EQ(view.hinted, (Countdown{23, 60, 0}));
    tickAt(7, 31, 30);
    EXPECT_EQ(schedule->ringTime(), "07:30");
    EXPECT_EQ(view.countdown, (Countdown{23, 58, 30}));

    view.alarm = {8, 5};
    tickAt(8, 20, 0);
    endWait();
    EXPECT_EQ(view.traces, (std::vector<std::string>{"rings for 07:30 at 073000",
                                                     "missed 8:05, found at 082000"}));
}

// A field that holds no number fails every refresh after the face: told once until mended, and
// the moments it passed count as tested, so a time mended after its moment does not ring.
TEST_F(AlarmScheduleTest, AFieldWithoutANumberIsToldOnceAndItsMomentsCount) {
    struct Case {
        const char* what;
        std::array<int, 3> mended; // when the field gets its number back
        int rings;
    };
    const auto cases = std::to_array<Case>({
        {"mended after the moment", {7, 30, 6}, 0},
        {"mended before the moment", {7, 29, 58}, 1},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view = RecordingView{};
        start(7, 29, 50);
        view.fieldError = "'3x' is not a valid integer value";
        std::vector<std::string> told;
        for (int s = 51; s < 60 + 10; ++s) {
            const int m = 29 + s / 60;
            if (std::array<int, 3>{7, m, s % 60} == c.mended) {
                view.fieldError.reset();
            }
            if (auto error = tickAt(7, m, s % 60)) {
                told.push_back(*error);
            }
            EXPECT_EQ(view.face, clockTexts(7, m, s % 60).clockDigits) << "the face runs on";
            EXPECT_TRUE(schedule->aligned() || view.fieldError);
        }
        EXPECT_EQ(told, std::vector<std::string>{"'3x' is not a valid integer value"});
        EXPECT_EQ(schedule->ringCount(), c.rings);
    }

    // Mended and broken again: told again; the countdown shown stays the last one that worked.
    view.fieldError = "'ab' is not a valid integer value";
    const Countdown shown = view.countdown;
    const int refreshes = view.refreshes;
    EXPECT_EQ(tickAt(7, 40, 0), view.fieldError);
    EXPECT_EQ(tickAt(7, 40, 1), std::nullopt);
    EXPECT_EQ(view.countdown, shown);
    EXPECT_EQ(view.refreshes, refreshes);
}

// The start's first refresh, then the aligning: a firing in the starting second refreshes
// nothing, the next second does, and a second is never refreshed twice.
TEST_F(AlarmScheduleTest, TicksAlignToTheChangeOfSecond) {
    start(7, 0, 5, 250);
    EXPECT_EQ(view.refreshes, 1);
    EXPECT_EQ(schedule->msToNextTick(), 751);
    clock.setLocal({2026, 12, 15, 7, 0, 5, 990, 0});
    EXPECT_EQ(schedule->tick(), std::nullopt);
    EXPECT_EQ(view.refreshes, 1);
    EXPECT_EQ(schedule->msToNextTick(), 11);
    EXPECT_FALSE(schedule->aligned());
    clock.setLocal({2026, 12, 15, 7, 0, 6, 2, 0});
    EXPECT_EQ(schedule->tick(), std::nullopt);
    EXPECT_EQ(view.face, "070006");
    EXPECT_TRUE(schedule->aligned());
    clock.setLocal({2026, 12, 15, 7, 0, 6, 998, 0});
    EXPECT_EQ(schedule->tick(), std::nullopt);
    EXPECT_EQ(view.refreshes, 2);
    EXPECT_EQ(schedule->msToNextTick(), 3);
}

// The clock is read once a tick, due or not, and the refresh shows that reading; aiming the
// next tick reads it once more.
TEST(AlarmScheduleReadings, OneReadingATickAndOneForTheAim) {
    class CountingClock final : public Clock {
    public:
        [[nodiscard]] LocalDateTime now() const override {
            ++reads;
            return inner.now();
        }
        [[nodiscard]] const ZoneRules& zone() const override { return inner.zone(); }
        ManualClock inner;
        mutable int reads = 0;
    };
    CountingClock clock;
    RecordingView view;
    AlarmSchedule schedule(clock, view);
    view.schedule = &schedule;
    schedule.start();
    EXPECT_EQ(clock.reads, 1);
    struct Step {
        int advanceMs;
        bool refreshes;
    };
    const auto steps =
        std::to_array<Step>({{500, false}, {501, true}, {1000, true}, {998, false}, {3, true}});
    int refreshes = view.refreshes;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.advanceMs);
        clock.inner.advanceMs(step.advanceMs);
        clock.reads = 0;
        EXPECT_EQ(schedule.tick(), std::nullopt);
        EXPECT_EQ(clock.reads, 1);
        EXPECT_EQ(view.refreshes - refreshes, step.refreshes ? 1 : 0);
        refreshes = view.refreshes;
        EXPECT_EQ(view.face, clockTexts(clock.inner.now().hour, clock.inner.now().minute,
                                        clock.inner.now().second)
                                 .clockDigits);
        clock.reads = 0;
        (void)schedule.msToNextTick();
        EXPECT_EQ(clock.reads, 1);
    }
}

// Summer time on the real timeline: a time the spring change skips rings at the end of the
// skip, a time the autumn change shows twice rings at its first showing; each once, nothing
// told as missed.
TEST_F(AlarmScheduleTest, SummerTimeGapAndOverlapRingOnce) {
    struct Case {
        const char* what;
        std::int64_t change;
        int before, after;
        std::int64_t start, again;
        std::vector<std::string> told;
    };
    const auto cases = std::to_array<Case>({
        {"spring: 02:30 does not exist",
         utc(2027, 3, 28, 1, 0),
         3600,
         7200,
         utc(2027, 3, 28, 0, 59, 50),
         utc(2027, 3, 28, 1, 29, 50),
         {"ring 02:30 at 030000"}},
        {"autumn: 02:30 shows twice",
         utc(2027, 10, 31, 1, 0),
         7200,
         3600,
         utc(2027, 10, 31, 0, 29, 50),
         utc(2027, 10, 31, 1, 29, 50),
         {"ring 02:30 at 023000"}},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view = RecordingView{};
        view.alarm = {2, 30};
        clock.setZone(std::make_shared<OneChangeZone>(c.change, c.before, c.after));
        startAt(c.start);
        ticks(20);
        clock.setInstant(c.again);
        ticks(20);
        EXPECT_EQ(view.events, c.told);
    }
}

// A new zone: the refresh at once shows the new local time, the alarm follows the new zone's
// time of day (one already gone there is neither rung nor told), and so does the wake.
TEST_F(AlarmScheduleTest, ANewZoneIsFollowedAtOnce) {
    clock.setZone(std::make_shared<FixedZone>(3600)); // Prague in winter
    view.alarm = {17, 5};
    startAt(utc(2026, 12, 15, 7, 59, 50)); // 08:59:50
    ticks(5);
    ASSERT_FALSE(view.wakeFor.empty());
    EXPECT_EQ(view.wakeFor.back(), utc(2026, 12, 15, 16, 5));

    clock.setZone(std::make_shared<FixedZone>(9 * 3600)); // Tokyo
    EXPECT_EQ(schedule->refreshNow(), std::nullopt);
    EXPECT_EQ(view.face.substr(0, 4), "1659");
    EXPECT_EQ(view.wakeFor.back(), utc(2026, 12, 15, 8, 5));

    clock.setInstant(utc(2026, 12, 15, 8, 4, 55)); // 17:04:55 in Tokyo
    ticks(10);
    EXPECT_EQ(view.events, std::vector<std::string>{"ring 17:05 at 170500"});
    EXPECT_EQ(view.wakeFor.back(), utc(2026, 12, 16, 8, 5)) << "the day's roll-over after a ring";
}

// The wake is asked again at each refresh that tests the alarm, not at the start's first one
// (which tests nothing), and not by a refresh that failed on a field.
TEST_F(AlarmScheduleTest, TheWakeFollowsEachRefreshThatTestsTheAlarm) {
    start(7, 0, 0);
    EXPECT_TRUE(view.wakeFor.empty());
    tickAt(7, 0, 1);
    view.alarm = {6, 0};
    tickAt(7, 0, 2);
    view.fieldError = "'x' is not a valid integer value";
    tickAt(7, 0, 3);
    EXPECT_EQ(view.wakeFor,
              (std::vector<std::int64_t>{utc(2026, 12, 15, 7, 30), utc(2026, 12, 16, 6, 0)}));
}

} // namespace
} // namespace tikos
