/*
 * Puts the update step through its paces, first as script text handed to the parser, then for real
 * in a temporary folder. A test of the second kind lays out an old program and a signed Tikos.tmp,
 * writes a script beside them, runs it with the key and running version from check(), and then
 * reads the folder: contents, modes and the files left. The result code tells a refused script,
 * which leaves everything as it was, from a failed command, after which the script is still
 * deleted. With TIKOS_UPDATE_RUNNER defined, the separate runner program is started as a process
 * as well.
 */
#include "platform/script_runner.h"
#include "support/files.h"

#include "core/errors.h"
#include "core/update_script.h"
#include "platform/signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tikos::platform {
namespace {

namespace fs = std::filesystem;

// A fatal assertion inside a helper returns from the helper only, so after a failed write the
// calling test still goes on.
void writeFile(const fs::path& path, const std::string& bytes) {
    ASSERT_TRUE(test::spit(path, bytes)) << path;
}

std::string readFile(const fs::path& path) {
    return test::slurp(path);
}

// Masked to the permission bits (07777), so modes compare equal or not by those bits alone,
// set-user-ID and sticky included.
fs::perms modeOf(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

const std::string kScript = updateScriptText("tikos");

// The downloaded build as the program leaves it: signed with the update key as a newer build.
const KeyPair& updateKey() {
    // Made once, on the first call, which is the one that initialises kNewBuild below. Later calls
    // must get the same pair: with a fresh one, the public key from check() would not match the
    // signature already in kNewBuild.
    static const KeyPair key = generateKeyPair();
    return key;
}
// Version 1511251 is one above the 1511250 that check() gives as the running one, the smallest
// step that counts as newer.
const std::string kNewBuild = signBytes("new build", "1511251", updateKey().secretKeyHex);
BuildCheck check() {
    return {updateKey().publicKeyHex, "1511250"};
}

TEST(ParseUpdateScript, ReadsTheScriptTheProgramWrites) {
    const auto script = parseUpdateScript(kScript);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->codePage, 1250);
    EXPECT_EQ(script->pauseSeconds, 3);
    EXPECT_EQ(script->source, "Tikos.tmp");
    EXPECT_EQ(script->target, "tikos");

    // A round trip: a name with a blank and accented letters comes back from the parser exactly as
    // it went into updateScriptText.
    const auto blanks = parseUpdateScript(updateScriptText("Můj Tikoš"));
    ASSERT_TRUE(blanks);
    EXPECT_EQ(blanks->target, "Můj Tikoš");
}

TEST(ParseUpdateScript, RefusesEveryOtherShape) {
    // The lines of a script for "tikos", which the cases leave out, swap or alter. They have to
    // match what updateScriptText writes; if they drifted apart, a case would be refused for the
    // drift and no longer for the change it names.
    const std::string chcp = "chcp 1250\r\n";
    const std::string sleep = "sleep 3\r\n";
    const std::string move = "move Tikos.tmp \"tikos\" >nul\r\n";
    const std::string del = "del \"%~f0\" && EXIT.Text\r\n";
    struct Case {
        const char* what;
        std::string bytes;
    };
    const auto cases = std::to_array<Case>({
        {"empty", ""},
        {"an extra line at the end", kScript + "echo hotovo\r\n"},
        {"an extra line at the start", "@echo off\r\n" + kScript},
        {"an empty extra line", kScript + "\r\n"},
        {"a line missing", chcp + sleep + move},
        {"lines swapped", sleep + chcp + move + del},
        {"LF endings", "chcp 1250\nsleep 3\nmove Tikos.tmp \"tikos\" >nul\ndel \"%~f0\" && "
                       "EXIT.Text\n"},
        {"last line without CR LF", chcp + sleep + move + "del \"%~f0\" && EXIT.Text"},
        {"a stray CR", chcp + "sleep\r 3\r\n" + move + del},
        {"a byte-order mark", "\xEF\xBB\xBF" + kScript},
        {"chcp without a number", "chcp\r\n" + sleep + move + del},
        {"chcp with a word", "chcp utf8\r\n" + sleep + move + del},
        {"sleep negative", chcp + "sleep -3\r\n" + move + del},
        {"sleep with a blank after", chcp + "sleep 3 \r\n" + move + del},
        {"another command", chcp + sleep + "copy Tikos.tmp \"tikos\" >nul\r\n" + del},
        {"target without quotes", chcp + sleep + "move Tikos.tmp tikos >nul\r\n" + del},
        {"output not discarded", chcp + sleep + "move Tikos.tmp \"tikos\"\r\n" + del},
        {"target in another folder", chcp + sleep + "move Tikos.tmp \"../tikos\" >nul\r\n" + del},
        {"target by full path", chcp + sleep + "move Tikos.tmp \"/usr/bin/tikos\" >nul\r\n" + del},
        {"target with a variable", chcp + sleep + "move Tikos.tmp \"%HOME%\" >nul\r\n" + del},
        {"target with a quote", chcp + sleep + "move Tikos.tmp \"a\"b\" >nul\r\n" + del},
        {"source in another folder", chcp + sleep + "move ../Tikos.tmp \"tikos\" >nul\r\n" + del},
        {"source with a blank", chcp + sleep + "move Tikos .tmp \"tikos\" >nul\r\n" + del},
        {"source empty", chcp + sleep + "move  \"tikos\" >nul\r\n" + del},
        {"target empty", chcp + sleep + "move Tikos.tmp \"\" >nul\r\n" + del},
        {"del of another file", chcp + sleep + move + "del \"tikos\" && EXIT.Text\r\n"},
        {"del without the tail", chcp + sleep + move + "del \"%~f0\"\r\n"},
        {"del with more after it", chcp + sleep + move + "del \"%~f0\" && EXIT.Text & x\r\n"},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(parseUpdateScript(c.bytes));
    }
}

// A folder holding an installed program "tikos" and a downloaded "Tikos.tmp".
class UpdateFolder : public ::testing::Test {
protected:
    // The folder is named after the test and emptied first, because nothing removes it afterwards:
    // files of an earlier run would otherwise turn up in folderContents().
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / info->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    // Modes are set after writing, with replace, so the process's umask has no say in them.
    // Calling it again overwrites both files, which the tests that loop over cases rely on.
    void install(const std::string& name, fs::perms mode) {
        writeFile(dir / name, "old build");
        fs::permissions(dir / name, mode, fs::perm_options::replace);
        writeFile(dir / "Tikos.tmp", kNewBuild);
        // A mode that none of the installed programs here has: if the replaced program ended up
        // with 0644, the mode would have come from the download and not from the old program.
        fs::permissions(dir / "Tikos.tmp", fs::perms(0644), fs::perm_options::replace);
    }

    fs::path writeScript(const std::string& bytes) {
        const fs::path script = dir / "aktualizace.cmd";
        writeFile(script, bytes);
        return script;
    }

    [[nodiscard]] std::vector<std::string> folderContents() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no particular order, so the names are sorted before they are
        // compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

TEST_F(UpdateFolder, ReplacesTheProgramKeepingItsModeAndDeletesItself) {
    struct Case {
        const char* name;
        fs::perms mode;
    };
    for (const Case c : {Case{"tikos", fs::perms(0750)}, Case{"Můj Tikoš", fs::perms(0700)}}) {
        SCOPED_TRACE(c.name);
        install(c.name, c.mode);
        const fs::path script = writeScript(updateScriptText(c.name));

        EXPECT_EQ(runUpdateScript(script, check()), kScriptDone);

        EXPECT_EQ(readFile(dir / c.name), kNewBuild);
        EXPECT_EQ(modeOf(dir / c.name), c.mode);
        // One name left means two things at once: Tikos.tmp was moved, not copied, and the script
        // deleted itself.
        EXPECT_EQ(folderContents(), std::vector<std::string>{c.name});
        // Cleared away so that the next round's listing holds its own program name only.
        fs::remove(dir / c.name);
    }
}

TEST_F(UpdateFolder, ANewNameGetsTheRunnersOwnMode) {
    writeFile(dir / "Tikos.tmp", kNewBuild);
    // The script's bytes are in code page 1250, where 0x9A is "š", while the file name expected
    // below is UTF-8. The runner therefore has to convert the name; taken byte for byte it would
    // make a file called "Tiko\x9A".
    const fs::path script =
        writeScript("chcp 1250\r\nsleep 0\r\nmove Tikos.tmp \"Tiko\x9A\" >nul\r\n"
                    "del \"%~f0\" && EXIT.Text\r\n");

    EXPECT_EQ(runUpdateScript(script, check()), kScriptDone);

    EXPECT_EQ(readFile(dir / "Tikoš"), kNewBuild);
    // There is no old program to take a mode from. In this test the runner works inside the test
    // process, so /proc/self/exe, followed through the link, is the test's own executable.
    EXPECT_EQ(modeOf(dir / "Tikoš"), modeOf("/proc/self/exe"));
    EXPECT_EQ(folderContents(), std::vector<std::string>{"Tikoš"});
}

TEST_F(UpdateFolder, AScriptOfAnotherShapeChangesNothing) {
    install("tikos", fs::perms(0750));
    const fs::path script = writeScript(kScript + "echo hotovo\r\n");

    // The first four lines are in order here, yet none of them is carried out: the whole script is
    // judged before its first command, or the move would already have happened.
    EXPECT_EQ(runUpdateScript(script, check()), kScriptRefused);

    EXPECT_EQ(readFile(dir / "tikos"), "old build");
    EXPECT_EQ(readFile(dir / "Tikos.tmp"), kNewBuild);
    EXPECT_EQ(readFile(script), kScript + "echo hotovo\r\n");
    // A script that cannot be read, whether missing or a folder, gives the same result as one of
    // the wrong shape, not an exception.
    EXPECT_EQ(runUpdateScript(dir / "missing.cmd", check()), kScriptRefused);
    EXPECT_EQ(runUpdateScript(dir, check()), kScriptRefused);
}

TEST_F(UpdateFolder, AFailedMoveStillDeletesTheScript) {
    // As in the command interpreter, the next line runs after a failing one.
    writeFile(dir / "tikos", "old build");
    // No Tikos.tmp was written in this test, so the move has nothing to work on and fails.
    const fs::path script = writeScript("chcp 1250\r\nsleep 0\r\nmove Tikos.tmp \"tikos\" >nul\r\n"
                                        "del \"%~f0\" && EXIT.Text\r\n");

    EXPECT_EQ(runUpdateScript(script, check()), kScriptCommandFailed);

    EXPECT_EQ(readFile(dir / "tikos"), "old build");
    EXPECT_EQ(folderContents(), std::vector<std::string>{"tikos"});
}

// The file is checked again immediately before it is moved: whatever was put in its place after
// the program had checked it stays where it is, and so does the program.
TEST_F(UpdateFolder, OnlyANewerSignedBuildIsMoved) {
    const std::string content = "new build";
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Versions are measured against the running 1511250: 1511249 is below it and 1511250 equal to
    // it, and both are turned down, so only a strictly greater one passes. The last case turns
    // "new build" into "Now"-style altered content with its trailer untouched, so the signature no
    // longer fits.
    const auto cases = std::to_array<Case>({
        {"unsigned", content},
        {"signed with another key", signBytes(content, "1511251", generateKeyPair().secretKeyHex)},
        {"an older build", signBytes(content, "1511249", updateKey().secretKeyHex)},
        {"the running build", signBytes(content, "1511250", updateKey().secretKeyHex)},
        {"a changed byte", std::string(kNewBuild).replace(0, 1, "N")},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        install("tikos", fs::perms(0750));
        // Overwrites the good build that install() has just put there, leaving the old program as
        // the only thing that can be kept or lost.
        writeFile(dir / "Tikos.tmp", c.bytes);
        const fs::path script = writeScript(kScript);
        EXPECT_EQ(runUpdateScript(script, check()), kScriptCommandFailed);
        EXPECT_EQ(readFile(dir / "tikos"), "old build");
        EXPECT_FALSE(fs::exists(script));
    }
    {
        SCOPED_TRACE("a link to a genuine build");
        install("tikos", fs::perms(0750));
        // The real file is renamed first, since a link cannot be made under a name in use. What
        // the link leads to would pass the check by itself, so the refusal can only come from its
        // being a link.
        fs::rename(dir / "Tikos.tmp", dir / "elsewhere");
        fs::create_symlink(dir / "elsewhere", dir / "Tikos.tmp");
        EXPECT_EQ(runUpdateScript(writeScript(kScript), check()), kScriptCommandFailed);
        EXPECT_EQ(readFile(dir / "tikos"), "old build");
    }
}

TEST_F(UpdateFolder, WritesTheScriptBesideTheProgram) {
    const fs::path script = writeUpdateScript(dir, "Můj Tikoš");
    EXPECT_EQ(script, dir / "aktualizace.cmd");
    EXPECT_EQ(readFile(script), updateScriptText("Můj Tikoš"));

    // Written anew over an older, longer one.
    writeFile(script, std::string(500, 'x'));
    writeUpdateScript(dir, "tikos");
    EXPECT_EQ(readFile(script), kScript);

    // A link planted under the script's name is replaced, not written through.
    const fs::path victim = dir / "victim";
    writeFile(victim, "mine");
    fs::remove(script);
    fs::create_symlink(victim, script);
    writeUpdateScript(dir, "tikos");
    EXPECT_FALSE(fs::is_symlink(script));
    EXPECT_EQ(readFile(script), kScript);
    // Had the link been followed, the script's text would now stand in this file.
    EXPECT_EQ(readFile(victim), "mine");

    const fs::path nowhere = dir / "missing";
    // The failure after the call is needed: without it, a call that threw nothing would let the
    // test pass. The message is compared whole, with the full path and the system's own error
    // text.
    try {
        writeUpdateScript(nowhere, "tikos");
        ADD_FAILURE() << "no error";
    } catch (const TikosError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" +
                                             (nowhere / "aktualizace.cmd").string() +
                                             "\". No such file or directory");
    }
}

#ifdef TIKOS_UPDATE_RUNNER
// Runs the runner program and waits for the process it started, not for one that process may leave
// behind. Returns its exit code, or -1, which no exit code can be, when it could not be started or
// was ended by a signal.
int runRunner(const fs::path& script) {
    // Named copies, because argv holds bare pointers into them and they must live until the spawn;
    // pointers into the results of check() itself would dangle after each statement.
    std::string program = TIKOS_UPDATE_RUNNER;
    std::string arg = script.string();
    std::string key = check().publicKeyHex;
    std::string version = check().runningVersion;
    std::array<char*, 5> argv{program.data(), arg.data(), key.data(), version.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, TIKOS_UPDATE_RUNNER, nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The real runner, started detached as the program starts it, with the script's real pause.
TEST_F(UpdateFolder, TheRunnerProgramOutlivesItsStarterAndReplacesTheProgram) {
    install("Můj Tikoš", fs::perms(0750));
    const fs::path script = writeScript(updateScriptText("Můj Tikoš"));

    ASSERT_TRUE(startUpdateScript(script, TIKOS_UPDATE_RUNNER, check()));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The outcome shows only in the folder. Deleting the script is its last command, so once it is
    // gone the move has already been tried; the 120 s merely bound the wait for a runner that
    // never gets there.
    while (fs::exists(script) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(fs::exists(script));
    EXPECT_EQ(readFile(dir / "Můj Tikoš"), kNewBuild);
    EXPECT_EQ(modeOf(dir / "Můj Tikoš"), fs::perms(0750));
    EXPECT_EQ(folderContents(), std::vector<std::string>{"Můj Tikoš"});
}

TEST_F(UpdateFolder, TheRunnerProgramRefusesAnotherShapeBeforeDetaching) {
    install("tikos", fs::perms(0750));
    const fs::path script = writeScript(kScript + "echo hotovo\r\n");

    // The refusal arrives as the exit code of the very process that was started, so a starter can
    // still learn of it.
    EXPECT_EQ(runRunner(script), kScriptRefused);

    EXPECT_EQ(readFile(dir / "tikos"), "old build");
    EXPECT_EQ(readFile(dir / "Tikos.tmp"), kNewBuild);
    EXPECT_TRUE(fs::exists(script));
}
#endif

} // namespace
} // namespace tikos::platform
