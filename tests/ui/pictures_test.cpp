#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Outside any namespace, as the resource initialiser's declaration needs. It also pulls the
// resource object in where the linker would drop an unreferenced archive member.
static void initResources() {
    Q_INIT_RESOURCE(tikos);
}

namespace {

QImage load(const QString& path) {
    initResources();
    QImage img(path);
    return img.convertToFormat(QImage::Format_ARGB32);
}

QString facePath(int n) {
    return QStringLiteral(":/ImageList1/%1.png").arg(n);
}

bool isWhite(QRgb p) {
    return p == qRgb(255, 255, 255);
}

// The blue body of a stroke, as opposed to the glow, the white and the dark middle line.
bool isStrokeBlue(QRgb p) {
    return qBlue(p) > 180 && qRed(p) < 120 && qGreen(p) < 120;
}

struct Box {
    int left = 1000, top = 1000, right = -1, bottom = -1;
};

Box strokeBox(const QImage& img) {
    Box b;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (isStrokeBlue(img.pixel(x, y))) {
                b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x),
                     std::max(b.bottom, y)};
            }
        }
    }
    return b;
}

TEST(ClockFacePictures, ElevenOpaquePicturesOfTheFaceSize) {
    for (int n = 0; n <= 10; ++n) {
        SCOPED_TRACE(n);
        const QImage img = load(facePath(n));
        ASSERT_FALSE(img.isNull());
        ASSERT_EQ(img.size(), QSize(54, 81));
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                ASSERT_EQ(qAlpha(img.pixel(x, y)), 255) << x << "," << y;
            }
        }
        EXPECT_TRUE(isWhite(img.pixel(0, 0)));
        EXPECT_TRUE(isWhite(img.pixel(53, 80)));
    }
}

TEST(ClockFacePictures, DigitsFillTheirPictureAndDifferFromEachOther) {
    std::vector<QImage> digits;
    for (int d = 0; d <= 9; ++d) {
        SCOPED_TRACE(d);
        digits.push_back(load(facePath(d)));
        const Box b = strokeBox(digits.back());
        EXPECT_NEAR(b.top, 4, 2);
        EXPECT_NEAR(b.bottom, 76, 2);
        if (d == 1) {
            EXPECT_GE(b.left, 5);
            EXPECT_LE(b.right, 40);
        } else {
            EXPECT_GE(b.right - b.left, 34); // nearly the full width
        }
        for (int e = 0; e < d; ++e) {
            EXPECT_NE(digits[e], digits.back()) << "same picture as " << e;
        }
    }
}

TEST(ClockFacePictures, SeparatorDotsLieInTheColumnsItsBoxShows) {
    const QImage img = load(facePath(10));
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 20; x < img.width(); ++x) {
            ASSERT_TRUE(isWhite(img.pixel(x, y))) << x << "," << y;
        }
    }
    const Box b = strokeBox(img);
    EXPECT_NEAR((b.left + b.right) / 2.0, 10, 1.5);
    for (const int row : {23, 59}) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(isStrokeBlue(img.pixel(7, row)));
        EXPECT_TRUE(isStrokeBlue(img.pixel(12, row)));
        EXPECT_FALSE(isWhite(img.pixel(10, row)));
    }
    EXPECT_TRUE(isWhite(img.pixel(10, 41))); // two dots, not one bar
}

TEST(Icons, EverySizeShowsTheYellowFaceOnTransparency) {
    const struct {
        const char* path;
        int size;
    } cases[] = {
        {":/icons/MAINICON/256.png", 256}, {":/icons/MAINICON/64.png", 64},
        {":/icons/MAINICON/48.png", 48},   {":/icons/MAINICON/32.png", 32},
        {":/icons/MAINICON/24.png", 24},   {":/icons/MAINICON/16.png", 16},
        {":/icons/velikost_16.png", 16},   {":/icons/velikost_32.png", 32},
        {":/icons/tray.png", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QImage img = load(QString::fromLatin1(c.path));
        ASSERT_FALSE(img.isNull());
        ASSERT_EQ(img.size(), QSize(c.size, c.size));
        EXPECT_EQ(qAlpha(img.pixel(c.size / 2, 0)), 0);
        // Between the eyes and above the mouth the face is opaque yellow.
        const QRgb face = img.pixel(c.size / 2, c.size / 2);
        EXPECT_EQ(qAlpha(face), 255);
        EXPECT_GT(qRed(face), 200);
        EXPECT_GT(qGreen(face), 160);
        EXPECT_LT(qBlue(face), 100);
    }
}

TEST(Icons, ScalableIconIsAnSvgDocument) {
    initResources();
    QFile f(QStringLiteral(":/icons/tikos.svg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("<?xml"));
    EXPECT_TRUE(text.contains("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_TRUE(text.trimmed().endsWith("</svg>"));
}

} // namespace
