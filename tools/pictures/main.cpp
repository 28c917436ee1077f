// tikos-pictures: draws the clock-face pictures and the icons of Tikoš into a folder.
//
// Everything is drawn from vector paths (no fonts), so the output is the same on every machine
// with the same Qt, and two runs give the same bytes.
//
// Each picture is drawn for every device pixel ratio of kPictureRatios: "3.png" for 1, then
// "3@1.25x.png", "3@1.5x.png", "3@2x.png", "3@3x.png", so that a scaled desktop shows every
// device pixel drawn rather than a smoothly enlarged picture.
//
// Usage: tikos-pictures <output folder>
//   writes <out>/facePictures/0.png ... 10.png, <out>/icons/..., and <out>/tikos.qrc, which lists
//   everything written.

#include "core/picture_ratios.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Clock-face pictures
// ---------------------------------------------------------------------------------------------

constexpr int kFaceWidth = 54;
constexpr int kFaceHeight = 81;

const QColor kStrokeBlue(71, 72, 216);
const QColor kCentreLine(32, 72, 104);
const QColor kGlow(139, 227, 240);

constexpr qreal kStrokeWidth = 8.0;
constexpr qreal kCentreWidth = 1.6;
constexpr qreal kGlowReach = 5.0;

// The glyph box of the stroke's middle line: the 8 px stroke then covers about rows 4..76 and
// columns 5..49, and the glow reaches the picture's edges.
constexpr qreal L = 9.0;
constexpr qreal R = 45.0;
constexpr qreal T = 8.5;
constexpr qreal B = 72.5;
constexpr qreal CX = (L + R) / 2;

// An elliptic arc given by its centre and radii; angles in degrees, counter-clockwise from
// three o'clock, as QPainterPath counts them. Starts a new figure when the path is empty.
void arc(QPainterPath& p, qreal cx, qreal cy, qreal rx, qreal ry, qreal start, qreal sweep) {
    const QRectF box(cx - rx, cy - ry, 2 * rx, 2 * ry);
    if (p.elementCount() == 0) {
        p.arcMoveTo(box, start);
    }
    p.arcTo(box, start, sweep);
}

QPainterPath digitSix() {
    QPainterPath p;
    p.moveTo(R - 2, 19);
    p.cubicTo(R - 5, 11.5, 34, T, CX + 0.5, T);
    p.cubicTo(15, T, L, 22, L, 42);
    p.lineTo(L, 54.5);
    // The bowl.
    p.addEllipse(QRectF(L, 37, R - L, B - 37));
    return p;
}

QPainterPath digitPath(int d) {
    QPainterPath p;
    switch (d) {
    case 0:
        p.addRoundedRect(QRectF(L, T, R - L, B - T), (R - L) / 2, 22);
        break;
    case 1:
        p.moveTo(13, 22);
        p.cubicTo(20, 19, 27, 14.5, 31, T);
        p.lineTo(31, B);
        break;
    case 2:
        arc(p, CX, 25, 17.5, 16.5, 165, -200);
        // Leaves the bowl along its tangent, then runs down to the bottom-left corner.
        p.cubicTo(36, 44, 20, 56, L, B);
        p.lineTo(R + 1, B);
        break;
    case 3: {
        // The top bowl runs into the middle bar; the bottom bowl starts from it.
        arc(p, CX, 24.5, 16, 16, 155, -245);
        p.lineTo(21, 40.5);
        QPainterPath lower;
        lower.moveTo(21, 40.5);
        lower.lineTo(CX, 40.5);
        arc(lower, CX, 56.5, 18, 16, 90, -250);
        p.addPath(lower);
        break;
    }
    case 4:
        p.moveTo(35, B);
        p.lineTo(35, T);
        p.lineTo(L - 1, 54);
        p.lineTo(R + 2, 54);
        break;
    case 5:
        p.moveTo(R - 1, T);
        p.lineTo(14, T);
        p.lineTo(12, 40);
        p.cubicTo(16, 36.5, 21, 35, 27, 35);
        p.cubicTo(38, 35, R, 43, R, 54);
        p.cubicTo(R, 65, 37, B, 27, B);
        p.cubicTo(18, B, 12, 68, L + 0.5, 61);
        break;
    case 6:
        p = digitSix();
        break;
    case 7:
        p.moveTo(L, T);
        p.lineTo(R, T);
        p.cubicTo(33, 24, 23.5, 46, 21, B);
        break;
    case 8:
        p.addEllipse(QRectF(11.5, T, R - L - 5, 31.5));
        p.addEllipse(QRectF(L, T + 31.5, R - L, B - T - 31.5));
        break;
    case 9:
        // A six turned half round: the glyph box is symmetric in the picture.
        p = QTransform(-1, 0, 0, -1, kFaceWidth, kFaceHeight).map(digitSix());
        break;
    default:
        break;
    }
    return p;
}

QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Draws one glyph given by its stroke's middle line: the glow as bands of growing distance from
// the stroke's edge (outermost first), then the blue stroke, then the dark middle line. The
// measures are those of the plain picture; ratio draws them that much finer.
void drawGlyph(QImage& img, const QPainterPath& middle, Qt::PenCapStyle cap, qreal ratio) {
    QPainterPathStroker stroker;
    stroker.setWidth(kStrokeWidth);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath body = stroker.createStroke(middle).simplified();

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(ratio, ratio);
    constexpr int kBands = 10;
    for (int i = kBands; i >= 1; --i) {
        const qreal dist = kGlowReach * i / kBands;
        // Fades quickly near the stroke and slowly towards white.
        const qreal t = std::pow(dist / (kGlowReach + 0.5), 0.7);
        const QColor c = mix(kGlow, Qt::white, t);
        p.setPen(QPen(c, 2 * dist, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(c);
        p.drawPath(body);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kStrokeBlue);
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kCentreLine, kCentreWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(middle);
}

QImage blankFace(qreal ratio) {
    QImage img(tikos::picturePixels(kFaceWidth, ratio), tikos::picturePixels(kFaceHeight, ratio),
               QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

QImage digitPicture(int d, qreal ratio) {
    QImage img = blankFace(ratio);
    drawGlyph(img, digitPath(d), Qt::RoundCap, ratio);
    return img;
}

// Two square dots, 8 x 9 px, centred on column 10 and rows 23 and 59; with the glow they stay
// within the leftmost 20 columns, which is all a separator box shows.
QImage separatorPicture(qreal ratio) {
    QImage img = blankFace(ratio);
    QPainterPath dots;
    for (const qreal cy : {23.5, 59.5}) {
        dots.moveTo(10, cy - 0.5);
        dots.lineTo(10, cy + 0.5);
    }
    drawGlyph(img, dots, Qt::SquareCap, ratio);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Icon figure: a yellow alarm-clock face with eyes, a smile, two bells and two legs
// ---------------------------------------------------------------------------------------------

// One filled and/or outlined shape in the 256 x 256 design square.
struct Shape {
    QPainterPath path;
    QColor fill;   // invalid: no fill
    QColor stroke; // invalid: no outline
    qreal width = 0;
    Qt::PenCapStyle cap = Qt::RoundCap;
};

const QColor kYellow(255, 214, 10);
const QColor kRim(176, 112, 0);
const QColor kEyeBlue(40, 88, 214);
const QColor kMouthRed(214, 30, 36);
const QColor kBlack(24, 24, 24);

constexpr qreal kFaceX = 128;
constexpr qreal kFaceY = 138;
constexpr qreal kFaceR = 86;

QPainterPath bell(qreal angleDeg) {
    // A dome with its rim towards the face's centre, turned out to one side.
    QPainterPath dome;
    dome.moveTo(-36, 0);
    dome.cubicTo(-36, -28, -20, -40, 0, -40);
    dome.cubicTo(20, -40, 36, -28, 36, 0);
    dome.closeSubpath();
    dome.addEllipse(QRectF(-8, -54, 16, 16)); // the knob
    QTransform t;
    t.translate(kFaceX, kFaceY);
    t.rotate(angleDeg);
    t.translate(0, -kFaceR - 6);
    return t.map(dome);
}

// The tiny variant (16 x 16) puts the eyes and the mouth on whole pixels and makes them bolder,
// since smooth shapes of a pixel or two blur into the yellow.
std::vector<Shape> iconFigure(bool tiny) {
    std::vector<Shape> shapes;
    // Legs, behind the face.
    for (const int side : {-1, 1}) {
        QPainterPath leg;
        leg.moveTo(kFaceX + side * 44, kFaceY + 60);
        leg.lineTo(kFaceX + side * 70, kFaceY + 108);
        shapes.push_back({leg, QColor(), kBlack, tiny ? 24.0 : 20.0, Qt::RoundCap});
    }
    for (const qreal a : {-38.0, 38.0}) {
        shapes.push_back({bell(a), kYellow, kRim, 9, Qt::RoundCap});
    }
    QPainterPath face;
    face.addEllipse(QPointF(kFaceX, kFaceY), kFaceR, kFaceR);
    shapes.push_back({face, kYellow, kRim, tiny ? 14.0 : 11.0, Qt::RoundCap});
    for (const int side : {-1, 1}) {
        QPainterPath eye;
        if (tiny) {
            eye.addRect(QRectF(kFaceX + side * 40 - 8, 96, 16, 32));
            shapes.push_back({eye, kEyeBlue, QColor(), 0, Qt::RoundCap});
            continue;
        }
        eye.addEllipse(QPointF(kFaceX + side * 32, kFaceY - 22), 15, 21);
        shapes.push_back({eye, kEyeBlue, QColor(), 0, Qt::RoundCap});
        QPainterPath shine;
        shine.addEllipse(QPointF(kFaceX + side * 32 + 5, kFaceY - 30), 5, 6);
        shapes.push_back({shine, Qt::white, QColor(), 0, Qt::RoundCap});
    }
    QPainterPath mouth;
    if (tiny) {
        mouth.moveTo(kFaceX - 48, 152);
        mouth.cubicTo(kFaceX - 32, 192, kFaceX + 32, 192, kFaceX + 48, 152);
    } else {
        mouth.moveTo(kFaceX - 46, kFaceY + 20);
        mouth.cubicTo(kFaceX - 30, kFaceY + 62, kFaceX + 30, kFaceY + 62, kFaceX + 46, kFaceY + 20);
    }
    shapes.push_back({mouth, QColor(), kMouthRed, tiny ? 20.0 : 14.0, Qt::RoundCap});
    return shapes;
}

QImage iconPicture(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal scale = size / 256.0;
    p.scale(scale, scale);
    for (const Shape& s : iconFigure(size <= 16)) {
        if (size < 32 && s.fill == Qt::white) {
            continue; // a highlight under a pixel only greys the eye
        }
        if (s.stroke.isValid()) {
            // Keep outlines at least one pixel wide, or they vanish in the small icons.
            const qreal w = std::max(s.width, 1.0 / scale);
            p.setPen(QPen(s.stroke, w, Qt::SolidLine, s.cap, Qt::RoundJoin));
        } else {
            p.setPen(Qt::NoPen);
        }
        p.setBrush(s.fill.isValid() ? QBrush(s.fill) : QBrush(Qt::NoBrush));
        p.drawPath(s.path);
    }
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QString num(qreal v) {
    QString s = QString::number(v, 'f', 2);
    while (s.endsWith(QLatin1Char('0'))) {
        s.chop(1);
    }
    if (s.endsWith(QLatin1Char('.'))) {
        s.chop(1);
    }
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString svgPathData(const QPainterPath& path) {
    QString d;
    QPointF start;
    QPointF at;
    // Closes a figure that returns to its start, so the outline gets a join there and no caps.
    const auto closeIfBack = [&] {
        if (!d.isEmpty() && at == start) {
            d += QLatin1Char('Z');
        }
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            closeIfBack();
            d += QStringLiteral("M%1 %2").arg(num(e.x), num(e.y));
            start = at = e;
        } else if (e.isLineTo()) {
            d += QStringLiteral("L%1 %2").arg(num(e.x), num(e.y));
            at = e;
        } else if (e.isCurveTo()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element to = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(num(e.x), num(e.y), num(c2.x), num(c2.y), num(to.x), num(to.y));
            at = to;
            i += 2;
        }
    }
    closeIfBack();
    return d;
}

QString colourText(const QColor& c) {
    return c.isValid() ? c.name() : QStringLiteral("none");
}

QByteArray iconSvg() {
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" "
                                 "height=\"256\" viewBox=\"0 0 256 256\">\n");
    for (const Shape& s : iconFigure(false)) {
        out += QStringLiteral("  <path d=\"%1\" fill=\"%2\"")
                   .arg(svgPathData(s.path), colourText(s.fill));
        if (s.fill.isValid() && s.path.fillRule() == Qt::OddEvenFill) {
            out += QStringLiteral(" fill-rule=\"evenodd\""); // as QPainterPath fills by default
        }
        if (s.stroke.isValid()) {
            out +=
                QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\" stroke-linecap=\"%3\" "
                               "stroke-linejoin=\"round\"")
                    .arg(colourText(s.stroke), num(s.width),
                         s.cap == Qt::RoundCap ? QStringLiteral("round") : QStringLiteral("butt"));
        }
        out += QStringLiteral("/>\n");
    }
    out += QStringLiteral("</svg>\n");
    return out.toUtf8();
}

// ---------------------------------------------------------------------------------------------

// Writes what it is given and remembers each file, so that the resource list names them all.
class Output {
public:
    explicit Output(const QDir& dir) : dir_(dir) {}

    bool png(const QImage& img, const QString& name) {
        if (!img.save(dir_.filePath(name), "PNG")) {
            return failed(name);
        }
        written_ << name;
        return true;
    }
    bool file(const QString& name, const QByteArray& data) {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
            return failed(name);
        }
        written_ << name;
        return true;
    }
    // One picture at every ratio: stem + suffix + ".png", drawn by draw(ratio).
    template <typename Draw> bool atEveryRatio(const QString& stem, Draw draw) {
        bool ok = true;
        for (const double r : tikos::kPictureRatios) {
            ok = png(draw(r), stem + QString::fromStdString(tikos::pictureRatioSuffix(r)) +
                                  QStringLiteral(".png")) &&
                 ok;
        }
        return ok;
    }
    // The resource list of everything written so far.
    [[nodiscard]] QByteArray resourceList() const {
        QByteArray text = "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
        for (const QString& name : written_) {
            text += "    <file>" + name.toUtf8() + "</file>\n";
        }
        return text + "</qresource>\n</RCC>\n";
    }

private:
    [[nodiscard]] bool failed(const QString& name) const {
        std::fprintf(stderr, "tikos-pictures: cannot write %s\n", qPrintable(dir_.filePath(name)));
        return false;
    }

    QDir dir_;
    QStringList written_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tikos-pictures <output folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("digits")) || !dir.mkpath(QStringLiteral("icons/MAINICON"))) {
        std::fprintf(stderr, "tikos-pictures: cannot create folders in %s\n", argv[1]);
        return 1;
    }
    Output out(dir);
    bool ok = true;
    for (int d = 0; d <= 9; ++d) {
        ok = out.atEveryRatio(QStringLiteral("digits/%1").arg(d), [d](qreal r) {
            return digitPicture(d, r);
        }) && ok;
    }
    ok = out.atEveryRatio(QStringLiteral("digits/10"), separatorPicture) && ok;
    // The application icon's sizes; those shown in title and task bars at their size in layout
    // pixels are drawn at every ratio too.
    for (const int size : {256, 64, 48, 32, 24, 16}) {
        const QString stem = QStringLiteral("icons/MAINICON/%1").arg(size);
        if (size <= 48) {
            ok = out.atEveryRatio(stem, [size](qreal r) {
                return iconPicture(tikos::picturePixels(size, r));
            }) && ok;
        } else {
            ok = out.png(iconPicture(size), stem + QStringLiteral(".png")) && ok;
        }
    }
    for (const auto& [name, size] :
         {std::pair{"window_16", 16}, std::pair{"window_32", 32}, std::pair{"tray", 16}}) {
        const int s = size;
        ok = out.atEveryRatio(QStringLiteral("icons/") + QLatin1String(name), [s](qreal r) {
            return iconPicture(tikos::picturePixels(s, r));
        }) && ok;
    }
    ok = out.file(QStringLiteral("icons/tikos.svg"), iconSvg()) && ok;
    ok = out.file(QStringLiteral("tikos.qrc"), out.resourceList()) && ok;
    return ok ? 0 : 1;
}
