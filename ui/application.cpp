#include "ui/application.h"

#include "platform/font_config.h"
#include "platform/trusted_file.h"
#include "ui/accessibility.h"
#include "ui/focus_style.h"
#include "ui/message_boxes.h"

#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>
#include <array>

namespace tikos {
namespace {

// The windows are laid out in pixels for Tahoma's metrics. Debian's fonts-wine has a Tahoma
// drawn to them, in a folder that fontconfig does not search; without it the windows fall back
// to the system's sans-serif face. (Arial's metrics come from Liberation Sans, which fontconfig
// already offers under that name.)
constexpr const char* kFaceFolder = "/usr/share/wine/fonts";
constexpr std::array<const char*, 2> kFaces = {"tahoma.ttf", "tahomabd.ttf"};
constexpr std::size_t kMaxFaceBytes = 16U << 20U;

// This Tahoma asks, through the "use typographic metrics" bit of its OS/2 table, to be measured
// by its typographic ascent and line gap. Windows measures it by its win ascent and descent:
// 16 pixels a line at 13 pixels, the baseline 13 pixels down, where the layouts expect both. The
// bit is cleared, so the toolkit takes the same metrics.
void measureAsWindowsDoes(QByteArray& face) {
    const auto u16 = [&](qsizetype at) {
        return (static_cast<unsigned>(static_cast<unsigned char>(face[at])) << 8U) |
               static_cast<unsigned char>(face[at + 1]);
    };
    const auto u32 = [&](qsizetype at) { return (u16(at) << 16U) | u16(at + 2); };
    constexpr qsizetype kDirectory = 12;
    constexpr qsizetype kRecord = 16;
    constexpr qsizetype kFsSelectionLow = 63; // low byte of fsSelection in the OS/2 table
    constexpr unsigned char kUseTypoMetrics = 0x80;
    if (face.size() < kDirectory) {
        return;
    }
    const unsigned tables = u16(4);
    for (unsigned i = 0; i < tables; ++i) {
        const qsizetype record = kDirectory + static_cast<qsizetype>(i) * kRecord;
        if (record + kRecord > face.size()) {
            return;
        }
        if (face.mid(record, 4) == "OS/2") {
            const qsizetype at = static_cast<qsizetype>(u32(record + 8)) + kFsSelectionLow;
            if (at < face.size()) {
                face[at] = static_cast<char>(static_cast<unsigned char>(face[at]) &
                                             static_cast<unsigned char>(~kUseTypoMetrics));
            }
            return;
        }
    }
}

void loadFaces() {
    for (const char* name : kFaces) {
        const auto bytes =
            platform::readTrustedFile(std::filesystem::path(kFaceFolder) / name, kMaxFaceBytes);
        if (bytes) {
            QByteArray face(bytes->data(), static_cast<qsizetype>(bytes->size()));
            measureAsWindowsDoes(face);
            QFontDatabase::addApplicationFontFromData(face);
        }
    }
}

} // namespace

TikosApplication::TikosApplication(int& argc, char** argv, platform::FontConfigPreload* fontConfig)
    : QApplication(argc, argv) {
    // The window titles are the windows' own captions: no display name, which the toolkit would
    // append to each of them.
    setApplicationName(QStringLiteral("Tikoš"));
    setQuitOnLastWindowClosed(false);
    setStyle(new FocusStyle);
    installAccessibility();
    if (fontConfig != nullptr) {
        fontConfig->wait();
    }
    loadFaces();
    // The program speaks Czech whatever the system's language, the toolkit's own buttons, dialogs
    // and menus too.
    auto* czech = new QTranslator(this);
    if (czech->load(QStringLiteral("qtbase_cs"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(czech);
    }
}

[[gnu::hot]] bool TikosApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportError(e);
    } catch (...) {
        reportUnknownError();
    }
    return false;
}

} // namespace tikos
