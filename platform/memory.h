#pragma once

namespace tikos::platform {

// Gives the memory freed so far back to the system, from every heap of the process: a large
// picture or a library's buffers freed after an alarm would otherwise stay counted to the
// program until the allocator happens to need the room again.
void returnFreedMemory();

} // namespace tikos::platform
