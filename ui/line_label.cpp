/*
 * Measures and paints the text line by line at the set pitch, breaking only at newlines and
 * splitting alike in sizeHint and paintEvent so that the size asked for matches the lines drawn,
 * while a pitch of 0 or less leaves both to QLabel.
 */
#include "ui/line_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace tikos {

void LineLabel::setLinePitch(int pixels) {
    linePitch_ = pixels;
    updateGeometry();
    update();
}

QSize LineLabel::sizeHint() const {
    if (linePitch_ <= 0) {
        return QLabel::sizeHint();
    }
    const QFontMetricsF fm(font());
    const QStringList lines = text().split(QLatin1Char('\n'));
    qreal width = 0;
    for (const QString& line : lines) {
        width = std::max(width, fm.horizontalAdvance(line));
    }
    // The last line needs the face's full height even where that exceeds the pitch: 3 lines at
    // pitch 14 with a height of 17 need 28 + 17 = 45, not 42.
    const qreal height =
        std::max(static_cast<qreal>(linePitch_ * lines.size()),
                 static_cast<qreal>(linePitch_ * (lines.size() - 1)) + fm.height());
    const QMargins m = contentsMargins();
    return {static_cast<int>(std::ceil(width)) + m.left() + m.right(),
            static_cast<int>(std::ceil(height)) + m.top() + m.bottom()};
}

QSize LineLabel::minimumSizeHint() const {
    return linePitch_ <= 0 ? QLabel::minimumSizeHint() : sizeHint();
}

void LineLabel::paintEvent(QPaintEvent* event) {
    if (linePitch_ <= 0) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setFont(font());
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect room = contentsRect();
    const qreal ascent = QFontMetricsF(font()).ascent();
    const QStringList lines = text().split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // drawText places the baseline at this point, so the ascent is added to the line's top.
        p.drawText(QPointF(room.left(), room.top() + static_cast<qreal>(linePitch_ * i) + ascent),
                   lines.at(i));
    }
}

} // namespace tikos
