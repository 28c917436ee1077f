#include <QApplication>
#include <gtest/gtest.h>

// Window tests need one application object for the whole program.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tikoš"));
    return RUN_ALL_TESTS();
}
