#pragma once

#include "core/alarm_fields.h"
#include "core/alarm_schedule.h"

#include <QObject>
#include <optional>
#include <string>

class QInputMethodEvent;
class QKeyEvent;
class QLineEdit;

namespace tikos {

class UpDown;

// The character a key press types, as the alarm fields and the window see it; 0 for keys that
// type nothing (Delete, the arrows, Home, End).
[[nodiscard]] char32_t typedCharacter(const QKeyEvent* event);

// The alarm's two fields, the hour and the minute, with their spin buttons: what a key, a
// composed text, a spin or a five-minute command makes of them. A field holds a number in its
// range, or a pasted word; reading a word throws ("'ab' is not a valid integer value").
class AlarmTimeFields : public QObject {
    Q_OBJECT
public:
    AlarmTimeFields(QLineEdit* hour, UpDown* hourSpin, QLineEdit* minute, UpDown* minuteSpin,
                    QObject* parent);

    // The alarm time the fields hold. The minute is read first: of two words, its is told.
    [[nodiscard]] AlarmTime time() const;
    // The same, or none while a field holds a word.
    [[nodiscard]] std::optional<AlarmTime> timeIfNumbers() const;
    [[nodiscard]] const std::string& hourText() const { return hourValue_.text; }
    [[nodiscard]] const std::string& minuteText() const { return minuteValue_.text; }
    void setHour(int hour);
    void setMinute(int minute);
    // The five-minute commands, carrying into the hour; they stop at a word, minute first.
    void addFiveMinutes();
    void removeFiveMinutes();
    // The window was raised by an alarm without the keyboard: the activation the window manager
    // gives it then selects nothing, so a digit meant for another program would not replace the
    // alarm's hour. Cleared by that activation or when the window takes the focus again.
    void setRaisedByAlarm(bool raised) { raisedByAlarm_ = raised; }

signals:
    // Esc in a field: the window sees every key first, and Esc closes it.
    void escapePressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A field's text and its number, renewed at each change of the text: every tick reads them.
    struct FieldValue {
        std::string text;
        std::optional<int> number; // none: the text is a word
    };

    void renew(const QLineEdit* field);
    [[nodiscard]] FieldValue& valueOf(const QLineEdit* field);
    [[nodiscard]] static int numberOf(const FieldValue& value);
    [[nodiscard]] int number(const QLineEdit* field);
    static void write(QLineEdit* field, int value);
    void applyShift(const MinuteShift& shift);
    void spin(QLineEdit* field, int delta);
    void clamp(QLineEdit* field);
    [[nodiscard]] int maximumOf(const QLineEdit* field) const;
    void selectOnEntry(QLineEdit* field, Qt::FocusReason reason);
    KeyAction character(QLineEdit* field, char32_t ch);
    bool key(QLineEdit* field, QKeyEvent* event);
    bool composedText(QLineEdit* field, QInputMethodEvent* event);

    QLineEdit* hour_;
    QLineEdit* minute_;
    FieldValue hourValue_;
    FieldValue minuteValue_;
    bool raisedByAlarm_ = false;
};

} // namespace tikos
