#include "ui/pictures.h"

#include "core/picture_ratios.h"

#include <QApplication>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <cmath>
#include <utility>

namespace tikos {

namespace {

QString fileName(const QString& stem, double ratio) {
    return stem + QString::fromStdString(pictureRatioSuffix(ratio)) + QStringLiteral(".png");
}

// The program's pictures are read in the format their names' suffix names (PNG, which the
// toolkit reads itself): left to guess, the reader would first load each of the toolkit's image
// plugins (and the libraries they use) to ask whether it knows the format.
QImage readPicture(const QString& name) {
    QImageReader reader(name, QFileInfo(name).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QSize pictureSize(const QString& name) {
    QImageReader reader(name, QFileInfo(name).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader.size();
}

// The scale a picture file is read at: 2 to 9 for a name ending in "@2x" to "@9x" (what the
// image reader marks), else 1.
qreal fileScale(const QString& name) {
    if (qEnvironmentVariableIsSet("QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING")) {
        return 1;
    }
    const QString base = QFileInfo(name).baseName();
    if (base.size() >= 3 && base.at(base.size() - 3) == u'@' && base.back() == u'x') {
        const QChar n = base.at(base.size() - 2);
        if (n >= u'2' && n <= u'9') {
            return n.unicode() - u'0';
        }
    }
    return 1;
}

// The pictures of an icon as files with their sizes and scales. Every size asked for is matched
// as Qt's own icon of added files matches it, so that the window manager, the tray and the task
// bar get the same pixels: of two pictures of different scales the one nearer the scale asked
// for, of one scale the smallest that covers the size, else the largest; a picture larger than
// the size shrinks to it; a mode other than Normal is drawn by the style from the Normal picture.
class FileIconEngine final : public QIconEngine {
public:
    struct File {
        QString name;
        QSize size;
        qreal scale = 1;
    };

    explicit FileIconEngine(QList<File> files) : files_(std::move(files)) {}

    // In layout pixels: of the pictures at scale 1.
    QSize actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
        const File* file = bestMatch(size, 1);
        return file == nullptr ? QSize() : fitted(file->size, size);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/,
                         qreal scale) override {
        const File* file = bestMatch(size, scale);
        if (file == nullptr) {
            return {};
        }
        // Read past the pixmap cache, which would keep what this engine gives back.
        QPixmap picture = QPixmap::fromImage(readPicture(file->name));
        if (picture.isNull()) {
            return picture;
        }
        const QSize shown = fitted(picture.size(), size);
        if (picture.size() != shown) {
            picture = picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        if (mode != QIcon::Normal) {
            QStyleOption option(0);
            option.palette = QGuiApplication::palette();
            QPixmap drawn = QApplication::style()->generatedIconPixmap(mode, picture, &option);
            if (!drawn.isNull()) {
                picture = drawn;
            }
        }
        return picture;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const QPaintDevice* device = painter->device();
        const qreal ratio =
            device != nullptr ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off) {
            for (const File& file : files_) {
                sizes << file.size;
            }
        }
        return sizes;
    }

    bool isNull() override { return files_.isEmpty(); }
    [[nodiscard]] QIconEngine* clone() const override { return new FileIconEngine(files_); }
    [[nodiscard]] QString key() const override { return QStringLiteral("tikos.files"); }

private:
    static int area(const QSize& s) { return s.width() * s.height(); }

    // Shrunk to fit the size asked for, its sides in proportion.
    static QSize fitted(QSize actual, const QSize& asked) {
        if (actual.width() > asked.width() || actual.height() > asked.height()) {
            actual.scale(asked, Qt::KeepAspectRatio);
        }
        return actual;
    }

    // Of the picture met now and the best so far: the nearer scale, of one scale the smallest
    // that covers the size, else the largest; of equal ones the one met now.
    static const File* better(const QSize& size, qreal scale, const File* now, const File* best) {
        if (now->scale != best->scale) {
            return std::abs(now->scale - scale) < std::abs(best->scale - scale) ? now : best;
        }
        const int a = area(now->size);
        const int b = area(best->size);
        const int chosen = std::min(a, b) >= area(size) ? std::min(a, b) : std::max(a, b);
        return chosen == a ? now : best;
    }

    [[nodiscard]] const File* bestMatch(const QSize& size, qreal scale) const {
        const File* best = nullptr;
        for (const File& file : files_) {
            best = best == nullptr ? &file : better(size, scale, &file, best);
        }
        return best;
    }

    QList<File> files_;
};

} // namespace

QPixmap pictureAtRatio(const QString& stem, double ratio) {
    QPixmap picture = QPixmap::fromImage(readPicture(fileName(stem, ratio)));
    picture.setDevicePixelRatio(ratio);
    return picture;
}

QStringList picturesAtEveryRatio(const QString& stem) {
    QStringList files;
    for (const double r : kPictureRatios) {
        files << fileName(stem, r);
    }
    return files;
}

QIcon iconOfFiles(const QStringList& files) {
    QList<FileIconEngine::File> read;
    for (const QString& name : files) {
        const QSize size = pictureSize(name);
        if (size.isValid()) {
            read.push_back({name, size, fileScale(name)});
        }
    }
    return QIcon(new FileIconEngine(std::move(read)));
}

} // namespace tikos
