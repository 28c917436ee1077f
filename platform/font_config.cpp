#include "platform/font_config.h"

#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <system_error>

namespace tikos::platform {

FontConfigPreload::FontConfigPreload() {
    if (std::getenv("DESKTOP_STARTUP_ID") != nullptr) {
        return;
    }
    // Without threads to spare, the toolkit reads the configuration at its first font.
    try {
        worker_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
    }
}

FontConfigPreload::~FontConfigPreload() {
    wait();
}

void FontConfigPreload::wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

} // namespace tikos::platform
