#include "ui/focus_style.h"

#include "core/accessibility.h"

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace tikos {

namespace {

// Calls draw with the option as given, or, for a focused control, with a copy that says the focus
// came by the keyboard. The copy is made as the option's own kind, so nothing of it is lost;
// options of other kinds are drawn as given.
template <class... Kinds, class Draw> void withFocusMarked(const QStyleOption* option, Draw draw) {
    if (option == nullptr || !(option->state & QStyle::State_HasFocus) ||
        (option->state & QStyle::State_KeyboardFocusChange)) {
        draw(option);
        return;
    }
    const bool drawn = ([&] {
        if (option->type != Kinds::Type) {
            return false;
        }
        Kinds marked(*static_cast<const Kinds*>(option));
        marked.state |= QStyle::State_KeyboardFocusChange;
        draw(&marked);
        return true;
    }() || ...);
    if (!drawn) {
        draw(option);
    }
}

template <class Draw> void withFocusMarkedSimple(const QStyleOption* option, Draw draw) {
    withFocusMarked<QStyleOptionButton, QStyleOptionFocusRect, QStyleOptionFrame,
                    QStyleOptionMenuItem, QStyleOptionTab, QStyleOptionViewItem, QStyleOption>(
        option, draw);
}

Rgb rgb(const QColor& c) {
    return {c.red(), c.green(), c.blue()};
}

// The focus mark: a plain line around the control in a colour that stands out from the window
// and from a button face (the toolkit's own frame is a faint, half-transparent tint).
void drawFocusMark(const QStyleOption* option, QPainter* painter) {
    const QPalette& pal = option->palette;
    QColor around = pal.color(QPalette::Window);
    if (const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
        focus != nullptr && focus->backgroundColor.isValid()) {
        around = focus->backgroundColor;
    }
    const Rgb mark = focusMarkColour(rgb(pal.color(QPalette::Highlight)), rgb(around),
                                     rgb(pal.color(QPalette::Button)));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QColor(mark.red, mark.green, mark.blue));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace

FocusStyle::FocusStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

void FocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    if (element == PE_FrameFocusRect && option != nullptr) {
        drawFocusMark(option, painter);
        return;
    }
    withFocusMarkedSimple(option, [&](const QStyleOption* o) {
        QProxyStyle::drawPrimitive(element, o, painter, widget);
    });
}

[[gnu::hot]] void FocusStyle::drawControl(ControlElement element, const QStyleOption* option,
                                          QPainter* painter, const QWidget* widget) const {
    // The menu bar holds the keyboard focus after Alt alone, with one entry chosen and no menu
    // open: that entry is drawn as an opened one is, highlighted.
    if (element == CE_MenuBarItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (item != nullptr && item->state.testFlag(State_Selected) &&
            !item->state.testFlag(State_Sunken) &&
            qobject_cast<const QMenuBar*>(widget) != nullptr && widget->hasFocus()) {
            QStyleOptionMenuItem chosen(*item);
            chosen.state |= State_Sunken;
            QProxyStyle::drawControl(element, &chosen, painter, widget);
            return;
        }
    }
    withFocusMarkedSimple(option, [&](const QStyleOption* o) {
        QProxyStyle::drawControl(element, o, painter, widget);
    });
}

void FocusStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
    withFocusMarked<QStyleOptionComboBox, QStyleOptionSpinBox, QStyleOptionSlider,
                    QStyleOptionToolButton, QStyleOptionGroupBox>(
        option, [&](const QStyleOption* o) {
            QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex*>(o),
                                            painter, widget);
        });
}

} // namespace tikos
