#pragma once

#include <QAccessible>

class QWidget;

namespace tikos {

// What a screen reader is told of the program's windows beyond what the toolkit tells by itself:
// the role a window plays (dialog, notification), and widgets that are read as one text whose
// parts are only pictures.
//
// The alarm's windows never take the focus, so a reader meets them only if it announces them on
// its own: readers on AT-SPI (Orca) do that for an object of the notification role that becomes
// showing, and read it by its name. An alert is read only once it is focused.

// Installs the program's accessible interfaces; once, before the first window is made.
void installAccessibility();

// The widget is exposed with this role instead of its class's (a window made as a plain widget
// is otherwise a "filler"). With `leaf`, its children are hidden from assistive technology: the
// widget is read as one whole, by its accessible name.
void setAccessibleRole(QWidget* widget, QAccessible::Role role, bool leaf = false);

// Tells assistive technology that a notification window has just appeared, for readers that act
// on the alert event. (The AT-SPI bridge forwards nothing for it: there the window's showing,
// which the toolkit reports at its show, is what is announced; the window's name must be set by
// then.)
void announceAlert(QWidget* window);

// Tells assistive technology of the balloon the tray has just drawn itself, a notification read
// by its title and text: the toolkit reports neither its showing nor anything else of it, as of
// any tooltip.
void announceOwnBalloon();

} // namespace tikos
