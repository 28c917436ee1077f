#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace tikos {

// The picture in the resources under the stem (":/digits/3"), drawn for the given ratio of
// kPictureRatios, and marked with that ratio so that it shows at its size in layout pixels.
[[nodiscard]] QPixmap pictureAtRatio(const QString& stem, double ratio);

// The files of the picture under the stem (":/icons/window_16") at every ratio it is drawn for,
// finest last.
[[nodiscard]] QStringList picturesAtEveryRatio(const QString& stem);

// An icon of picture files, each filed under the pixels it has: a size asked for is given the
// picture that QIcon::addFile would give, but the picture is read from its file when asked for
// and not kept (an icon that decodes every file at once holds them all for the program's life).
// Of two files of one size the later is shown. Only their headers are read here.
[[nodiscard]] QIcon iconOfFiles(const QStringList& files);

} // namespace tikos
