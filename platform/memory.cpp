/*
 * Trims glibc's heaps; a no-op with other C libraries.
 */
#include "platform/memory.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tikos::platform {

void returnFreedMemory() {
#ifdef __GLIBC__
    // 0 asks for no extra slack atop the main heap.
    malloc_trim(0);
#endif
}

} // namespace tikos::platform
