#include <QtCore/qglobal.h>

// The pictures and the version text live in a library; naming their initialisers keeps the
// linker from dropping them.
static void initTikosResources() {
    Q_INIT_RESOURCE(tikos);
    Q_INIT_RESOURCE(version);
}

namespace tikos {
void initResources() {
    initTikosResources();
}
} // namespace tikos
