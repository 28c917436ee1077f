#pragma once

#include <QApplication>

namespace tikos {

// The application object: the last catch for an error escaping any event handler, which is
// reported in a message box while the program runs on.
class TikosApplication : public QApplication {
    Q_OBJECT
public:
    TikosApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace tikos
