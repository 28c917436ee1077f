#pragma once

#include <thread>

namespace tikos::platform {

// The font configuration (its files and the caches of the installed fonts) is read once in a
// process, when the toolkit first needs a font: some 10 ms at the start, before the main window
// can be laid out. This reads it on a worker while the toolkit connects to the display, and the
// toolkit finds it read.
//
// The toolkit takes the launcher's startup id out of the environment as it connects, which must
// not change under the worker's reads of it: where there is such an id, nothing is read ahead
// and the toolkit reads the configuration itself, as before.
class FontConfigPreload {
public:
    FontConfigPreload();
    ~FontConfigPreload();
    FontConfigPreload(const FontConfigPreload&) = delete;
    FontConfigPreload& operator=(const FontConfigPreload&) = delete;
    FontConfigPreload(FontConfigPreload&&) = delete;
    FontConfigPreload& operator=(FontConfigPreload&&) = delete;

    // Until the configuration has been read; at once when nothing is read ahead or it is done.
    void wait();

private:
    std::thread worker_;
};

} // namespace tikos::platform
