#pragma once

#include <QFont>
#include <QString>
#include <array>
#include <optional>

class QPaintDevice;

namespace tikos {

// How wide a one-line text of a known set of characters is drawn, from the characters' advances
// measured once instead of a layout of each text: a text that changes every second is measured
// for a few additions. The width is never less than the drawn text's: a pair of the characters
// that the font sets wider than their two advances widens every pair by that much.
class TextExtent {
public:
    TextExtent(const QFont& font, QPaintDevice* device, const QString& characters);

    // The width in pixels, or none when the text has a character outside the set.
    [[nodiscard]] std::optional<int> width(const QString& text) const;

private:
    std::array<qreal, 128> advances_{}; // 0: not in the set
    qreal pairSlack_ = 0;
};

} // namespace tikos
