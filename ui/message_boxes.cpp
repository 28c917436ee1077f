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
    QMessageBox::critical(parent, applicationTitle(), text);
}

bool MessageBoxes::askYesNo(QWidget* parent, const QString& title, const QString& text) {
    auto& t = testState();
    if (t.on) {
        t.records.append({QStringLiteral("question"), title, text});
        return t.answers.isEmpty() ? false : t.answers.takeFirst();
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

void MessageBoxes::information(QWidget* parent, const QString& title, const QString& text) {
    auto& t = testState();
    if (t.on) {
        t.records.append({QStringLiteral("information"), title, text});
        return;
    }
    QMessageBox::information(parent, title, text);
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
