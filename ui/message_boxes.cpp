#include "ui/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>
#include <array>

namespace tikos {
namespace {

struct TestState {
    bool on = false;
    QList<bool> answers;
    QList<MessageBoxes::Record> records;
};

TestState& testState() {
    static TestState state;
    return state;
}

// The place of a box of size `box` (its frame included) beside `window`'s frame, within the
// screen's free area: to its right, else to its left, else below it, else above it. Where none
// fits (a small screen, a large scale), the one of them moved into the screen that covers the
// least of the window.
QPoint besidePlace(const QRect& window, const QSize& box, const QRect& screen) {
    constexpr int kGap = 8;
    // Within the screen where it fits; a box larger than the screen keeps to its top left.
    const auto within = [](int v, int low, int high) { return std::max(low, std::min(v, high)); };
    const auto onScreen = [&](QPoint p) {
        return QPoint(within(p.x(), screen.left(), screen.right() + 1 - box.width()),
                      within(p.y(), screen.top(), screen.bottom() + 1 - box.height()));
    };
    const auto candidates = std::to_array<QPoint>({
        {window.right() + 1 + kGap, window.top()},
        {window.left() - kGap - box.width(), window.top()},
        {window.left(), window.bottom() + 1 + kGap},
        {window.left(), window.top() - kGap - box.height()},
    });
    QPoint best = onScreen(candidates[0]);
    qint64 leastCovered = -1;
    for (const QPoint& c : candidates) {
        const QPoint p = onScreen(c);
        const QRect covered = QRect(p, box).intersected(window);
        const qint64 area = covered.isEmpty() ? 0 : qint64(covered.width()) * covered.height();
        if (area == 0 && p == c) {
            return p;
        }
        if (leastCovered < 0 || area < leastCovered) {
            leastCovered = area;
            best = p;
        }
    }
    return best;
}

// A notice box that places itself beside its window once it knows its own size, which the
// message box works out only as it is shown.
class BoxBeside : public QMessageBox {
public:
    BoxBeside(QWidget* window, const QString& title, const QString& text)
        : QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, window),
          window_(window) {}

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (window_ == nullptr || window_->screen() == nullptr) {
            return;
        }
        // The window manager's frame of the window, and the same frame assumed around the box
        // that has none yet.
        const QRect frame = window_->frameGeometry();
        const QMargins decoration(window_->geometry().left() - frame.left(),
                                  window_->geometry().top() - frame.top(),
                                  frame.right() - window_->geometry().right(),
                                  frame.bottom() - window_->geometry().bottom());
        const QSize box = size().grownBy(decoration);
        const QPoint place = besidePlace(frame, box, window_->screen()->availableGeometry());
        // The box has no frame yet, so its position is its inside's: the frame goes round it.
        move(place + QPoint(decoration.left(), decoration.top()));
    }

private:
    QPointer<QWidget> window_;
};

QString applicationTitle() {
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Tikoš") : name;
}

} // namespace

void MessageBoxes::critical(QWidget* parent, const QString& text) {
    auto& t = testState();
    if (t.on) {
        t.records.append({QStringLiteral("critical"), applicationTitle(), text});
        return;
    }
    build(QStringLiteral("critical"), parent, applicationTitle(), text)->exec();
}

bool MessageBoxes::askYesNo(QWidget* parent, const QString& title, const QString& text) {
    auto& t = testState();
    if (t.on) {
        t.records.append({QStringLiteral("question"), title, text});
        return t.answers.isEmpty() ? false : t.answers.takeFirst();
    }
    return build(QStringLiteral("question"), parent, title, text)->exec() == QMessageBox::Yes;
}

void MessageBoxes::information(QWidget* parent, const QString& title, const QString& text) {
    auto& t = testState();
    if (t.on) {
        t.records.append({QStringLiteral("information"), title, text});
        return;
    }
    build(QStringLiteral("information"), parent, title, text)->exec();
}

void MessageBoxes::notice(QWidget* parent, const QString& title, const QString& text) {
    auto& t = testState();
    if (t.on) {
        t.records.append({QStringLiteral("information"), title, text});
        return;
    }
    QMessageBox* box = build(QStringLiteral("information"), parent, title, text).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void MessageBoxes::noticeBeside(QPointer<QMessageBox>& open, QWidget* window, const QString& title,
                                const QString& text) {
    auto& t = testState();
    if (t.on) {
        t.records.append({QStringLiteral("information"), title, text});
        return;
    }
    if (open.isNull()) {
        auto* box = new BoxBeside(window, title, text);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        open = box;
    } else {
        open->setText(text);
    }
    open->show();
    open->raise();
    open->activateWindow();
}

std::unique_ptr<QMessageBox> MessageBoxes::build(const QString& kind, QWidget* parent,
                                                 const QString& title, const QString& text) {
    std::unique_ptr<QMessageBox> box;
    if (kind == QLatin1String("question")) {
        box = std::make_unique<QMessageBox>(QMessageBox::Critical, title, text,
                                            QMessageBox::Yes | QMessageBox::No, parent);
    } else if (kind == QLatin1String("information")) {
        box = std::make_unique<QMessageBox>(QMessageBox::Information, title, text, QMessageBox::Ok,
                                            parent);
    } else {
        box = std::make_unique<QMessageBox>(QMessageBox::Critical, title, text, QMessageBox::Ok,
                                            parent);
    }
    // A text is shown as it is: one that came from outside (a server's answer) is no web page.
    box->setTextFormat(Qt::PlainText);
    return box;
}

void MessageBoxes::setTestMode(bool on) {
    testState().on = on;
    testState().answers.clear();
    testState().records.clear();
}

void MessageBoxes::setNextAnswers(QList<bool> yes) {
    testState().answers = std::move(yes);
}

QList<MessageBoxes::Record> MessageBoxes::takeRecords() {
    return std::exchange(testState().records, {});
}

void reportError(const std::exception& error) {
    MessageBoxes::critical(QApplication::activeWindow(),
                           QString::fromUtf8(error.what()) + QLatin1Char('.'));
}

void reportUnknownError() {
    MessageBoxes::critical(QApplication::activeWindow(), QStringLiteral("Neznámá chyba."));
}

} // namespace tikos
