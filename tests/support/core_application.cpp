#include "support/core_application.h"

#include <QCoreApplication>
#include <array>
#include <string>

namespace tikos::test {

void startCoreApplication(const char* programName) {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // The object keeps argc and argv for its whole life. It is made in place, not on the heap:
    // made last, it is destroyed first at the program's end, before the toolkit's own globals.
    static int argc = 1;
    static std::string name = programName;
    static std::array<char*, 2> argv{name.data(), nullptr};
    static QCoreApplication app(argc, argv.data());
}

} // namespace tikos::test
