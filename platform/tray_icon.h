#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QMenu;
class QIcon;

namespace tikos::platform {

// The notification-area icon: a hint, a balloon, a pop-up menu and a click.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayIcon() override = default;

    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setHint(const QString& hint) = 0;
    [[nodiscard]] virtual QString hint() const = 0;
    // No icon in the balloon; the time is a request, the desktop decides.
    virtual void showBalloon(const QString& title, const QString& text, int msecs) = 0;
    virtual void setMenu(QMenu* menu) = 0;
    virtual void show() = 0;

signals:
    // A left click; a double click counts as one click.
    void clicked();
};

// The desktop's notification area.
std::unique_ptr<TrayIcon> makeSystemTrayIcon();

} // namespace tikos::platform
