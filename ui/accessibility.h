#pragma once

#include <QAccessible>

class QWidget;

namespace tikos {

// What a screen reader is told of the program's windows beyond what the toolkit tells by itself:
// the role a window plays (dialog, alert), and widgets that are read as one text whose parts are
// only pictures.

// Installs the program's accessible interfaces; once, before the first window is made.
void installAccessibility();

// The widget is exposed with this role instead of its class's (a window made as a plain widget
// is otherwise a "filler"). With `leaf`, its children are hidden from assistive technology: the
// widget is read as one whole, by its accessible name.
void setAccessibleRole(QWidget* widget, QAccessible::Role role, bool leaf = false);

// Tells assistive technology that an alert window has just appeared.
void announceAlert(QWidget* window);

// Tells assistive technology of the balloon the tray has just drawn itself: the toolkit tells
// nothing of it, as of any tooltip.
void announceOwnBalloon();

} // namespace tikos
