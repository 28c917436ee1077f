#include "core/picture_ratios.h"
#include "ui/pictures.h"

#include <QColor>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QString>
#include <array>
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

// A picture drawn for a device pixel ratio: ":/digits/3@1.5x.png".
QString pathAt(const QString& stem, double ratio) {
    return stem + QString::fromStdString(tikos::pictureRatioSuffix(ratio)) + QStringLiteral(".png");
}

QString facePath(int n, double ratio = 1.0) {
    return pathAt(QStringLiteral(":/digits/%1").arg(n), ratio);
}

int px(int layoutPixels, double ratio) {
    return tikos::picturePixels(layoutPixels, ratio);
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

// Each picture is drawn for every device pixel ratio, with enough pixels to fill the 54 x 81
// layout pixels of its box at that ratio.
TEST(ClockFacePictures, ElevenOpaquePicturesOfTheFaceSizeAtEveryRatio) {
    for (const double r : tikos::kPictureRatios) {
        for (int n = 0; n <= 10; ++n) {
            SCOPED_TRACE(facePath(n, r).toStdString());
            const QImage img = load(facePath(n, r));
            ASSERT_FALSE(img.isNull());
            ASSERT_EQ(img.size(), QSize(px(54, r), px(81, r)));
            for (int y = 0; y < img.height(); ++y) {
                for (int x = 0; x < img.width(); ++x) {
                    ASSERT_EQ(qAlpha(img.pixel(x, y)), 255) << x << "," << y;
                }
            }
            EXPECT_TRUE(isWhite(img.pixel(0, 0)));
            EXPECT_TRUE(isWhite(img.pixel(img.width() - 1, img.height() - 1)));
        }
    }
}

// The finer drawings are the same figures: at ratio r every measure is r times the plain one.
TEST(ClockFacePictures, DigitsFillTheirPictureAndDifferFromEachOther) {
    for (const double r : tikos::kPictureRatios) {
        std::vector<QImage> digits;
        for (int d = 0; d <= 9; ++d) {
            SCOPED_TRACE(facePath(d, r).toStdString());
            digits.push_back(load(facePath(d, r)));
            const Box b = strokeBox(digits.back());
            EXPECT_NEAR(b.top, 4 * r, 2 * r);
            EXPECT_NEAR(b.bottom, 76 * r, 2 * r);
            if (d == 1) {
                EXPECT_GE(b.left, 5 * r);
                EXPECT_LE(b.right, 40 * r);
            } else {
                EXPECT_GE(b.right - b.left, 34 * r); // nearly the full width
            }
            for (int e = 0; e < d; ++e) {
                EXPECT_NE(digits[e], digits.back()) << "same picture as " << e;
            }
        }
    }
}

TEST(ClockFacePictures, SeparatorDotsLieInTheColumnsItsBoxShows) {
    for (const double r : tikos::kPictureRatios) {
        SCOPED_TRACE(r);
        const QImage img = load(facePath(10, r));
        // The box shows the leftmost 20 layout pixels, 20 r device pixels.
        for (int y = 0; y < img.height(); ++y) {
            for (int x = static_cast<int>(20 * r); x < img.width(); ++x) {
                ASSERT_TRUE(isWhite(img.pixel(x, y))) << x << "," << y;
            }
        }
        const Box b = strokeBox(img);
        EXPECT_NEAR((b.left + b.right) / 2.0, 10 * r, 1.5 * r);
        const auto at = [r](double v) { return static_cast<int>(v * r); };
        for (const int row : {23, 59}) {
            SCOPED_TRACE(row);
            EXPECT_TRUE(isStrokeBlue(img.pixel(at(7), at(row))));
            EXPECT_TRUE(isStrokeBlue(img.pixel(at(12), at(row))));
            EXPECT_FALSE(isWhite(img.pixel(at(10), at(row))));
        }
        EXPECT_TRUE(isWhite(img.pixel(at(10), at(41)))); // two dots, not one bar
    }
}

// The icons shown at their size in layout pixels (window and tray icons, the application icon's
// small sizes) are drawn at every ratio; the application icon's large sizes once.
TEST(Icons, EverySizeShowsTheYellowFaceOnTransparency) {
    struct Case {
        const char* stem;
        int size;
        bool everyRatio;
    };
    const auto cases = std::to_array<Case>({
        {":/icons/MAINICON/256", 256, false},
        {":/icons/MAINICON/64", 64, false},
        {":/icons/MAINICON/48", 48, true},
        {":/icons/MAINICON/32", 32, true},
        {":/icons/MAINICON/24", 24, true},
        {":/icons/MAINICON/16", 16, true},
        {":/icons/window_16", 16, true},
        {":/icons/window_32", 32, true},
        {":/icons/tray", 16, true},
    });
    for (const auto& c : cases) {
        for (const double r : tikos::kPictureRatios) {
            const QString path = pathAt(QString::fromLatin1(c.stem), r);
            SCOPED_TRACE(path.toStdString());
            const QImage img = load(path);
            if (!c.everyRatio && r != 1.0) {
                EXPECT_TRUE(img.isNull());
                continue;
            }
            ASSERT_FALSE(img.isNull());
            const int size = px(c.size, r);
            ASSERT_EQ(img.size(), QSize(size, size));
            EXPECT_EQ(qAlpha(img.pixel(size / 2, 0)), 0);
            // Between the eyes and above the mouth the face is opaque yellow.
            const QRgb face = img.pixel(size / 2, size / 2);
            EXPECT_EQ(qAlpha(face), 255);
            EXPECT_GT(qRed(face), 200);
            EXPECT_GT(qGreen(face), 160);
            EXPECT_LT(qBlue(face), 100);
        }
    }
}

// The program's icons read a picture only when a size is asked for; each size, ratio, mode and
// state gets the picture and the pixels that Qt's own icon of the same files gives, so the window
// manager, the task bar and the tray show what they showed.
TEST(Icons, PicturesReadWhenAskedAreTheOnesAddedFilesGive) {
    initResources();
    QStringList application{QStringLiteral(":/icons/MAINICON/256.png"),
                            QStringLiteral(":/icons/MAINICON/64.png")};
    for (const char* size : {"48", "32", "24", "16"}) {
        application << tikos::picturesAtEveryRatio(QStringLiteral(":/icons/MAINICON/") +
                                                   QLatin1String(size));
    }
    struct Icon {
        const char* what;
        QStringList files;
    };
    const auto icons = std::to_array<Icon>({
        {"application", application},
        // 32 and 48 pixels twice: of two pictures of one size the later is shown.
        {"window", tikos::picturesAtEveryRatio(QStringLiteral(":/icons/window_16")) +
                       tikos::picturesAtEveryRatio(QStringLiteral(":/icons/window_32"))},
        {"tray", tikos::picturesAtEveryRatio(QStringLiteral(":/icons/tray"))},
    });
    const auto sizes = std::to_array<QSize>(
        {{1, 1},     {15, 15},   {16, 16},   {17, 17},   {20, 20}, {22, 22}, {24, 24},
         {31, 31},   {32, 32},   {40, 40},   {47, 47},   {48, 48}, {64, 64}, {96, 96},
         {100, 100}, {144, 144}, {256, 256}, {300, 300}, {16, 40}, {64, 24}});
    struct Look {
        QIcon::Mode mode;
        QIcon::State state;
    };
    const auto looks = std::to_array<Look>({{QIcon::Normal, QIcon::Off},
                                            {QIcon::Normal, QIcon::On},
                                            {QIcon::Disabled, QIcon::Off},
                                            {QIcon::Active, QIcon::Off},
                                            {QIcon::Selected, QIcon::On}});
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.what);
        const QIcon read = tikos::iconOfFiles(icon.files);
        QIcon added;
        for (const QString& file : icon.files) {
            added.addFile(file);
        }
        ASSERT_FALSE(read.isNull());
        EXPECT_EQ(read.availableSizes(), added.availableSizes());
        for (const QSize& size : sizes) {
            for (const double ratio : tikos::kPictureRatios) {
                for (const auto& look : looks) {
                    SCOPED_TRACE(testing::Message()
                                 << size.width() << "x" << size.height() << " at " << ratio
                                 << ", mode " << look.mode << ", state " << look.state);
                    const QPixmap mine = read.pixmap(size, ratio, look.mode, look.state);
                    const QPixmap theirs = added.pixmap(size, ratio, look.mode, look.state);
                    ASSERT_EQ(mine.size(), theirs.size());
                    EXPECT_EQ(mine.devicePixelRatio(), theirs.devicePixelRatio());
                    EXPECT_TRUE(mine.toImage() == theirs.toImage()) << "other pixels";
                }
            }
            EXPECT_EQ(read.actualSize(size), added.actualSize(size));
        }
        // Painted into a picture of twice the pixels, as a widget paints it.
        const auto painted = [](const QIcon& i) {
            QImage image(QSize(48, 48), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2.0);
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                i.paint(&painter, QRect(0, 0, 20, 20));
            }
            return image;
        };
        EXPECT_TRUE(painted(read) == painted(added)) << "painted otherwise";
    }
    EXPECT_TRUE(tikos::iconOfFiles({QStringLiteral(":/icons/none.png")}).isNull());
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
