#pragma once

#include <QFont>
#include <QString>

class QObject;
class QWidget;

namespace tikos {

// What the program's small windows share.

// A font by family and pixel height.
[[nodiscard]] QFont pixelFont(const QString& family, int pixels, bool bold = false);

// A fixed-size, white, application-modal dialog with a caption and a close box; a dialog named by
// its caption to assistive technology, where Enter presses the focused button. Made after the
// window's controls.
void setUpWhiteDialog(QWidget* dialog, int width, int height);

// Shows a window centred over another one and brings it to the front.
void showCentredOver(QWidget* window, const QWidget* over);

// Key preview: a key that a control does not take travels on to the window, so a window that
// watches its controls handles a key only where it arrives first: at a control, or at the window
// itself when none of its controls has the focus.
[[nodiscard]] bool keyArrivesFirstAt(const QObject* watched, const QWidget* window);

} // namespace tikos
