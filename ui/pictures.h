#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tikos {

// The picture in the resources under the stem (":/digits/3"), drawn for the given ratio of
// kPictureRatios, and marked with that ratio so that it shows at its size in layout pixels.
[[nodiscard]] QPixmap pictureAtRatio(const QString& stem, double ratio);

// Adds the picture under the stem (":/icons/window_16") to the icon at every ratio it is drawn
// for; the icon then hands each scale its own pixels.
void addPictures(QIcon& icon, const QString& stem);

} // namespace tikos
