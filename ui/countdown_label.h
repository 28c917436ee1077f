#pragma once

#include <QLabel>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tikos {

// A label for a one-line text of a few known characters that changes every second ("0h 42m 33s)."):
// it paints the same pixels as a plain label, but from glyphs and pair spacings laid out once per
// font and pixel ratio instead of a layout of each new text. A text with another character, or a
// label set up in a way this drawing does not follow (another alignment, disabled, right to left,
// rich text, margins), is painted by the label itself.
class CountdownLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The characters drawn from the prepared glyphs.
    static constexpr std::string_view kCharacters = "0123456789hms ().";

    // Shows a new text without painting it. Returns the part of the label whose pixels change:
    // where the glyphs that differ or move lie, old and new, with what a glyph's ink may reach
    // past its box.
    QRect showText(const QString& text);

    // Whether the last paint drew the prepared glyphs rather than laying the text out.
    [[nodiscard]] bool paintedFromGlyphs() const { return paintedFromGlyphs_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The glyphs of kCharacters as a line of this label's font lays them out.
    struct Glyphs {
        QRawFont font;
        std::array<quint32, kCharacters.size()> index{};
        // How far the second of two characters stands from the first, kerning included.
        std::array<std::array<qreal, kCharacters.size()>, kCharacters.size()> step{};
        // How far each character's ink reaches left and right of its origin.
        std::array<std::pair<qreal, qreal>, kCharacters.size()> ink{};
        qreal baseline = 0;   // from the line's top
        qreal lineHeight = 0; // the line's ascent and descent, which centre it in the label
        qreal devicePixelRatio = 0;
        int logicalDpi = 0;
    };

    [[nodiscard]] bool drawsItself() const;
    [[nodiscard]] const Glyphs* glyphs();
    // A text's glyphs where the label draws them, with the reach of their ink.
    struct Placed {
        QList<quint32> indexes;
        QList<QPointF> positions;
        QList<qreal> inkLeft;
        QList<qreal> inkRight;
    };
    // What a glyph's drawn pixels may reach past its outline's box: smoothing and hinting.
    static constexpr int kInkSlack = 2;

    [[nodiscard]] static std::optional<Placed> place(const Glyphs& glyphs, const QString& text);
    [[nodiscard]] QRect changedByMeasure(const QString& before, const QString& after) const;

    std::optional<Glyphs> glyphs_;
    bool paintedFromGlyphs_ = false;
    bool unusable_ = false; // the font lays the characters out in a way the pairs do not show
};

} // namespace tikos
