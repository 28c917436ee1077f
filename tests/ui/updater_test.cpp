#include "build_settings.h"
#include "core/conversions.h"
#include "core/signed_file.h"
#include "platform/script_runner.h"
#include "platform/signature.h"
#include "support/fakes.h"
#include "support/test_http_server.h"
#include "support/wait.h"
#include "ui/message_boxes.h"
#include "ui/updater.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <thread>

#include <netdb.h>

namespace tikos {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeServices;
using test::TestHttpServer;
using Behaviour = TestHttpServer::Behaviour;

const QString kQuestion =
    QStringLiteral("Nepodařilo se stáhnout novou verzi. Přejete si to zkusit znovu?");
// The status line of the download.
const QString kDownloadingText = QStringLiteral("Stahuji novou verzi…");
const QString kDownloadedText = QStringLiteral("Nová verze se nainstaluje po ukončení Tikoše.");
const QString kSignatureBytes =
    QStringLiteral("Stažená verze nemá platný podpis, nic se nezměnilo.");
const QString kNotNewer = QStringLiteral("Stažená verze není novější než tato, nic se nezměnilo.");
QString failedText(const char* reason) {
    return QStringLiteral("Nepodařilo se stáhnout novou verzi: %1.").arg(QString::fromUtf8(reason));
}

template <class Pred> bool waitUntil(Pred pred, int ms = 30000) {
    return test::waitUntil(pred, ms);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

fs::perms modeOf(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

std::vector<std::string> folderContents(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A 200 answer that promises more body than it sends, then closes: the transfer breaks off.
std::string brokenOffAnswer(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body.substr(0, body.size() / 2);
}

Behaviour delayed(std::string raw, std::chrono::milliseconds delay) {
    Behaviour b = Behaviour::respond(std::move(raw));
    b.firstDelay = delay;
    return b;
}

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A newer build, signed with a key of the test's own: the program's key signs nothing
        // but the program.
        newerBuild = platform::signBytes(kContent, newerVersion(), key.secretKeyHex);
    }
    void TearDown() override {
        updater.reset();
        MessageBoxes::setNextAnswers({});
        MessageBoxes::takeRecords();
    }

    // The program installed at exe (root/bin/tikos unless given) and started. An exe whose
    // folder does not exist is not installed.
    void start(fs::path exe = {}) {
        if (exe.empty()) {
            exe = fakes->root / "bin" / "tikos";
        }
        if (fs::is_directory(exe.parent_path())) {
            writeFile(exe, "old build");
            fs::permissions(exe, fs::perms(0750), fs::perm_options::replace);
        }
        exePath = exe;
        updater = std::make_unique<Updater>(build::kVersionText, exe, nullptr);
        updater->setServers({TestHttpServer::host(), TestHttpServer::host()},
                            {test::refusedPort(), test::refusedPort()});
        updater->setSigningKey(key.publicKeyHex);
        updater->setScriptRunner([this](const fs::path& script) {
            started.push_back(script);
            return true;
        });
        // Stands in for the installed runner.
        updater->setRunnerCheck([](const fs::path&) { return true; });
        // What the About window does with what it is told.
        QObject::connect(updater.get(), &Updater::checkEnded, [this] { ++checks; });
        QObject::connect(updater.get(), &Updater::downloadEndedBeforeQuit,
                         [this](Updater::DownloadEnd end) {
                             endBeforeQuit = end;
                             closeProgram();
                         });
        QObject::connect(updater.get(), &Updater::downloadStatusChanged,
                         [this](const QString& state) {
                             states << state;
                             statesDuring << updater->downloadRunning();
                         });
    }

    // A close request of the main window: the exit rule, and an error it raises reported as
    // the program reports it. True when the program ends.
    bool closeProgram() {
        try {
            if (updater->queryClose()) {
                ++closes;
                return true;
            }
        } catch (const std::exception& e) {
            reportError(e);
        }
        return false;
    }

    // A new program started, and a server that gives these answers in order, then 404s.
    std::unique_ptr<TestHttpServer> freshWithServer(const std::vector<Behaviour>& answers) {
        fresh();
        auto server = std::make_unique<TestHttpServer>(
            Behaviour::respond(TestHttpServer::response(404, "Not Found", "")));
        for (const Behaviour& b : answers) {
            server->queueBehaviour(b);
        }
        start();
        return server;
    }

    // A newer build offered as after a check that server 1 missed and server 2 answered: the
    // download must go to server 2 alone.
    void offer(int port) {
        updater->setServerPorts({server1.port(), port});
        updater->setCheckResult(0, 1);
    }
    // "Aktualizovat" in the About window.
    void click() { updater->startUpdate(); }
    bool waitForEnd() {
        return waitUntil([&] { return !updater->downloadRunning(); });
    }
    // A new program on a new computer.
    void fresh() {
        updater.reset();
        closes = 0;
        endBeforeQuit.reset();
        started.clear();
        states.clear();
        statesDuring.clear();
        fakes = std::make_unique<FakeServices>();
    }

    fs::path bin() const { return exePath.parent_path(); }
    fs::path tmp() const { return bin() / "Tikos.tmp"; }
    fs::path script() const { return bin() / "aktualizace.cmd"; }

    static std::string newerVersion() { return intToStr(strToInt(build::kVersionText) + 1); }
    static inline const std::string kContent = "\x7F"
                                               "ELF the new build";
    platform::KeyPair key = platform::generateKeyPair();
    std::string newerBuild;
    std::unique_ptr<FakeServices> fakes = std::make_unique<FakeServices>();
    std::unique_ptr<Updater> updater;
    int closes = 0;                                    // closes that ended the program
    int checks = 0;                                    // checks that ended with a status
    std::optional<Updater::DownloadEnd> endBeforeQuit; // a download a quit waited for
    std::vector<fs::path> started;
    QStringList states;       // the download's status lines, in order
    QList<bool> statesDuring; // whether the download ran at each of them
    fs::path exePath;
    TestHttpServer server1; // server 1 of the check: the download never asks it
};

// The whole road: a check finds a newer build on server 2, "Aktualizovat" downloads it next to
// the program (not into the current folder), and the close writes and starts the script, whose
// real runner puts the build in place once the program has ended.
TEST_F(UpdaterTest, VerifiedBuildReplacesTheProgramAfterItEnds) {
    TestHttpServer server2;
    server2.queueBehaviour(Behaviour::respond(
        TestHttpServer::okResponse(intToStr(strToInt(build::kVersionText) + 1))));
    server2.queueBehaviour(Behaviour::respond(TestHttpServer::okResponse(newerBuild)));
    start();
#ifdef TIKOS_UPDATE_RUNNER
    updater->setScriptRunner([this](const fs::path& s) {
        started.push_back(s);
        return platform::startUpdateScript(s, TIKOS_UPDATE_RUNNER,
                                           {key.publicKeyHex, build::kVersionText});
    });
#endif
    EXPECT_EQ(updater->downloadTimes().connect, std::chrono::milliseconds(5000));
    EXPECT_EQ(updater->downloadTimes().read, std::chrono::milliseconds(30000));

    updater->setServerPorts({test::refusedPort(), server2.port()});
    updater->checkForNewVersion();
    ASSERT_TRUE(waitUntil([&] { return !updater->checkRunning() && checks == 1; }));
    ASSERT_EQ(updater->versionStatus(), 0);
    ASSERT_EQ(updater->mirror(), 1);

    click();
    EXPECT_TRUE(updater->updateRunning());
    EXPECT_TRUE(updater->downloadRunning());
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(updater->updateDownloaded());
    EXPECT_TRUE(MessageBoxes::takeRecords().isEmpty());
    ASSERT_EQ(server2.requests().size(), 2U);
    const std::string host = "127.0.0.1:" + std::to_string(server2.port());
    EXPECT_EQ(server2.requests()[1],
              "GET /aktualizace/tikos.exe HTTP/1.1\r\nHost: " + host +
                  "\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"
                  "\r\nAccept-Encoding: identity"
                  "\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n");
    EXPECT_EQ(readFile(tmp()), newerBuild);
    EXPECT_FALSE(fs::exists(fs::current_path() / "Tikos.tmp")) << "beside the program only";
    EXPECT_EQ(readFile(exePath), "old build") << "nothing replaced while the program runs";

    EXPECT_TRUE(closeProgram());
    EXPECT_EQ(closes, 1);
    ASSERT_EQ(started.size(), 1U);
    EXPECT_EQ(started[0], script());
    EXPECT_EQ(readFile(script()), "chcp 1250\r\nsleep 3\r\nmove Tikos.tmp \"tikos\" >nul\r\n"
                                  "del \"%~f0\" && EXIT.Text\r\n");
    updater.reset(); // the program ends

#ifdef TIKOS_UPDATE_RUNNER
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(script()); }, 60000));
#else
    EXPECT_EQ(platform::runUpdateScript(script(), {key.publicKeyHex, build::kVersionText}),
              platform::kScriptDone);
#endif
    EXPECT_EQ(readFile(exePath), newerBuild);
    EXPECT_EQ(modeOf(exePath), fs::perms(0750));
    EXPECT_EQ(folderContents(bin()), std::vector<std::string>{"tikos"});
}

// A name with blanks and Czech letters stands quoted in the script, in Windows-1250, and the
// runner moves the build onto it.
TEST_F(UpdaterTest, NameWithBlanksIsReplacedThroughTheRunner) {
    TestHttpServer server(Behaviour::respond(TestHttpServer::okResponse(newerBuild)));
    start(fakes->root / "bin" / fs::path(u8"Můj Tikoš"));
    offer(server.port());
    click();
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(updater->updateDownloaded());

    EXPECT_TRUE(closeProgram());
    ASSERT_EQ(started.size(), 1U);
    EXPECT_EQ(readFile(script()),
              "chcp 1250\r\nsleep 3\r\nmove Tikos.tmp \"M\xF9j Tiko\x9A\" >nul\r\n"
              "del \"%~f0\" && EXIT.Text\r\n");
    updater.reset();

    EXPECT_EQ(platform::runUpdateScript(script(), {key.publicKeyHex, build::kVersionText}),
              platform::kScriptDone);
    EXPECT_EQ(readFile(exePath), newerBuild);
    EXPECT_EQ(modeOf(exePath), fs::perms(0750));
    EXPECT_EQ(folderContents(bin()), std::vector<std::string>{"Můj Tikoš"});
}

// A body that does not verify against the built-in key is removed, nothing is asked, and the
// program then ends at a close like one that never downloaded.
TEST_F(UpdaterTest, BuildsThatFailVerificationAreDroppedAndTheCloseGoesOn) {
    std::string tampered = newerBuild;
    tampered[tampered.size() / 3] ^= 0x01;
    const std::string content = kContent;
    struct Case {
        const char* what;
        std::string body;
    };
    const auto cases = std::to_array<Case>({
        {"a changed byte", tampered},
        {"signed with another key",
         platform::signBytes(content, newerVersion(), platform::generateKeyPair().secretKeyHex)},
        {"cut short", newerBuild.substr(0, newerBuild.size() - 1)},
        {"unsigned", content},
        // Genuine, but not newer: a downgrade to an older build, or the same build again.
        {"an older signed build",
         platform::signBytes(content, intToStr(strToInt(build::kVersionText) - 1),
                             key.secretKeyHex)},
        {"the same build", platform::signBytes(content, build::kVersionText, key.secretKeyHex)},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        TestHttpServer server(Behaviour::respond(TestHttpServer::okResponse(c.body)));
        start();
        offer(server.port());
        click();
        ASSERT_TRUE(waitForEnd());
        EXPECT_FALSE(updater->updateDownloaded());
        EXPECT_TRUE(updater->updateRunning());
        EXPECT_EQ(server.requests().size(), 1U);
        EXPECT_FALSE(fs::exists(tmp()));
        EXPECT_TRUE(MessageBoxes::takeRecords().isEmpty()) << "no retry question";

        EXPECT_TRUE(closeProgram());
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(started.empty());
        EXPECT_FALSE(fs::exists(script()));
        EXPECT_EQ(readFile(exePath), "old build");
    }
}

// Each failed attempt asks; Yes tries the same server again, anything else gives up, and a
// download given up leaves no file and holds no later close back.
TEST_F(UpdaterTest, FailedAttemptsAskAndRetryTheSameServer) {
    struct Case {
        const char* what;
        std::vector<Behaviour> answers; // the server's, in order; empty: nothing listens
        QList<bool> replies;            // the user's
        int questions;
        int requests;
        bool downloaded;
    };
    const std::string notFound = TestHttpServer::response(404, "Not Found", "");
    const auto cases = std::to_array<Case>({
        {"404, Yes, then the build",
         {Behaviour::respond(notFound), Behaviour::respond(TestHttpServer::okResponse(newerBuild))},
         {true},
         1,
         2,
         true},
        {"404 twice, Yes then No",
         {Behaviour::respond(notFound), Behaviour::respond(notFound)},
         {true, false},
         2,
         2,
         false},
        {"transfer broken off, No",
         {Behaviour::respond(brokenOffAnswer(newerBuild))},
         {false},
         1,
         1,
         false},
        {"no data within the read time-out, No", {Behaviour::neverAnswer()}, {false}, 1, 1, false},
        {"connection refused, Yes then No", {}, {true, false}, 2, 0, false},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<TestHttpServer> served = freshWithServer(c.answers);
        TestHttpServer& server = *served;
        offer(c.answers.empty() ? test::refusedPort() : server.port());
        updater->setDownloadTimes({.read = std::chrono::milliseconds(300)});
        MessageBoxes::setNextAnswers(c.replies);
        click();
        ASSERT_TRUE(waitForEnd());

        const auto records = MessageBoxes::takeRecords();
        ASSERT_EQ(records.size(), c.questions);
        for (const auto& r : records) {
            EXPECT_EQ(r.kind, QStringLiteral("question"));
            EXPECT_EQ(r.title, QStringLiteral("Aktualizace"));
            EXPECT_EQ(r.text, kQuestion);
        }
        EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(c.requests));
        EXPECT_EQ(server1.connectionCount(), 0) << "the other server is never asked";
        EXPECT_EQ(updater->updateDownloaded(), c.downloaded);
        EXPECT_EQ(fs::exists(tmp()), c.downloaded);

        EXPECT_TRUE(closeProgram());
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(started.size(), c.downloaded ? 1U : 0U);
    }
}

// Every download answers in the status line, from a local server: its start, each failed attempt
// with its reason while the question is asked, and how it ended.
TEST_F(UpdaterTest, TheStatusLineFollowsTheDownload) {
    std::string tampered = newerBuild;
    tampered[tampered.size() / 3] ^= 0x01;
    const std::string notFound = TestHttpServer::response(404, "Not Found", "");
    struct Case {
        const char* what;
        std::vector<Behaviour> answers; // the server's, in order; empty: nothing listens
        QList<bool> replies;            // the user's answers to the retry question
        QStringList states;
        bool tmpInTheWay = false; // a folder stands where the download goes
    };
    const auto cases = std::to_array<Case>({
        {"a good file",
         {Behaviour::respond(TestHttpServer::okResponse(newerBuild))},
         {},
         {kDownloadingText, kDownloadedText}},
        {"a rejected signature",
         {Behaviour::respond(TestHttpServer::okResponse(tampered))},
         {},
         {kDownloadingText, kSignatureBytes}},
        {"a genuine build, but the same as this one",
         {Behaviour::respond(TestHttpServer::okResponse(
             platform::signBytes(kContent, build::kVersionText, key.secretKeyHex)))},
         {},
         {kDownloadingText, kNotNewer}},
        {"the server gone, retried, given up",
         {},
         {true, false},
         {kDownloadingText, failedText("server 127.0.0.1 není dostupný"), kDownloadingText,
          failedText("server 127.0.0.1 není dostupný"),
          failedText("server 127.0.0.1 není dostupný")}},
        {"404, then the build on the retry",
         {Behaviour::respond(notFound), Behaviour::respond(TestHttpServer::okResponse(newerBuild))},
         {true},
         {kDownloadingText, failedText("server 127.0.0.1 odpověděl chybou 404"), kDownloadingText,
          kDownloadedText}},
        {"no data within the read time-out",
         {Behaviour::neverAnswer()},
         {false},
         {kDownloadingText, failedText("server 127.0.0.1 neodpověděl včas"),
          failedText("server 127.0.0.1 neodpověděl včas")}},
        {"the transfer broken off",
         {Behaviour::respond(brokenOffAnswer(newerBuild))},
         {false},
         {kDownloadingText, failedText("spojení se serverem 127.0.0.1 se přerušilo"),
          failedText("spojení se serverem 127.0.0.1 se přerušilo")}},
        {"an answer that is not HTTP",
         {Behaviour::respond("SSH-2.0-OpenSSH\r\n")},
         {false},
         {kDownloadingText, failedText("server 127.0.0.1 poslal neplatnou odpověď"),
          failedText("server 127.0.0.1 poslal neplatnou odpověď")}},
        {"the download cannot be stored",
         {Behaviour::respond(TestHttpServer::okResponse(newerBuild))},
         {},
         {kDownloadingText},
         true},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<TestHttpServer> served = freshWithServer(c.answers);
        TestHttpServer& server = *served;
        QStringList expected = c.states;
        if (c.tmpInTheWay) {
            fs::create_directory(tmp());
            expected << QStringLiteral("Stažená verze se nedala uložit do složky programu, nic se "
                                       "nezměnilo.");
        }
        offer(c.answers.empty() ? test::refusedPort() : server.port());
        updater->setDownloadTimes({.read = std::chrono::milliseconds(300)});
        MessageBoxes::setNextAnswers(c.replies);
        click();
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(states, expected);
        // Only the last line comes when the download has ended.
        for (qsizetype i = 0; i < statesDuring.size(); ++i) {
            EXPECT_EQ(statesDuring[i], i + 1 < statesDuring.size()) << "status " << i;
        }
        EXPECT_EQ(MessageBoxes::takeRecords().size(), c.replies.size()) << "one question a failure";
        EXPECT_EQ(updater->updateDownloaded(), states.last() == kDownloadedText);
    }
}

// A close while the download runs only hides the window and asks nothing more; the end of the
// download then completes the quit, with the script when a build came.
TEST_F(UpdaterTest, CloseDuringTheDownloadHidesAndTheEndCompletesTheQuit) {
    using std::chrono::milliseconds;
    struct Case {
        const char* what;
        Behaviour answer;
        milliseconds readTimeout;
        bool downloaded;
    };
    const auto cases = std::to_array<Case>({
        {"no data comes", Behaviour::neverAnswer(), milliseconds(300), false},
        {"404 before the question shows",
         Behaviour::respond(TestHttpServer::response(404, "Not Found", "")), milliseconds(30000),
         false},
        {"the build comes late",
         delayed(TestHttpServer::okResponse(newerBuild), milliseconds(1500)), milliseconds(30000),
         true},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        TestHttpServer server(c.answer);
        start();
        offer(server.port());
        updater->setDownloadTimes({.read = c.readTimeout});
        MessageBoxes::setNextAnswers({true, true, true}); // would retry if it were asked
        click();
        // No event is handled until the close: whatever the worker hands back waits for it.
        ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));

        EXPECT_FALSE(closeProgram());
        EXPECT_TRUE(updater->quitAfterDownload());
        EXPECT_EQ(closes, 0);

        ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
        EXPECT_FALSE(updater->downloadRunning());
        EXPECT_TRUE(MessageBoxes::takeRecords().isEmpty()) << "no question with a quit pending";
        EXPECT_EQ(server.requests().size(), 1U);
        EXPECT_EQ(endBeforeQuit,
                  c.downloaded ? Updater::DownloadEnd::Downloaded : Updater::DownloadEnd::GaveUp);
        EXPECT_EQ(updater->updateDownloaded(), c.downloaded);
        EXPECT_EQ(started.size(), c.downloaded ? 1U : 0U);
        EXPECT_EQ(fs::exists(script()), c.downloaded);
    }
}

// A version server decides neither how long an attempt runs nor how much it sends: each attempt
// ends at its two time-outs together, however slowly the answer trickles, and an answer far
// larger than a version file fails the attempt.
TEST_F(UpdaterTest, EachCheckAttemptKeepsToItsTimeAndSize) {
    struct Case {
        const char* what;
        Behaviour answer;
        std::size_t fewestRequests; // attempts made at least
        int state;
    };
    const auto cases = std::to_array<Case>({
        // About 4.5 s for the whole answer, though no gap comes near a read time-out: attempts
        // 1-4 (250, 750, 1500 and 3000 ms in all) run out, a later one gets it.
        {"an answer trickling in, one byte every 100 ms",
         Behaviour::trickle(TestHttpServer::okResponse(build::kVersionText), 100ms), 5, 1},
        {"an answer of 1 MiB without a length",
         Behaviour::respond("HTTP/1.1 200 OK\r\n\r\n" + std::string(std::size_t{1024} * 1024, '7')),
         6, 2},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        TestHttpServer server(c.answer);
        start();
        updater->setServerPorts({server.port(), server.port()});
        const auto begun = std::chrono::steady_clock::now();
        updater->checkForNewVersion();
        ASSERT_TRUE(waitUntil([&] { return !updater->checkRunning(); }, 60000));
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 30s);
        EXPECT_GE(server.requests().size(), c.fewestRequests);
        EXPECT_EQ(updater->versionStatus(), c.state);
        EXPECT_TRUE(MessageBoxes::takeRecords().isEmpty());
    }
}

// Links planted under the names of the download and of the script are replaced, never written
// through.
TEST_F(UpdaterTest, PlantedLinksAreNotWrittenThrough) {
    fresh();
    TestHttpServer server(Behaviour::respond(TestHttpServer::okResponse(newerBuild)));
    start();
    const fs::path victim = fakes->root / "victim";
    writeFile(victim, "mine");
    fs::create_symlink(victim, tmp());
    fs::create_symlink(victim, script());
    offer(server.port());
    click();
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(updater->updateDownloaded());
    EXPECT_TRUE(closeProgram());
    EXPECT_EQ(readFile(victim), "mine");
    EXPECT_FALSE(fs::is_symlink(tmp()));
    EXPECT_FALSE(fs::is_symlink(script()));
    EXPECT_EQ(readFile(tmp()), newerBuild);
    EXPECT_EQ(started.size(), 1U);
}

// A server that trickles the build holds a pending quit only until the download's deadline, and
// what it sent goes to the file as it arrives, not into memory.
TEST_F(UpdaterTest, ATricklingDownloadEndsAtItsDeadline) {
    fresh();
    Behaviour trickle = Behaviour::trickle(TestHttpServer::okResponse(newerBuild), 20ms);
    TestHttpServer server(trickle);
    start();
    updater->setDownloadTimes({.deadline = 2s});
    offer(server.port());
    click();
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(tmp()) && fs::file_size(tmp()) > 0; }));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(closeProgram());
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }, 10000));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    EXPECT_FALSE(updater->updateDownloaded());
    EXPECT_FALSE(fs::exists(tmp())) << "a failed attempt leaves no file";
    EXPECT_TRUE(started.empty());
}

// A folder as the status line names it: a long one by its last 39 characters.
QString shownFolder(const fs::path& folder) {
    const QString name = QString::fromStdString(folder.string());
    return name.size() <= 40 ? name : QStringLiteral("…") + name.right(39);
}

// A build that could not be put in place is not fetched at all: the user is told why, naming
// the folder, and for a program installed by the system's package manager where its updates come
// from. Nothing holds a later close back.
TEST_F(UpdaterTest, ABuildThatCannotBePutInPlaceIsNotFetched) {
    const QString unwritable =
        QStringLiteral("Novou verzi nelze nainstalovat: do složky \"%1\" nemůže Tikoš zapisovat.");
    const QString packaged =
        QStringLiteral("Novou verzi nelze nainstalovat: Tikoš je nainstalován jako balíček "
                       "systému, aktualizujte ho správcem balíčků.");
    struct Case {
        const char* what;
        std::function<fs::path()> program; // where the program is installed
        bool runnerBeside;
        std::function<QString(const fs::path&)> notice;
    };
    const auto cases = std::to_array<Case>({
        // A plain file where the program's folder should be: nothing can be made in it, not
        // even by root.
        {"the folder cannot be written",
         [&] {
             writeFile(fakes->root / "notafolder", "");
             return fakes->root / "notafolder" / "tikos";
         },
         true, [&](const fs::path& folder) { return unwritable.arg(shownFolder(folder)); }},
        {"a packaged program in a folder of the system's",
         [] { return fs::path("/usr/bin/env/tikos"); }, true,
         [&](const fs::path&) { return packaged; }},
        {"no runner beside the program", [&] { return fakes->root / "bin" / "tikos"; }, false,
         [](const fs::path&) {
             return QStringLiteral("Novou verzi nelze nainstalovat: vedle programu chybí program "
                                   "\"tikos-aktualizace\", který ji po ukončení Tikoše nahradí.");
         }},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        TestHttpServer server(Behaviour::respond(TestHttpServer::okResponse(newerBuild)));
        const fs::path program = c.program();
        start(program);
        if (!c.runnerBeside) {
            updater->setRunnerCheck(&Updater::isInstalledRunner);
        }
        offer(server.port());
        click();
        EXPECT_FALSE(updater->downloadRunning());
        EXPECT_FALSE(updater->updateRunning());
        EXPECT_TRUE(MessageBoxes::takeRecords().isEmpty()) << "told in the status line";
        EXPECT_EQ(states, QStringList{c.notice(program.parent_path())});
        QTest::qWait(100);
        EXPECT_EQ(server.connectionCount(), 0) << "nothing is fetched that could not be used";
        EXPECT_TRUE(closeProgram());
        EXPECT_TRUE(started.empty());
    }
}

// When the runner cannot be started at the close, the user hears so and the downloaded build
// and the script do not stay behind unexplained.
TEST_F(UpdaterTest, ARunnerThatCannotStartIsReportedAtTheClose) {
    TestHttpServer server(Behaviour::respond(TestHttpServer::okResponse(newerBuild)));
    start();
    updater->setScriptRunner([](const fs::path&) { return false; });
    offer(server.port());
    click();
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(updater->updateDownloaded());
    EXPECT_TRUE(closeProgram());
    const auto records = MessageBoxes::takeRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].kind, QStringLiteral("information"));
    EXPECT_EQ(
        records[0].text,
        QStringLiteral("Novou verzi se nepodařilo nainstalovat: program \"tikos-aktualizace\" "
                       "ve složce \"%1\" nelze spustit. Stažená verze byla odstraněna.")
            .arg(QString::fromStdString(bin().string())));
    EXPECT_FALSE(fs::exists(tmp()));
    EXPECT_FALSE(fs::exists(script()));
    EXPECT_EQ(readFile(exePath), "old build");
}

// A program name that the script cannot carry: no script, a notice, and the program ends.
TEST_F(UpdaterTest, UnsafeProgramNameWritesNoScript) {
    TestHttpServer server(Behaviour::respond(TestHttpServer::okResponse(newerBuild)));
    start(fakes->root / "bin" / "ti\"kos");
    offer(server.port());
    click();
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(updater->updateDownloaded());

    EXPECT_TRUE(closeProgram());
    EXPECT_EQ(closes, 1);
    const auto records = MessageBoxes::takeRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].kind, QStringLiteral("information"));
    EXPECT_EQ(records[0].title, QStringLiteral("Aktualizace"));
    EXPECT_EQ(records[0].text, QStringLiteral("Novou verzi nelze nainstalovat: název programu "
                                              "obsahuje nepovolené znaky."));
    EXPECT_FALSE(fs::exists(script()));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(readFile(exePath), "old build");
}

// A script that cannot be written is reported and the close is abandoned; the next close tries
// again.
TEST_F(UpdaterTest, ScriptThatCannotBeWrittenAbandonsTheClose) {
    TestHttpServer server(Behaviour::respond(TestHttpServer::okResponse(newerBuild)));
    start();
    fs::create_directory(script()); // in the way of the file
    offer(server.port());
    click();
    ASSERT_TRUE(waitForEnd());

    EXPECT_FALSE(closeProgram());
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(started.empty());
    const auto records = MessageBoxes::takeRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].kind, QStringLiteral("critical"));
    EXPECT_EQ(records[0].text, QStringLiteral("Cannot create file \"%1\". Is a directory.")
                                   .arg(QString::fromStdString(script().string())));

    fs::remove(script());
    EXPECT_TRUE(closeProgram());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(started.size(), 1U);
    EXPECT_TRUE(fs::is_regular_file(script()));
}

// One download at a time: clicks while one runs start nothing, a click after one was given up
// starts the next, and none starts once a build is waiting.
TEST_F(UpdaterTest, OneDownloadAtATime) {
    TestHttpServer server(Behaviour::respond(TestHttpServer::okResponse(newerBuild)));
    server.queueBehaviour(Behaviour::neverAnswer());
    start();
    offer(server.port());
    updater->setDownloadTimes({.read = std::chrono::milliseconds(500)});
    MessageBoxes::setNextAnswers({false});
    click();
    click();
    updater->startUpdate();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(MessageBoxes::takeRecords().size(), 1);
    EXPECT_FALSE(updater->updateDownloaded());

    click(); // after a download given up: a new one
    EXPECT_TRUE(updater->downloadRunning());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_TRUE(updater->updateDownloaded());

    click(); // a build is waiting
    EXPECT_FALSE(updater->downloadRunning());
    QTest::qWait(100);
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(readFile(tmp()), newerBuild);
}

// Ending the program while the download waits for data cancels it instead of waiting it out.
TEST_F(UpdaterTest, DestroyingTheWindowsEndsAWaitingDownload) {
    TestHttpServer server(Behaviour::neverAnswer());
    start();
    offer(server.port());
    click();
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));
    QElapsedTimer t;
    t.start();
    updater.reset();
    EXPECT_LT(t.elapsed(), 10000) << "cancelled, not the 30 s read time-out";
    EXPECT_FALSE(fs::exists(tmp()));
}

// A name lookup that hangs keeps neither the check nor the download alive once the program ends:
// the lookup is left behind, and the program does not wait for it.
TEST_F(UpdaterTest, EndingDuringASlowLookupDoesNotWaitForIt) {
    for (const bool download : {false, true}) {
        SCOPED_TRACE(download ? "download" : "check");
        fresh();
        start();
        std::atomic<bool> looking{false};
        // Even a literal address goes through the lookup that was put in.
        updater->setLookup(
            [&looking](const char* host, const char* port, const addrinfo* hints, addrinfo** out) {
                looking = true;
                std::this_thread::sleep_for(5s);
                return ::getaddrinfo(host, port, hints, out);
            });
        if (download) {
            offer(80);
            click();
        } else {
            updater->checkForNewVersion();
        }
        ASSERT_TRUE(waitUntil([&] { return looking.load(); }, 10000));
        QElapsedTimer t;
        t.start();
        updater.reset();
        EXPECT_LT(t.elapsed(), 1000) << "ms to end";
    }
}

// What the worker hands back touches windows, so it must only ever run on the UI thread; the
// other tests run every hand-back with these checks armed.
using UpdaterDeathTest = UpdaterTest;
TEST_F(UpdaterDeathTest, HandBacksRefuseToRunOffTheUiThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    start();
    EXPECT_DEATH(std::thread([&] { updater->askToRetry(); }).join(), "outside the UI thread");
    EXPECT_DEATH(std::thread([&] { updater->downloadEnded(Updater::DownloadEnd::GaveUp); }).join(),
                 "outside the UI thread");
}

} // namespace
} // namespace tikos
