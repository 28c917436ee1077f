#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <utility>

class QMessageBox;
class QWidget;

namespace tikos {

// Every message box of the program goes through here, so tests can answer them without a
// modal loop: in test mode nothing is shown, each box is recorded and the next answer is given.
class MessageBoxes {
public:
    // An error report: critical icon, OK, titled with the application title.
    static void critical(QWidget* parent, const QString& text);
    // A Yes/No question with the error icon; true for Yes.
    static bool askYesNo(QWidget* parent, const QString& title, const QString& text);
    // A plain notice with OK.
    static void information(QWidget* parent, const QString& title, const QString& text);
    // The same notice without waiting for its OK: for news that arrives on its own, which must
    // not stop the clock's window.
    static void notice(QWidget* parent, const QString& title, const QString& text);

    // A notice about one window that stands beside it rather than over it, takes the focus
    // (Enter and Esc close the box, not the window, which waits while the box is open) and does
    // not stop the program. `open` holds the box while it is open: a new notice through the same
    // holder goes into that box, brought to the front again, rather than into a second one.
    static void noticeBeside(QPointer<QMessageBox>& open, QWidget* window, const QString& title,
                             const QString& text);

    // The box each kind shows, built but not shown: "critical", "question" or "information".
    [[nodiscard]] static std::unique_ptr<QMessageBox>
    build(const QString& kind, QWidget* parent, const QString& title, const QString& text);

    struct Record {
        QString kind; // "critical", "question", "information"
        QString title;
        QString text;
    };
    static void setTestMode(bool on);
    static void setNextAnswers(QList<bool> yes);
    static QList<Record> takeRecords();
};

// The report of an error that escaped a handler: its text and a full stop. The program runs on.
void reportError(const std::exception& error);
void reportUnknownError();

// Runs a handler; an error escaping it is reported and goes no further.
template <class F> void guarded(F&& handler) {
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& e) {
        reportError(e);
    } catch (...) {
        reportUnknownError();
    }
}

} // namespace tikos
