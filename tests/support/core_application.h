#pragma once

namespace tikos::test {

// Makes the one application object of a test program without windows, named as the program, at
// the first call; later calls find it made. It lives until the program ends.
void startCoreApplication(const char* programName);

} // namespace tikos::test
