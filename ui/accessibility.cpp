/*
 * Gives chosen widgets another accessible role by way of dynamic properties. setAccessibleRole
 * stores role and leaf flag on the widget; the toolkit later calls factory, which reads them back
 * and builds a RoleInterface. The factory must therefore be installed before the toolkit makes
 * interfaces for such widgets. The announce functions only send events about windows that already
 * exist.
 */
#include "ui/accessibility.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QWidget>

namespace tikos {
namespace {

constexpr const char* kRoleProperty = "tikosAccessibleRole";
constexpr const char* kLeafProperty = "tikosAccessibleLeaf";

class RoleInterface final : public QAccessibleWidget {
public:
    RoleInterface(QWidget* widget, QAccessible::Role role, bool leaf)
        : QAccessibleWidget(widget, role), leaf_(leaf) {}

    // With leaf_ set, the four child queries agree that there is nothing inside: 0, null, -1,
    // null. Change them together, or a reader could reach a child that the count denies.
    [[nodiscard]] int childCount() const override {
        return leaf_ ? 0 : QAccessibleWidget::childCount();
    }
    [[nodiscard]] QAccessibleInterface* child(int index) const override {
        return leaf_ ? nullptr : QAccessibleWidget::child(index);
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override {
        return leaf_ ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override {
        return leaf_ ? nullptr : QAccessibleWidget::childAt(x, y);
    }

    // The toolkit's own balloon has no name: it is read as what it shows, title and text.
    [[nodiscard]] QString text(QAccessible::Text t) const override {
        QString own = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || !own.isEmpty() || !isBalloon(widget())) {
            return own;
        }
        QStringList parts;
        // Labels without text, such as one holding only a picture, add nothing. Labels "Alarm" and
        // "07:30" are read as "Alarm 07:30".
        for (const QLabel* label : widget()->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                parts << label->text();
            }
        }
        return parts.join(QLatin1Char(' '));
    }

    // Matched by class name, as the balloon's class is private to the toolkit.
    static bool isBalloon(const QWidget* w) { return w->inherits("QBalloonTip"); }

private:
    bool leaf_;
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    // The balloon the tray draws itself, where the desktop has no notification server, is a
    // notification like the program's own alert window.
    if (className == QLatin1String("QBalloonTip")) {
        return new RoleInterface(widget, QAccessible::Notification, false);
    }
    const QVariant role = widget->property(kRoleProperty);
    // Null leaves the widget to the toolkit's other factories, so unmarked widgets keep their
    // usual interface.
    if (!role.isValid()) {
        return nullptr;
    }
    return new RoleInterface(widget, static_cast<QAccessible::Role>(role.toInt()),
                             widget->property(kLeafProperty).toBool());
}

} // namespace

void installAccessibility() {
    QAccessible::installFactory(factory);
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role, bool leaf) {
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    widget->setProperty(kLeafProperty, leaf);
    // An interface made before (a name given in the form already asks for one) is made anew.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget)) {
        // The toolkit caches interfaces, and a role is fixed at construction: a kept one would
        // still report the old role.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

void announceAlert(QWidget* window) {
    QAccessibleEvent event(window, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void announceOwnBalloon() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A balloon that is still hidden is skipped, so the call must follow its showing.
        if (RoleInterface::isBalloon(w) && w->isVisible()) {
            QAccessibleEvent shown(w, QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&shown);
            announceAlert(w);
        }
    }
}

} // namespace tikos
