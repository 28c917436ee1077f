#include "ui/application.h"

#include "ui/message_boxes.h"

namespace tikos {

TikosApplication::TikosApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Tikoš"));
    setApplicationDisplayName(QStringLiteral("Tikoš"));
    setQuitOnLastWindowClosed(false);
}

bool TikosApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportError(e);
    } catch (...) {
        reportUnknownError();
    }
    return false;
}

} // namespace tikos
