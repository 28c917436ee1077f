#include "ui/clock_face.h"

#include "core/picture_ratios.h"
#include "ui/accessibility.h"
#include "ui/pictures.h"

#include <QLabel>

namespace tikos {
namespace {

constexpr int kDigitWidth = 54;
constexpr int kSeparatorWidth = 20;
constexpr int kBoxTop = 4;
constexpr int kBoxHeight = 81;
constexpr int kFirstBoxLeft = 17;
constexpr std::size_t kSeparator = 10;

// Which of the eight boxes shows the separator, and which time digit each of the others shows.
constexpr std::array<int, 8> kDigitOfBox{0, 1, -1, 2, 3, -1, 4, 5};

} // namespace

ClockFace::ClockFace(QWidget* parent) : QWidget(parent) {
    static const std::array<const char*, 8> names{"h1", "h2",         "separator1", "m1",
                                                  "m2", "separator2", "s1",         "s2"};
    int left = kFirstBoxLeft;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        auto* box = new QLabel(this);
        box->setObjectName(QString::fromLatin1(names.at(i)));
        box->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
        const int width = kDigitOfBox.at(i) < 0 ? kSeparatorWidth : kDigitWidth;
        box->setGeometry(left, kBoxTop, width, kBoxHeight);
        left += width;
        boxes_.at(i) = box;
    }
    setAccessibleRole(this, QAccessible::StaticText, true);
    setAccessibleDescription(QStringLiteral("Nynější čas"));
    loadPictures();
    boxes_[2]->setPixmap(pictures_[kSeparator]);
    boxes_[5]->setPixmap(pictures_[kSeparator]);
}

// The pictures as drawn for the pixel ratio the window shows at (before it is first shown, its
// screen's); true when that ratio is not the one of the pictures held until now.
[[gnu::hot]] bool ClockFace::loadPictures() {
    const double ratio = pictureRatioFor(devicePixelRatioF());
    if (ratio == picturesRatio_) {
        return false;
    }
    picturesRatio_ = ratio;
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        pictures_.at(i) = pictureAtRatio(QStringLiteral(":/digits/%1").arg(i), ratio);
    }
    return true;
}

[[gnu::hot]] QRegion ClockFace::showTime(const std::string& sixDigits) {
    shown_ = sixDigits;
    QRegion changed;
    // On a screen of another scale every box takes the pictures drawn for it.
    if (loadPictures()) {
        shownDigits_.fill(-1);
        for (QLabel* separator : {boxes_[2], boxes_[5]}) {
            separator->setPixmap(pictures_[kSeparator]);
            changed += separator->geometry();
        }
    }
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const int place = kDigitOfBox.at(i);
        if (place < 0) {
            continue;
        }
        const auto at = static_cast<std::size_t>(place);
        const int digit = sixDigits.at(at) - '0';
        if (shownDigits_.at(at) != digit) {
            boxes_.at(i)->setPixmap(pictures_.at(static_cast<std::size_t>(digit)));
            shownDigits_.at(at) = digit;
            changed += boxes_.at(i)->geometry();
        }
    }
    return changed;
}

QRegion ClockFace::redraw() {
    return shown_.empty() ? QRegion() : showTime(shown_);
}

void ClockFace::describe(const QString& hoursAndMinutes) {
    if (accessibleName() != hoursAndMinutes) {
        setAccessibleName(hoursAndMinutes);
    }
}

} // namespace tikos
