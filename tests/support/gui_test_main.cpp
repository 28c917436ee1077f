#include "ui/application.h"
#include "ui/message_boxes.h"

#include <gtest/gtest.h>

// Window tests need one application object for the whole program; message boxes are recorded,
// never shown.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    tikos::TikosApplication app(argc, argv);
    tikos::MessageBoxes::setTestMode(true);
    return RUN_ALL_TESTS();
}
