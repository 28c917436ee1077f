#pragma once

#include <QApplication>

namespace tikos {

namespace platform {
class FontConfigPreload;
}

// The application object: the last catch for an error escaping any event handler, which is
// reported in a message box while the program runs on.
class TikosApplication : public QApplication {
    Q_OBJECT
public:
    // fontConfig: the font configuration being read ahead, waited for before the program's faces
    // are added.
    TikosApplication(int& argc, char** argv, platform::FontConfigPreload* fontConfig = nullptr);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace tikos
