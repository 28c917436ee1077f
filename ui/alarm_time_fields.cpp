#include "ui/alarm_time_fields.h"

#include "core/conversions.h"
#include "ui/message_boxes.h"
#include "ui/updown.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace tikos {

// The character a key press types, as the alarm fields see it; 0 for keys that type nothing
// (Delete, the arrows, Home, End).
char32_t typedCharacter(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kCharEnter;
    case Qt::Key_Escape:
        return kCharEsc;
    case Qt::Key_Backspace:
        return kCharBackspace;
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0;
    default:
        break;
    }
    if (e->modifiers().testFlag(Qt::ControlModifier) && e->key() >= Qt::Key_A &&
        e->key() <= Qt::Key_Z) {
        return static_cast<char32_t>(e->key() - Qt::Key_A + 1);
    }
    const QString text = e->text();
    return text.isEmpty() ? 0 : text.toUcs4().value(0);
}

AlarmTimeFields::AlarmTimeFields(QLineEdit* hour, UpDown* hourSpin, QLineEdit* minute,
                                 UpDown* minuteSpin, QObject* parent)
    : QObject(parent), hour_(hour), minute_(minute) {
    hourSpin->setAssociate(hour_);
    minuteSpin->setAssociate(minute_);
    connect(hourSpin, &UpDown::stepped, this, [this](int d) { guarded([&] { spin(hour_, d); }); });
    connect(minuteSpin, &UpDown::stepped, this,
            [this](int d) { guarded([&] { spin(minute_, d); }); });
    for (QLineEdit* field : {hour_, minute_}) {
        renew(field);
        // The clamp's own change of the text comes back here first; the text it leaves is the
        // one kept.
        connect(field, &QLineEdit::textChanged, this, [this, field] {
            guarded([&] { clamp(field); });
            renew(field);
        });
        field->installEventFilter(this);
    }
}

void AlarmTimeFields::renew(const QLineEdit* field) {
    FieldValue& value = valueOf(field);
    value.text = field->text().toStdString();
    value.number = tryStrToInt(value.text);
}

AlarmTimeFields::FieldValue& AlarmTimeFields::valueOf(const QLineEdit* field) {
    return field == hour_ ? hourValue_ : minuteValue_;
}

// A word throws as the reading of its text does.
[[gnu::hot]] int AlarmTimeFields::numberOf(const FieldValue& value) {
    return value.number ? *value.number : strToInt(value.text);
}

[[gnu::hot]] AlarmTime AlarmTimeFields::time() const {
    const int minute = numberOf(minuteValue_);
    return {numberOf(hourValue_), minute};
}

std::optional<AlarmTime> AlarmTimeFields::timeIfNumbers() const {
    if (!hourValue_.number || !minuteValue_.number) {
        return std::nullopt;
    }
    return AlarmTime{*hourValue_.number, *minuteValue_.number};
}

void AlarmTimeFields::setHour(int hour) {
    write(hour_, hour);
}

void AlarmTimeFields::setMinute(int minute) {
    write(minute_, minute);
}

int AlarmTimeFields::number(const QLineEdit* field) {
    return numberOf(valueOf(field));
}

void AlarmTimeFields::write(QLineEdit* field, int value) {
    field->setText(QString::fromStdString(intToStr(value)));
}

int AlarmTimeFields::maximumOf(const QLineEdit* field) const {
    return field == hour_ ? kMaxHour : kMaxMinute;
}

void AlarmTimeFields::clamp(QLineEdit* field) {
    if (auto replacement = alarmFieldClamp(field->text().toStdString(), maximumOf(field))) {
        field->setText(QString::fromStdString(*replacement));
    }
}

void AlarmTimeFields::spin(QLineEdit* field, int delta) {
    write(field, spinStep(number(field), delta, maximumOf(field)));
}

void AlarmTimeFields::applyShift(const MinuteShift& shift) {
    write(minute_, shift.minute);
    if (shift.hourCarry != 0) {
        write(hour_, carryHour(number(hour_), shift.hourCarry));
    }
}

void AlarmTimeFields::addFiveMinutes() {
    applyShift(tikos::addFiveMinutes(number(minute_)));
}

void AlarmTimeFields::removeFiveMinutes() {
    applyShift(tikos::removeFiveMinutes(number(minute_)));
}

// A character typed into a field: the window sees it first (Esc closes it), then the field's
// rule decides; a move of the focus is made here.
KeyAction AlarmTimeFields::character(QLineEdit* field, char32_t ch) {
    if (ch == kCharEsc) {
        emit escapePressed();
    }
    const KeyAction action = alarmFieldKeyAction(ch);
    if (action == KeyAction::MoveFocus) {
        (field == hour_ ? minute_ : hour_)->setFocus(Qt::TabFocusReason);
    }
    return action;
}

bool AlarmTimeFields::key(QLineEdit* field, QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        guarded([&] { spin(field, event->key() == Qt::Key_Up ? +1 : -1); });
        return true;
    }
    const char32_t ch = typedCharacter(event);
    if (ch == 0) {
        return false;
    }
    return character(field, ch) != KeyAction::Pass;
}

// Text that an input method or a dead key composes arrives as one committed string, not as key
// presses: each of its characters meets the same filter as a typed one.
bool AlarmTimeFields::composedText(QLineEdit* field, QInputMethodEvent* event) {
    if (event->commitString().isEmpty()) {
        return false;
    }
    QString passed;
    bool dropped = false;
    for (const char32_t ch : event->commitString().toUcs4()) {
        // What passes is text, but never a deletion.
        if (character(field, ch) == KeyAction::Pass && ch != kCharBackspace) {
            passed += QString::fromUcs4(&ch, 1);
        } else {
            dropped = true;
        }
    }
    if (!dropped) {
        return false;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(passed, event->replacementStart(), event->replacementLength());
    QCoreApplication::sendEvent(field, &filtered);
    return true;
}

// A field entered other than by a click has its text selected: by Tab or Enter, by the window's
// activation (its first showing too) or on the way back from the menu bar. The first digit typed
// then replaces the alarm's number instead of being added to it. A click puts the cursor where
// it falls; the end of a context menu leaves the field as it was.
void AlarmTimeFields::selectOnEntry(QLineEdit* field, Qt::FocusReason reason) {
    if (reason == Qt::ActiveWindowFocusReason && raisedByAlarm_) {
        raisedByAlarm_ = false;
        return;
    }
    if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason) {
        field->selectAll();
    }
}

bool AlarmTimeFields::eventFilter(QObject* watched, QEvent* event) {
    // A field's own destruction still sends it events, when it is a field no more.
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field == nullptr || (field != hour_ && field != minute_)) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::FocusIn:
        selectOnEntry(field, static_cast<QFocusEvent*>(event)->reason());
        break;
    case QEvent::KeyPress:
        return key(field, static_cast<QKeyEvent*>(event));
    case QEvent::InputMethod:
        return composedText(field, static_cast<QInputMethodEvent*>(event));
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tikos
