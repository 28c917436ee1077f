#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tikos {

// Spin buttons bound to an entry field: an up and a down arrow stacked on the field's right
// edge. They take no focus of their own; a click puts the focus into the field.
class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QWidget* parent = nullptr);

    void setAssociate(QLineEdit* field) { associate_ = field; }
    [[nodiscard]] QLineEdit* associate() const { return associate_; }
    [[nodiscard]] QToolButton* upButton() const { return up_; }
    [[nodiscard]] QToolButton* downButton() const { return down_; }

signals:
    // +1 for up, -1 for down.
    void stepped(int delta);

private:
    void press(int delta);

    QToolButton* up_;
    QToolButton* down_;
    QLineEdit* associate_ = nullptr;
};

} // namespace tikos
