#pragma once

#include <QLabel>

namespace tikos {

// A label of several lines, left and top aligned, whose lines stand a fixed pitch apart: the
// windows place other controls on its lines by that pitch, while the toolkit would space them by
// the face's own line height. Without a pitch it is a plain label.
class LineLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(int linePitch READ linePitch WRITE setLinePitch)
public:
    using QLabel::QLabel;

    [[nodiscard]] int linePitch() const { return linePitch_; }
    void setLinePitch(int pixels);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int linePitch_ = 0;
};

} // namespace tikos
