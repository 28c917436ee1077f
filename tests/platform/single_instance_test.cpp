#include "platform/single_instance.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace tikos::platform {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "single_instance_test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    // A short path: a socket's path has room for 107 bytes only, as in the user's runtime folder.
    QTemporaryDir folder{QStringLiteral("/tmp/tikos-si-XXXXXX")};
};

// The lock is the kernel's per open file, so a second holder in this same process is refused
// exactly as another process would be.
TEST_F(SingleInstanceTest, SecondStartAsksTheFirstAndIsNotFirst) {
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.isFirst());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    for (int start = 1; start <= 2; ++start) {
        SingleInstance later(folder.path());
        EXPECT_FALSE(later.isFirst());
        EXPECT_TRUE(test::waitUntil([&] { return asked.count() == start; }, 5000))
            << "the running one was not asked to show its window";
    }
    QTest::qWait(50);
    EXPECT_EQ(asked.count(), 2) << "one request per start";
}

TEST_F(SingleInstanceTest, EndedOrCrashedInstanceBlocksNothing) {
    {
        SingleInstance first(folder.path());
        ASSERT_TRUE(first.isFirst());
    }
    SingleInstance next(folder.path());
    EXPECT_TRUE(next.isFirst());
}

TEST_F(SingleInstanceTest, StaleSocketFileIsReplaced) {
    // What a killed Tikoš leaves: the socket file, no lock holder.
    QFile stale(folder.filePath(QStringLiteral("tikos.socket")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.isFirst());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    SingleInstance later(folder.path());
    EXPECT_FALSE(later.isFirst());
    EXPECT_TRUE(test::waitUntil([&] { return asked.count() == 1; }, 5000));
}

TEST_F(SingleInstanceTest, FolderIsMadeWhenMissing) {
    const QString nested = folder.filePath(QStringLiteral("a/b"));
    SingleInstance first(nested);
    EXPECT_TRUE(first.isFirst());
    EXPECT_TRUE(QDir(nested).exists());
    SingleInstance later(nested);
    EXPECT_FALSE(later.isFirst());
}

} // namespace
} // namespace tikos::platform
