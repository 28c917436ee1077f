/*
 * Measures a character set when constructed, into an advance table and one worst pair excess;
 * width() then works by lookups and additions alone, without the font.
 */
#include "ui/text_extent.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace tikos {

TextExtent::TextExtent(const QFont& font, QPaintDevice* device, const QString& characters) {
    const QFontMetricsF metrics(font, device);
    for (const QChar c : characters) {
        // A character from U+0080 up gets no slot, so a text holding it has no width.
        if (c.unicode() < advances_.size()) {
            advances_.at(c.unicode()) = metrics.horizontalAdvance(c);
        }
    }
    // The slack starts at 0, so pairs that kerning narrows don't lower it.
    for (const QChar a : characters) {
        for (const QChar b : characters) {
            const qreal pair = metrics.horizontalAdvance(QString(a) + b);
            pairSlack_ = std::max(pairSlack_, pair - metrics.horizontalAdvance(a) -
                                                  metrics.horizontalAdvance(b));
        }
    }
}

[[gnu::hot]] std::optional<int> TextExtent::width(const QString& text) const {
    qreal sum = 0;
    for (const QChar c : text) {
        const qreal advance = c.unicode() < advances_.size() ? advances_.at(c.unicode()) : 0;
        if (advance <= 0) {
            return std::nullopt;
        }
        sum += advance;
    }
    if (text.size() > 1) {
        // Three advances of 7.2 with slack 0.5: 21.6 + 2 * 0.5 = 22.6, returned as 23.
        sum += pairSlack_ * static_cast<qreal>(text.size() - 1);
    }
    return static_cast<int>(std::ceil(sum));
}

} // namespace tikos
