#include "platform/tray_icon.h"

#include <QSystemTrayIcon>

namespace tikos::platform {
namespace {

class SystemTrayIcon final : public TrayIcon {
public:
    SystemTrayIcon() : icon_(this) {
        connect(&icon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // The second press of a double click is reported on its own; it starts no
                    // new click.
                    if (reason == QSystemTrayIcon::Trigger) {
                        emit clicked();
                    }
                });
    }
    void setIcon(const QIcon& icon) override { icon_.setIcon(icon); }
    // The hint's line break is a CR; the desktop's tooltip wants a newline.
    void setHint(const QString& hint) override {
        hint_ = hint;
        QString shown = hint;
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        icon_.setToolTip(shown);
    }
    [[nodiscard]] QString hint() const override { return hint_; }
    void showBalloon(const QString& title, const QString& text, int msecs) override {
        icon_.showMessage(title, text, QSystemTrayIcon::NoIcon, msecs);
    }
    void setMenu(QMenu* menu) override { icon_.setContextMenu(menu); }
    void show() override { icon_.show(); }

private:
    QSystemTrayIcon icon_;
    QString hint_;
};

} // namespace

std::unique_ptr<TrayIcon> makeSystemTrayIcon() {
    return std::make_unique<SystemTrayIcon>();
}

} // namespace tikos::platform
