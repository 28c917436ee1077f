// The toolkit's own texts speak Czech like the program's, and a message box shows its text as
// it is, whatever the text holds.

#include "ui/message_boxes.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <array>
#include <gtest/gtest.h>
#include <memory>

namespace tikos {
namespace {

// Collects the captions of the buttons and labels below the window, ampersands included.
// isVisibleTo asks whether a widget would show if the window did, so the window itself need not be
// open, and parts it keeps hidden are left out.
QStringList visibleTexts(const QWidget* window) {
    QStringList texts;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) {
            continue;
        }
        if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
            texts << b->text();
        } else if (const auto* l = qobject_cast<const QLabel*>(w)) {
            texts << l->text();
        }
    }
    texts.removeAll(QString());
    return texts;
}

// Takes a copy because remove edits the string in place. Every ampersand goes, so "&Ano" and "Ano"
// compare equal whichever letter carries the shortcut.
QString withoutMnemonic(QString s) {
    return s.remove(QLatin1Char('&'));
}

TEST(CzechTexts, RetryQuestionAsksWithAnoAndNe) {
    auto box = MessageBoxes::build(
        QStringLiteral("question"), nullptr, QStringLiteral("Aktualizace"),
        QStringLiteral("Nepodařilo se stáhnout novou verzi. Přejete si to zkusit znovu?"));
    // Fatal checks, since the lines below dereference both buttons.
    ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
    ASSERT_NE(box->button(QMessageBox::No), nullptr);
    EXPECT_EQ(withoutMnemonic(box->button(QMessageBox::Yes)->text()), QStringLiteral("Ano"));
    EXPECT_EQ(withoutMnemonic(box->button(QMessageBox::No)->text()), QStringLiteral("Ne"));
}

// What the toolkit would say in English, none of which may be left.
TEST(CzechTexts, StandardDialogsAndMenusSpeakCzech) {
    struct Case {
        const char* where;
        QStringList english;
        QStringList shown;
    };
    QLineEdit field(QStringLiteral("7"));
    // The caller owns the menu the field creates. Declared after the field, it is destroyed before
    // it.
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList menuTexts;
    for (const QAction* a : menu->actions()) {
        if (!a->isSeparator()) {
            // An entry may carry its shortcut after a tab, as in "&Undo\tCtrl+Z". Only the part
            // before the tab is kept; otherwise the exact comparison below would miss an English
            // entry.
            menuTexts << a->text().section(QLatin1Char('\t'), 0, 0);
        }
    }
    QColorDialog chooser(Qt::red);
    // The toolkit's own dialog is built from child widgets that visibleTexts can find; a native
    // one would not expose its texts that way.
    chooser.setOption(QColorDialog::DontUseNativeDialog);
    const auto cases = std::to_array<Case>({
        {"the fields' context menu",
         {QStringLiteral("&Undo"), QStringLiteral("&Redo"), QStringLiteral("Cu&t"),
          QStringLiteral("&Copy"), QStringLiteral("&Paste"), QStringLiteral("Delete"),
          QStringLiteral("Select All")},
         menuTexts},
        {"the colour chooser",
         {QStringLiteral("&Basic colors"), QStringLiteral("&Custom colors"),
          QStringLiteral("&Add to Custom Colors"), QStringLiteral("Cancel"),
          QStringLiteral("&Pick Screen Color"), QStringLiteral("Hu&e:"), QStringLiteral("&Sat:"),
          QStringLiteral("&Val:"), QStringLiteral("&Red:"), QStringLiteral("&Green:"),
          QStringLiteral("Bl&ue:")},
         visibleTexts(&chooser)},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // The checks for absent texts would pass on an empty list, so at least five texts must
        // have been collected first.
        EXPECT_GE(c.shown.size(), 5) << c.shown.join(QLatin1Char('|')).toStdString();
        for (const QString& english : c.english) {
            // Compares whole strings, ampersand included: "Undo" would not match "&Undo".
            EXPECT_FALSE(c.shown.contains(english))
                << english.toStdString() << " in " << c.shown.join(QLatin1Char('|')).toStdString();
        }
    }
    // One known translation must be present, because missing English alone does not prove that the
    // Czech text is there.
    EXPECT_TRUE(visibleTexts(&chooser).contains(QStringLiteral("Základní &barvy")))
        << visibleTexts(&chooser).join(QLatin1Char('|')).toStdString();
}

// A server that answers with a web page gets its markup shown as characters, never rendered;
// so does every other text in a box.
TEST(CzechTexts, MessageBoxesShowPlainText) {
    const QString html = QStringLiteral("'<h1>Přihlášení</h1><b>Wi-Fi</b>' is not a valid integer "
                                        "value.");
    for (const char* kind : {"critical", "question", "information"}) {
        SCOPED_TRACE(kind);
        auto box =
            MessageBoxes::build(QString::fromLatin1(kind), nullptr, QStringLiteral("Tikoš"), html);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->setWindowModality(Qt::NonModal);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        const QLabel* text = nullptr;
        // The box shows its text in a child label, found here by its content. text() returns the
        // string as it was set, markup included, so a match says nothing about rendering; the
        // label's own format, checked below, decides that.
        for (const QLabel* l : box->findChildren<QLabel*>()) {
            if (l->text() == html) {
                text = l;
            }
        }
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
    }
}

} // namespace
} // namespace tikos
