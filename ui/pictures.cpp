#include "ui/pictures.h"

#include "core/picture_ratios.h"

namespace tikos {

namespace {

QString fileName(const QString& stem, double ratio) {
    return stem + QString::fromStdString(pictureRatioSuffix(ratio)) + QStringLiteral(".png");
}

} // namespace

QPixmap pictureAtRatio(const QString& stem, double ratio) {
    QPixmap picture(fileName(stem, ratio));
    picture.setDevicePixelRatio(ratio);
    return picture;
}

void addPictures(QIcon& icon, const QString& stem) {
    for (const double r : kPictureRatios) {
        // No size given: each is filed under the pixels it has.
        icon.addFile(fileName(stem, r));
    }
}

} // namespace tikos
