#include "ui/countdown_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tikos {
namespace {

constexpr std::size_t kNotDrawn = std::numeric_limits<std::size_t>::max();

// Where each character stands in CountdownLabel::kCharacters.
constexpr std::array<std::size_t, 128> characterPlaces() {
    std::array<std::size_t, 128> places{};
    places.fill(kNotDrawn);
    for (std::size_t i = 0; i < CountdownLabel::kCharacters.size(); ++i) {
        places.at(static_cast<unsigned char>(CountdownLabel::kCharacters[i])) = i;
    }
    return places;
}
constexpr std::array<std::size_t, 128> kPlaceOf = characterPlaces();

[[gnu::hot]] std::size_t placeOf(QChar c) {
    return c.unicode() < kPlaceOf.size() ? kPlaceOf.at(c.unicode()) : kNotDrawn;
}

// One line as a plain label lays it out: the glyphs' indexes and positions from the line's top
// left, with the line's ascent and height.
struct LaidOutLine {
    QList<quint32> indexes;
    QList<QPointF> positions;
    QRawFont font;
    qreal ascent = 0;
    qreal height = 0;
};

std::optional<LaidOutLine> layOut(const QString& text, const QFont& font, QPaintDevice* device) {
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    LaidOutLine laid;
    laid.ascent = line.ascent();
    laid.height = line.ascent() + line.descent(); // what centres it, without rounding up
    for (const QGlyphRun& run : layout.glyphRuns()) {
        if (laid.indexes.isEmpty()) {
            laid.font = run.rawFont();
        } else if (run.rawFont() != laid.font) {
            return std::nullopt; // a fallback font for some character
        }
        laid.indexes += run.glyphIndexes();
        laid.positions += run.positions();
    }
    if (laid.indexes.size() != text.size() || laid.positions.size() != text.size()) {
        return std::nullopt; // ligatures, or characters left out
    }
    return laid;
}

} // namespace

void CountdownLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        glyphs_.reset();
        unusable_ = false;
    }
    QLabel::changeEvent(event);
}

// The conditions under which a plain label draws its text as one line from the contents' left
// edge, centred in height, in the palette's text colour.
[[gnu::hot]] bool CountdownLabel::drawsItself() const {
    constexpr Qt::TextInteractionFlags kTextControl =
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    return !unusable_ && isEnabled() && alignment() == (Qt::AlignLeft | Qt::AlignVCenter) &&
           layoutDirection() == Qt::LeftToRight && textFormat() != Qt::RichText &&
           textFormat() != Qt::MarkdownText && !wordWrap() && margin() == 0 && indent() <= 0 &&
           frameWidth() == 0 && contentsRect() == rect() &&
           (textInteractionFlags() & kTextControl) == 0 && !testAttribute(Qt::WA_StyleSheet);
}

// Laid out once for the font, the screen's ratio and its resolution: every ordered pair of the
// characters stands in one line, so the line gives each character's glyph and each pair's step.
// A sample text drawn from the pairs must match its own layout, or the label paints itself.
[[gnu::hot]] const CountdownLabel::Glyphs* CountdownLabel::glyphs() {
    const qreal ratio = devicePixelRatioF();
    const int dpi = logicalDpiY();
    if (glyphs_ && glyphs_->devicePixelRatio == ratio && glyphs_->logicalDpi == dpi) {
        return &*glyphs_;
    }
    glyphs_.reset();
    QString pairs;
    for (const char first : kCharacters) {
        for (const char second : kCharacters) {
            pairs += QLatin1Char(first);
            pairs += QLatin1Char(second);
        }
    }
    const std::optional<LaidOutLine> line = layOut(pairs, font(), this);
    if (!line || line->positions.front() != QPointF(0, line->ascent)) {
        unusable_ = true;
        return nullptr;
    }
    Glyphs g;
    g.font = line->font;
    g.baseline = line->ascent;
    g.lineHeight = line->height;
    g.devicePixelRatio = ratio;
    g.logicalDpi = dpi;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const std::size_t at = placeOf(pairs.at(i));
        g.index.at(at) = line->indexes.at(i);
        if (i + 1 < pairs.size()) {
            g.step.at(at).at(placeOf(pairs.at(i + 1))) =
                line->positions.at(i + 1).x() - line->positions.at(i).x();
        }
    }
    for (std::size_t at = 0; at < kCharacters.size(); ++at) {
        const QRectF ink = g.font.boundingRect(g.index.at(at));
        g.ink.at(at) = {ink.left(), ink.right()};
    }
    glyphs_ = g;
    const QString sample = QStringLiteral("10h 59m 38s).");
    const std::optional<LaidOutLine> expected = layOut(sample, font(), this);
    const std::optional<Placed> drawn = place(g, sample);
    if (!expected || !drawn || drawn->indexes != expected->indexes ||
        drawn->positions != expected->positions) {
        glyphs_.reset();
        unusable_ = true;
        return nullptr;
    }
    return &*glyphs_;
}

[[gnu::hot]] std::optional<CountdownLabel::Placed> CountdownLabel::place(const Glyphs& glyphs,
                                                                         const QString& text) {
    Placed placed;
    placed.indexes.resize(text.size());
    placed.positions.resize(text.size());
    placed.inkLeft.resize(text.size());
    placed.inkRight.resize(text.size());
    qreal x = 0;
    std::size_t previous = kNotDrawn;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::size_t at = placeOf(text.at(i));
        if (at == kNotDrawn) {
            return std::nullopt;
        }
        if (previous != kNotDrawn) {
            x += glyphs.step.at(previous).at(at);
        }
        placed.indexes[i] = glyphs.index.at(at);
        placed.positions[i] = QPointF(x, glyphs.baseline);
        placed.inkLeft[i] = x + glyphs.ink.at(at).first - kInkSlack;
        placed.inkRight[i] = x + glyphs.ink.at(at).second + kInkSlack;
        previous = at;
    }
    return placed;
}

[[gnu::hot]] QRect CountdownLabel::showText(const QString& text) {
    const QString old = this->text();
    if (text == old) {
        return {};
    }
    // The caller paints what changed: setText would ask for the whole label.
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setText(text);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    const Glyphs* prepared = drawsItself() ? glyphs() : nullptr;
    const std::optional<Placed> before = prepared != nullptr ? place(*prepared, old) : std::nullopt;
    const std::optional<Placed> after = prepared != nullptr ? place(*prepared, text) : std::nullopt;
    if (!before || !after) {
        return changedByMeasure(old, text);
    }
    // A glyph that stays the same where it stood is left as it is: most seconds change one
    // digit, and digits of one width move nothing. The old glyphs' ink and the new ones' of the
    // others.
    const auto unchanged = [&](qsizetype i) {
        return i < before->indexes.size() && i < after->indexes.size() &&
               before->indexes.at(i) == after->indexes.at(i) &&
               before->positions.at(i) == after->positions.at(i);
    };
    qreal left = std::numeric_limits<qreal>::max();
    qreal right = std::numeric_limits<qreal>::lowest();
    for (const Placed* placed : {&*before, &*after}) {
        for (qsizetype i = 0; i < placed->indexes.size(); ++i) {
            if (!unchanged(i)) {
                left = std::min(left, placed->inkLeft.at(i));
                right = std::max(right, placed->inkRight.at(i));
            }
        }
    }
    if (left > right) {
        return {};
    }
    const int x = static_cast<int>(std::floor(left));
    return QRect(x, 0, static_cast<int>(std::ceil(right)) - x, height()) & rect();
}

// Where a label that lays its text out draws both texts: from the contents' left edge as far as
// the longer one reaches, with what a glyph's ink may reach past its advance; in another
// alignment, the whole label.
[[gnu::hot]] QRect CountdownLabel::changedByMeasure(const QString& before,
                                                    const QString& after) const {
    if ((alignment() & Qt::AlignHorizontal_Mask) != Qt::AlignLeft ||
        layoutDirection() != Qt::LeftToRight) {
        return rect();
    }
    const QFontMetrics metrics = fontMetrics();
    const int reach =
        kInkSlack + std::max({0, -metrics.minLeftBearing(), -metrics.minRightBearing()});
    const int width = std::max(metrics.horizontalAdvance(before), metrics.horizontalAdvance(after));
    const int left = contentsRect().left() + std::max(0, indent()) + margin() - reach;
    return QRect(left, 0, width + 2 * reach, height()) & rect();
}

[[gnu::hot]] void CountdownLabel::paintEvent(QPaintEvent* event) {
    const Glyphs* prepared = drawsItself() && !text().isEmpty() ? glyphs() : nullptr;
    const std::optional<Placed> placed =
        prepared != nullptr ? place(*prepared, text()) : std::nullopt;
    paintedFromGlyphs_ = placed.has_value();
    if (!placed) {
        QLabel::paintEvent(event);
        return;
    }
    // Only the glyphs whose ink reaches into the area to paint: a second changes one or two.
    const QRect area = event->rect();
    QList<quint32> indexes;
    QList<QPointF> positions;
    for (qsizetype i = 0; i < placed->indexes.size(); ++i) {
        if (placed->inkRight.at(i) >= area.left() && placed->inkLeft.at(i) <= area.right() + 1) {
            indexes.append(placed->indexes.at(i));
            positions.append(placed->positions.at(i));
        }
    }
    if (indexes.isEmpty()) {
        return;
    }
    QGlyphRun run;
    run.setRawFont(prepared->font);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    // Placed and coloured as the label places its line. The contents are the whole label, so
    // the cut at their edge that a line too long or too high would get is the paint's own.
    QPainter painter(this);
    painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
    const qreal top = (height() - prepared->lineHeight) / 2;
    painter.drawGlyphRun(QPointF(0, top), run);
}

} // namespace tikos
