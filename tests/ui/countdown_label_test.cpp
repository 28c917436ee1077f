// The countdown label paints exactly the pixels a plain label paints, for every text it shows, in
// the fonts it may have, at the pixel ratios of the screens it may show on.
#include "ui/countdown_label.h"
#include "ui/dialogs.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace tikos {
namespace {

const QColor kBlue(52, 72, 161);

// A label as the main window sets its countdown up: the window's colours, a fixed size one line
// high and as wide as the room to the window's edge.
void setUp(QLabel& label, const QFont& font) {
    QPalette pal = label.palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, kBlue);
    label.setPalette(pal);
    label.setFont(font);
    label.setFixedSize(86, label.fontMetrics().height());
}

QImage picture(QLabel& label, const QString& text, qreal ratio) {
    label.setText(text);
    QImage image((QSizeF(label.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Where two pictures differ first, or nothing.
std::string firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return "sizes differ";
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return QStringLiteral("pixel %1,%2: %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(b.pixel(x, y), 8, 16)
                    .arg(a.pixel(x, y), 8, 16)
                    .toStdString();
            }
        }
    }
    return {};
}

bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                return true;
            }
        }
    }
    return false;
}

struct FontCase {
    const char* name;
    QFont font;
};

std::vector<FontCase> fonts() {
    return {
        {"the countdown's bold 13 px", pixelFont(QStringLiteral("Arial"), 13, true)},
        {"the window's 11 px", pixelFont(QStringLiteral("MS Sans Serif"), 11, false)},
        {"a large 20 px", pixelFont(QStringLiteral("DejaVu Sans"), 20, false)},
        {"a serif that sets 11 closer", pixelFont(QStringLiteral("Liberation Serif"), 15, false)}};
}

// Every kind of countdown: one and two digits in each place, the longest text, the minute that
// reads 60, kerned pairs of digits and letters; and texts the prepared glyphs do not cover.
const std::vector<QString> kCountdowns{
    QStringLiteral("0h 0m 1s)."),    QStringLiteral("23h 60m 0s)."),
    QStringLiteral("23h 59m 59s)."), QStringLiteral("10h 47m 38s)."),
    QStringLiteral("1h 11m 11s)."),  QStringLiteral("7h 4m 17s)."),
    QStringLiteral("(0h 2m 9s)"),
};
const std::vector<QString> kOtherTexts{QStringLiteral("zbývá 7h"), QStringLiteral("1h\t2m"),
                                       QStringLiteral("-1h 0m 0s).")};

TEST(CountdownLabel, PaintsThePixelsOfAPlainLabelAtEveryRatio) {
    for (const FontCase& f : fonts()) {
        for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
            QLabel plain;
            CountdownLabel drawn;
            setUp(plain, f.font);
            setUp(drawn, f.font);
            for (const QString& text : kCountdowns) {
                SCOPED_TRACE(QStringLiteral("%1 at %2x: \"%3\"")
                                 .arg(f.name)
                                 .arg(ratio)
                                 .arg(text)
                                 .toStdString());
                const QImage expected = picture(plain, text, ratio);
                ASSERT_TRUE(hasInk(expected));
                EXPECT_EQ(firstDifference(expected, picture(drawn, text, ratio)), "");
                EXPECT_TRUE(drawn.paintedFromGlyphs()) << "laid out afresh";
            }
            for (const QString& text : kOtherTexts) {
                SCOPED_TRACE(QStringLiteral("%1 at %2x: \"%3\"")
                                 .arg(f.name)
                                 .arg(ratio)
                                 .arg(text)
                                 .toStdString());
                EXPECT_EQ(firstDifference(picture(plain, text, ratio), picture(drawn, text, ratio)),
                          "");
                EXPECT_FALSE(drawn.paintedFromGlyphs());
            }
        }
    }
}

// From one text to the next, the area showText reports is all that has to be painted: painted
// there over the old picture, the label shows what a plain label shows of the new text. The
// steps change the last digit, shorten and lengthen the text, change its first character, and
// come from and go to no text.
TEST(CountdownLabel, ReportsEveryPixelANewTextChanges) {
    const std::vector<QString> steps{
        QString(),
        QStringLiteral("10h 0m 0s)."),
        QStringLiteral("9h 59m 59s)."),
        QStringLiteral("9h 59m 58s)."),
        QStringLiteral("9h 59m 9s)."),
        QStringLiteral("9h 59m 10s)."),
        QStringLiteral("9h 9m 1s)."),
        QStringLiteral("23h 60m 0s)."),
        QStringLiteral("23h 60m 0s)."),
        QStringLiteral("11h 11m 11s)."),
        QStringLiteral("11h 11m 17s)."),
        QStringLiteral("zbývá 7h"),
        QStringLiteral("1h 4m 7s)."),
        QString(),
    };
    for (const FontCase& f : fonts()) {
        for (const qreal ratio : {1.0, 2.0}) {
            QLabel plain;
            CountdownLabel drawn;
            setUp(plain, f.font);
            setUp(drawn, f.font);
            QImage onScreen = picture(drawn, QString(), ratio);
            int narrow = 0; // steps whose area is less than the label's width
            for (const QString& text : steps) {
                SCOPED_TRACE(QStringLiteral("%1 at %2x: \"%3\"")
                                 .arg(QString::fromLatin1(f.name))
                                 .arg(ratio)
                                 .arg(text)
                                 .toStdString());
                const QRect area = drawn.showText(text);
                ASSERT_EQ(drawn.text(), text);
                ASSERT_TRUE(drawn.rect().contains(area) || area.isEmpty());
                narrow += static_cast<int>(area.width() < drawn.width() / 2);
                if (!area.isEmpty()) { // an empty region would render the whole label
                    {
                        QPainter painter(&onScreen);
                        painter.fillRect(area, Qt::white);
                    }
                    drawn.render(&onScreen, area.topLeft(), QRegion(area), QWidget::DrawChildren);
                }
                EXPECT_EQ(firstDifference(picture(plain, text, ratio), onScreen), "");
            }
            EXPECT_GE(narrow, 4) << "the areas are not the changed glyphs";
        }
    }
}

// A new font, colour or state after the first paint is drawn as the plain label draws it: the
// glyphs of the old font are not used again.
TEST(CountdownLabel, FollowsChangesOfTheLabel) {
    QLabel plain;
    CountdownLabel drawn;
    setUp(plain, pixelFont(QStringLiteral("Arial"), 13, true));
    setUp(drawn, pixelFont(QStringLiteral("Arial"), 13, true));
    const QString text = QStringLiteral("12h 34m 56s).");
    ASSERT_EQ(firstDifference(picture(plain, text, 1), picture(drawn, text, 1)), "");

    struct Change {
        const char* change;
        std::function<void(QLabel&)> apply;
        bool fromGlyphs;
    };
    const auto changes = std::to_array<Change>({
        {"larger font", [](QLabel& l) { l.setFont(pixelFont(QStringLiteral("Arial"), 17, true)); },
         true},
        {"red text",
         [](QLabel& l) {
             QPalette pal = l.palette();
             pal.setColor(QPalette::WindowText, Qt::red);
             l.setPalette(pal);
         },
         true},
        {"regular font",
         [](QLabel& l) { l.setFont(pixelFont(QStringLiteral("Arial"), 17, false)); }, true},
        {"right aligned", [](QLabel& l) { l.setAlignment(Qt::AlignRight | Qt::AlignVCenter); },
         false},
        {"indented",
         [](QLabel& l) {
             l.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
             l.setIndent(5);
         },
         false},
        {"disabled",
         [](QLabel& l) {
             l.setIndent(-1);
             l.setEnabled(false);
         },
         false},
        {"enabled again", [](QLabel& l) { l.setEnabled(true); }, true},
    });
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        c.apply(plain);
        c.apply(drawn);
        EXPECT_EQ(firstDifference(picture(plain, text, 1), picture(drawn, text, 1)), "");
        EXPECT_EQ(drawn.paintedFromGlyphs(), c.fromGlyphs);
    }
}

} // namespace
} // namespace tikos
