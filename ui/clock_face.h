#pragma once

#include <QPixmap>
#include <QRegion>
#include <QWidget>
#include <array>
#include <string>

class QLabel;

namespace tikos {

// The clock face: six digit pictures and two separators, drawn for the pixel ratio of the
// screen the window shows on. Assistive technology reads it as one text, the time to the minute;
// its pictures say nothing.
class ClockFace : public QWidget {
    Q_OBJECT
public:
    explicit ClockFace(QWidget* parent = nullptr);

    // Shows the six digits of a time ("072905"). Most seconds change one picture; the others are
    // left alone. Returns the area that changed, in this widget's coordinates.
    QRegion showTime(const std::string& sixDigits);
    // The same time again, in the pictures of the screen the window now shows on (a move to a
    // screen of another scale); the area that changed.
    QRegion redraw();
    // What assistive technology reads: "07:29". Told as changed only when it changes.
    void describe(const QString& hoursAndMinutes);

    // The boxes from left to right: two digits, a separator, two, a separator, two.
    [[nodiscard]] std::array<QLabel*, 8> boxes() const { return boxes_; }
    // The pictures of the digits 0 to 9 and of the separator (10), at the current ratio.
    [[nodiscard]] const std::array<QPixmap, 11>& pictures() const { return pictures_; }

private:
    bool loadPictures();

    std::array<QLabel*, 8> boxes_{};
    std::array<QPixmap, 11> pictures_;
    double picturesRatio_ = 0; // the device pixel ratio pictures_ are drawn for
    std::array<int, 6> shownDigits_{-1, -1, -1, -1, -1, -1};
    std::string shown_; // the six digits on the face now
};

} // namespace tikos
