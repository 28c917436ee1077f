#pragma once

#include <QProxyStyle>

namespace tikos {

// The application's style with the keyboard focus always marked. The toolkit's own styles mark
// a focused button or check box only once the focus has moved by Tab in that window, so a
// window opened with the focus on a button shows no mark where Enter and Space act; and a menu
// bar entered by Alt alone highlights no entry, so the focus seems gone. Here a focused control
// is drawn as after Tab whichever way the focus came to it, and the menu bar highlights the entry
// that the keyboard is on. The mark itself is a plain line with a contrast of at least 3:1 to what
// lies around it.
class FocusStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over a new instance of the style the application has chosen now.
    FocusStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
};

} // namespace tikos
