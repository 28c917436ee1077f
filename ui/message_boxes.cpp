#include "ui/message_boxes.h"

#include <QApplication>
#include <QMessageBox>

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
