#include "ui/color_button.h"

#include "core/accessibility.h"

#include <QColorDialog>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace tikos {

ColorButton::ColorButton(QWidget* parent) : QPushButton(parent) {
    // The chooser opens fully, with the custom colours of this run offered again.
    chooseColor_ = [](const QColor& current, QWidget* owner) -> std::optional<QColor> {
        const QColor c =
            QColorDialog::getColor(current, owner, QString(), QColorDialog::DontUseNativeDialog);
        if (!c.isValid()) {
            return std::nullopt;
        }
        return c;
    };
    connect(this, &QPushButton::clicked, this, &ColorButton::pick);
}

QColor ColorButton::toQColor(std::int32_t bgr) {
    const auto v = static_cast<std::uint32_t>(bgr);
    return {static_cast<int>(v & 0xFFU), static_cast<int>((v >> 8) & 0xFFU),
            static_cast<int>((v >> 16) & 0xFFU)};
}

std::int32_t ColorButton::fromQColor(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

void ColorButton::setSymbolColor(std::int32_t bgr) {
    if (bgr == symbolColor_) {
        return;
    }
    symbolColor_ = bgr;
    updateAccessibleName();
    update();
    emit symbolColorChanged(bgr);
}

// To assistive technology the button is its caption and the colour's name: the swatch says
// nothing to a listener, and the caption's trailing blanks are only room for the swatch.
void ColorButton::updateAccessibleName() {
    const QColor c = toQColor(symbolColor_);
    setAccessibleName(text().trimmed() + QStringLiteral(": ") +
                      QString::fromStdString(colourName(c.red(), c.green(), c.blue())));
}

bool ColorButton::event(QEvent* e) {
    // The caption comes from the window's form after the button is made; it is named before
    // it is first shown.
    if (e->type() == QEvent::Polish) {
        updateAccessibleName();
    }
    return QPushButton::event(e);
}

void ColorButton::pick() {
    if (auto chosen = chooseColor_(toQColor(symbolColor_), this)) {
        setSymbolColor(fromQColor(*chosen));
    }
}

void ColorButton::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    p.drawControl(QStyle::CE_PushButton, option);
    // The swatch: from 19 to 6 pixels before the right edge, over the middle half of the height.
    const QRect swatch(width() - 19, height() / 4, 13, height() / 2);
    p.fillRect(swatch, toQColor(symbolColor_));
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
}

} // namespace tikos
