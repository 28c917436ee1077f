/*
 * Stacks two arrow buttons and routes both through press, which hands the focus to the associated
 * field, if one is set, and emits a signed step; no value is kept here, so counting is up to the
 * receiver.
 */
#include "ui/updown.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tikos {

UpDown::UpDown(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (auto* b : {up_, down_}) {
        b->setFocusPolicy(Qt::NoFocus);
        // Holding an arrow down repeats clicked, and so press and stepped.
        b->setAutoRepeat(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setAccessibleName(QStringLiteral("Nahoru"));
    down_->setAccessibleName(QStringLiteral("Dolů"));
    connect(up_, &QToolButton::clicked, this, [this] { press(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { press(-1); });
}

void UpDown::press(int delta) {
    if (associate_ != nullptr) {
        associate_->setFocus(Qt::MouseFocusReason);
    }
    emit stepped(delta);
}

} // namespace tikos
