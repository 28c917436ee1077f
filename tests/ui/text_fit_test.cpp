// Every text of every window, in every state a window shows, stands whole: it fits the room its
// widget gives it in the font the widget really uses, and no text runs under a neighbour.

#include "support/fakes.h"
#include "ui/about_window.h"
#include "ui/alarm_alert_window.h"
#include "ui/color_button.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/new_version_window.h"
#include "ui/program.h"
#include "ui/settings_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocument>
#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace tikos {
namespace {

using test::FakeServices;

// One line of text as the widget draws it, in the window's coordinates: the box is the line's
// advance across and its ink from top to bottom.
struct TextLine {
    const QWidget* owner = nullptr;
    QString text;
    QRectF box;
    QRectF room;
    qreal baseline = 0;
};

QString describe(const QWidget* w) {
    return QStringLiteral("%1 (%2, font %3 %4px)")
        .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                       : w->objectName(),
             QString::fromLatin1(w->metaObject()->className()), QFontInfo(w->font()).family())
        .arg(w->font().pixelSize());
}

QRectF inWindow(const QWidget* w, const QRectF& r) {
    return r.translated(w->mapTo(w->window(), QPoint(0, 0)));
}

// The lines of a plain text drawn in `room` with `align`, as the toolkit lays them out: one line
// pitch apart, the block placed by the vertical alignment. A label may keep a pitch of its own.
std::vector<TextLine> layOut(const QWidget* w, const QString& text, const QRectF& room,
                             Qt::Alignment align, qreal pitch = 0) {
    const QFontMetricsF fm(w->font());
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (pitch <= 0) {
        pitch = fm.lineSpacing();
    }
    const qreal blockHeight = pitch * static_cast<qreal>(lines.size() - 1) + fm.height();
    qreal top = room.top();
    if (align.testFlag(Qt::AlignBottom)) {
        top = room.bottom() - blockHeight;
    } else if (align.testFlag(Qt::AlignVCenter)) {
        top = room.top() + (room.height() - blockHeight) / 2;
    }
    std::vector<TextLine> out;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const qreal baseline = top + pitch * i + fm.ascent();
        if (line.trimmed().isEmpty()) {
            continue;
        }
        const qreal advance = fm.horizontalAdvance(line);
        qreal left = room.left();
        if (align.testFlag(Qt::AlignHCenter)) {
            left = room.left() + (room.width() - advance) / 2;
        } else if (align.testFlag(Qt::AlignRight)) {
            left = room.right() - advance;
        }
        // What shows is the ink, the glyphs' outlines: a blank or a side bearing at the end may
        // run past the room.
        QPainterPath outline;
        outline.addText(0, 0, w->font(), line);
        const QRectF ink = outline.boundingRect();
        const qreal right = left + ink.right();
        out.push_back({w, line,
                       inWindow(w, QRectF(QPointF(left, baseline + ink.top()),
                                          QPointF(right, baseline + ink.bottom()))),
                       inWindow(w, room), inWindow(w, QRectF(0, baseline, 0, 0)).top()});
    }
    return out;
}

bool isPlainLabel(const QLabel* l) {
    if (l->text().isEmpty() || !l->pixmap().isNull()) {
        return false;
    }
    return l->textFormat() == Qt::PlainText ||
           (l->textFormat() == Qt::AutoText && !Qt::mightBeRichText(l->text()));
}

std::vector<TextLine> linesOf(const QWidget* w) {
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (!isPlainLabel(l)) {
            return {};
        }
        const QRectF room = l->contentsRect();
        if (l->wordWrap()) {
            // Broken into lines by the label itself: the block as a whole must fit.
            const QRectF block = QFontMetricsF(l->font()).boundingRect(
                room, int(l->alignment()) | Qt::TextWordWrap, l->text());
            return {{w, l->text(), inWindow(w, block), inWindow(w, room), 0}};
        }
        return layOut(w, l->text(), room, l->alignment(), l->property("linePitch").toReal());
    }
    const auto* b = qobject_cast<const QAbstractButton*>(w);
    if (b == nullptr || b->text().isEmpty()) {
        return {};
    }
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    if (const auto* check = qobject_cast<const QCheckBox*>(b)) {
        const QRectF room = b->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, check);
        return layOut(w, b->text(), room, Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (const auto* radio = qobject_cast<const QRadioButton*>(b)) {
        const QRectF room = b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, radio);
        return layOut(w, b->text(), room, Qt::AlignLeft | Qt::AlignVCenter);
    }
    QRectF room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    std::vector<TextLine> lines = layOut(w, b->text(), room, Qt::AlignCenter);
    if (qobject_cast<const ColorButton*>(b) != nullptr) {
        // The caption's trailing blanks keep its visible words clear of the swatch at the right,
        // 19 pixels before the edge.
        const QString words = b->text().trimmed();
        for (TextLine& line : lines) {
            const qreal left = line.box.left();
            line.text = words;
            line.box.setRight(left + QFontMetricsF(b->font()).horizontalAdvance(words));
            line.room.setRight(inWindow(w, QRectF(b->width() - 19, 0, 0, 0)).left());
        }
    }
    return lines;
}

// What other texts must not run under: controls with a body of their own.
bool isSolid(const QWidget* w) {
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        return !l->pixmap().isNull();
    }
    return qobject_cast<const QLineEdit*>(w) != nullptr ||
           qobject_cast<const QAbstractButton*>(w) != nullptr || w->inherits("tikos::UpDown");
}

bool related(const QWidget* a, const QWidget* b) {
    return a == b || a->isAncestorOf(b) || b->isAncestorOf(a);
}

constexpr qreal kSlack = 0.5; // the rounding of fractional metrics to whole pixels
// The carons and accents of lower-case Czech letters (š, ř, í) reach up to 0.6 px above the
// face's ascent, in the face's own design; a label placed by its top shows them all the same.
constexpr qreal kAccentSlack = 1.0;

QRectF inner(const QRectF& ink) {
    return ink.adjusted(kSlack, kSlack, -kSlack, -kSlack);
}

// Checks one window as it stands now; `state` names it in the failures.
void expectWholeTexts(QWidget* window, const QString& state) {
    SCOPED_TRACE(state.toStdString());
    ASSERT_TRUE(window->isVisible());
    // A picture of each window in each state for a person to look at, when asked for.
    if (const QString shots = qEnvironmentVariable("TIKOS_SHOTS"); !shots.isEmpty()) {
        QString name = state;
        name.replace(QRegularExpression(QStringLiteral("[^\\w]+")), QStringLiteral("-"));
        window->grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    std::vector<TextLine> texts;
    std::vector<const QWidget*> solids;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || qobject_cast<const QMenuBar*>(w) != nullptr ||
            qobject_cast<const QMenuBar*>(w->parentWidget()) != nullptr) {
            continue;
        }
        for (TextLine& t : linesOf(w)) {
            texts.push_back(std::move(t));
        }
        if (isSolid(w)) {
            solids.push_back(w);
        }
    }
    EXPECT_FALSE(texts.empty());
    for (const TextLine& t : texts) {
        const QRectF& b = t.box;
        const QRectF& r = t.room;
        const QString who = describe(t.owner) + QStringLiteral(" \"") + t.text +
                            QStringLiteral("\" (ink %1,%2 to %3,%4 in room %5,%6 to %7,%8)")
                                .arg(b.left())
                                .arg(b.top())
                                .arg(b.right())
                                .arg(b.bottom())
                                .arg(r.left())
                                .arg(r.top())
                                .arg(r.right())
                                .arg(r.bottom());
        EXPECT_GE(t.box.left(), t.room.left() - kSlack) << who.toStdString() << ": cut at the left";
        EXPECT_LE(t.box.right(), t.room.right() + kSlack)
            << who.toStdString() << ": needs " << t.box.width() << " px, ends "
            << (t.box.right() - t.room.right()) << " px past its room";
        EXPECT_GE(t.box.top(), t.room.top() - kAccentSlack)
            << who.toStdString() << ": cut at the top";
        EXPECT_LE(t.box.bottom(), t.room.bottom() + kSlack)
            << who.toStdString() << ": cut at the bottom";
        for (const TextLine& other : texts) {
            if (!related(t.owner, other.owner) && inner(t.box).intersects(inner(other.box))) {
                ADD_FAILURE() << who.toStdString() << " is printed over "
                              << describe(other.owner).toStdString() << " \""
                              << other.text.toStdString() << "\"";
            }
        }
        for (const QWidget* s : solids) {
            if (!related(t.owner, s) && inner(t.box).intersects(QRectF(inWindow(s, s->rect())))) {
                ADD_FAILURE() << who.toStdString() << " runs under " << describe(s).toStdString();
            }
        }
    }
}

// A line of a multi-line label that a single-line label continues: both stand on one baseline.
void expectSameBaseline(const QLabel* multi, int line, const QLabel* single) {
    std::vector<TextLine> lines = linesOf(multi);
    const QString wanted = multi->text().split(QLatin1Char('\n')).at(line);
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [&](const TextLine& t) { return t.text == wanted; });
    ASSERT_NE(it, lines.end());
    const std::vector<TextLine> value = linesOf(single);
    ASSERT_EQ(value.size(), 1U);
    EXPECT_NEAR(it->baseline, value.front().baseline, 0.5)
        << "\"" << wanted.toStdString() << "\" and \"" << single->text().toStdString()
        << "\" stand on different lines";
}

class TextFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes.clock->set(7, 29, 59, 1);
        program = std::make_unique<Program>(fakes.services());
        program->showMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&program->mainWindow()));
        MessageBoxes::takeRecords();
    }
    void TearDown() override {
        program.reset();
        MessageBoxes::takeRecords();
    }

    FakeServices fakes;
    std::unique_ptr<Program> program;
};

TEST_F(TextFitTest, MainWindowWithTheLongestCountdown) {
    MainWindow& f = program->mainWindow();
    // 07:29:59 with the alarm at 07:29 leaves the longest countdown: 23h 59m 60s) at most.
    f.hourField()->setText(QStringLiteral("7"));
    f.minuteField()->setText(QStringLiteral("29"));
    f.refreshNow();
    expectWholeTexts(&f, QStringLiteral("main window, countdown ") + f.countdownLabel()->text());
}

TEST_F(TextFitTest, AboutWindowInEachStatus) {
    AboutWindow& about = program->aboutWindow();
    about.updater().setCheckResult(1, 0); // no check at the opening: the states are set below
    about.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    expectWholeTexts(&about, QStringLiteral("About, no status yet"));
    expectSameBaseline(about.noteLabel(), 4, about.emailLink());
    expectSameBaseline(about.noteLabel(), 5, about.webLink());
    // In the order the states can follow one another: the button hides for good at status 1.
    for (int state : {2, 0, 1}) {
        about.updater().setCheckResult(state, 0);
        about.showCheckResult();
        expectWholeTexts(&about, QStringLiteral("About, status ") + about.statusLabel()->text());
    }
    about.close();
}

TEST_F(TextFitTest, NewVersionWindow) {
    NewVersionWindow& w = program->newVersionWindow();
    w.present(program->state().datedVersion());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    expectWholeTexts(&w, QStringLiteral("new version"));
    w.close();
}

TEST_F(TextFitTest, SettingsWindow) {
    SettingsWindow& w = program->settingsWindow();
    w.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    expectWholeTexts(&w, QStringLiteral("settings"));
    w.close();
}

TEST_F(TextFitTest, AlertWindow) {
    MainWindow& f = program->mainWindow();
    f.hourField()->setText(QStringLiteral("7"));
    f.minuteField()->setText(QStringLiteral("30"));
    fakes.clock->set(7, 30, 0, 1);
    f.onTick();
    AlarmAlertWindow& alert = program->alertWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alert));
    expectWholeTexts(&alert, QStringLiteral("alert"));
    alert.endAlert();
}

TEST_F(TextFitTest, MessageBoxes) {
    struct Case {
        const char* kind;
        const char* title;
        const char* text;
    };
    const auto cases = std::to_array<Case>({
        {"question", "Aktualizace",
         "Nepodařilo se stáhnout novou verzi. Přejete si to zkusit znovu?"},
        {"critical", "Tikoš", "'7a' is not a valid integer value."},
        // A server's web page, shortened as the update check reports it.
        {"critical", "Tikoš",
         "'<html><head><title>Přihlášení k síti</title></head><body><h1>Přihlaste "
         "se</h1><p>Připojení vyžaduje …' is not a valid integer value."},
        {"information", "Aktualizace",
         "Novou verzi nelze nainstalovat: název programu obsahuje nepovolené znaky."},
    });
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        auto box = MessageBoxes::build(QString::fromUtf8(c.kind), &program->mainWindow(),
                                       QString::fromUtf8(c.title), QString::fromUtf8(c.text));
        box->setWindowModality(Qt::NonModal);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        expectWholeTexts(box.get(),
                         QStringLiteral("box %1, %2").arg(n).arg(QString::fromUtf8(c.kind)));
    }
}

} // namespace
} // namespace tikos
