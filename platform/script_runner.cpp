/*
 * Replaces a program file by way of a four-line script: one side writes the script and starts a
 * separate runner on it, the other reads, checks and executes it. The bytes are cut into lines,
 * matched line by line and turned into an UpdateScript, and a mismatch anywhere ends the run
 * before anything is touched. Execution then waits, moves the new build over the old one and
 * deletes the script, in that order. The move depends on a signature and version check made on an
 * open descriptor, which stays open until the rename is done.
 */
#include "platform/script_runner.h"

#include "core/errors.h"
#include "core/update_script.h"
#include "core/version.h"
#include "platform/signature.h"
#include "platform/store_paths.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tikos::platform {

namespace {

// Compared byte for byte with the fourth line and never interpreted; the deletion itself uses the
// path the script was read from.
constexpr std::string_view kDelLine = "del \"%~f0\" && EXIT.Text";

// The lines of a script, each of which must end in CR LF, with no stray CR or LF inside.
std::optional<std::vector<std::string_view>> crlfLines(std::string_view bytes) {
    // The views point into the caller's bytes, which must outlive them. Empty input gives an empty
    // list, not nullopt, so the caller has to check the count.
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const auto end = bytes.find("\r\n");
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view line = bytes.substr(0, end);
        // The search above stops at the first full CR LF, so a lone CR or LF before it ends up
        // inside the line: "a\nb\r\n" gives the line "a\nb" and is refused here.
        if (line.find_first_of("\r\n") != std::string_view::npos) {
            return std::nullopt;
        }
        lines.push_back(line);
        bytes.remove_prefix(end + 2);
    }
    return lines;
}

// "<word> <digits>" with at most maxDigits digits.
std::optional<int> numberCommand(std::string_view line, std::string_view word, int maxDigits) {
    // The length test comes before the index, so line[word.size()] exists and at least one
    // character follows the space.
    if (!line.starts_with(word) || line.size() <= word.size() + 1 || line[word.size()] != ' ') {
        return std::nullopt;
    }
    const std::string_view digits = line.substr(word.size() + 1);
    // The digit limit is also the overflow guard: the callers allow 5 and 4 digits, so the value
    // stays at or below 99999 and fits an int.
    if (digits.size() > static_cast<std::size_t>(maxDigits)) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // For "chcp 1250" the value grows 1, 12, 125, 1250. Signs and further spaces are refused
        // above, while leading zeros are accepted.
        value = value * 10 + (c - '0');
    }
    return value;
}

// A name of the script (Windows-1250) as a UTF-8 file name in the script's own folder.
std::optional<std::string> plainName(std::string_view cp1250Name) {
    auto name = scriptNameFromCp1250(cp1250Name);
    // The check is made on the decoded name, since that is the text later joined to the folder.
    if (!name || !isSafeScriptFileName(*name)) {
        return std::nullopt;
    }
    return name;
}

bool parseMove(std::string_view line, UpdateScript& script) {
    constexpr std::string_view kMove = "move ";
    constexpr std::string_view kTail = "\" >nul";
    if (!line.starts_with(kMove) || !line.ends_with(kTail)) {
        return false;
    }
    // Head and tail cannot overlap, because the tail begins with a quote and the head has none, so
    // both cuts stay within the line.
    line.remove_prefix(kMove.size());
    line.remove_suffix(kTail.size());
    const auto gap = line.find(" \"");
    if (gap == std::string_view::npos) {
        return false;
    }
    const std::string_view source = line.substr(0, gap);
    const std::string_view target = line.substr(gap + 2);
    // The source stands without quotes, so a space in it would make it more than one argument.
    if (source.find(' ') != std::string_view::npos) {
        return false;
    }
    auto src = plainName(source);
    auto dst = plainName(target);
    if (!src || !dst) {
        return false;
    }
    script.source = std::move(*src);
    script.target = std::move(*dst);
    return true;
}

// The mode for a target that does not exist yet. The link in /proc leads to the running
// executable; if it cannot be examined, the result is 0755.
fs::perms ownBinaryPermissions() {
    std::error_code ec;
    const auto status = fs::status("/proc/self/exe", ec);
    if (ec) {
        return fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
               fs::perms::others_read | fs::perms::others_exec;
    }
    return status.permissions();
}

void report(const fs::path& scriptPath, std::string_view what, const std::error_code& ec) {
    std::cerr << scriptPath.string() << ": " << what << ": " << ec.message() << '\n';
}

// Owns one descriptor and closes it on each way out of moveFile. A negative value means the open
// failed and is left alone; copying is forbidden because two owners would close the same number
// twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// move SRC "DST": the file appears under its new name already carrying its final permissions.
// What is moved is the file just checked: a genuine, newer build, not one put in its place since
// the program checked it.
bool moveFile(const fs::path& folder, const UpdateScript& script, const fs::path& scriptPath,
              const BuildCheck& check) {
    const fs::path source = folder / script.source;
    const fs::path target = folder / script.target;
    std::error_code ec;
    // O_NOFOLLOW refuses a link under the source name, and O_NONBLOCK keeps a FIFO there from
    // holding up the open.
    const Fd file(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        report(scriptPath, "move: " + script.source,
               std::error_code(errno, std::generic_category()));
        return false;
    }
    const auto version = signedBuildVersionOfFd(file.get(), check.publicKeyHex);
    // A file without a valid signature and a validly signed build that is not newer are refused
    // alike.
    if (!version || !isNewerBuild(*version, check.runningVersion)) {
        std::cerr << scriptPath.string() << ": move: " << script.source
                  << ": not a newer signed build of the program, not moved\n";
        return false;
    }
    struct stat opened {};
    struct stat named {};
    // The check read the opened file, but rename works on a name, so the name must still lead to
    // the same file. Device and inode are compared together, as inode numbers repeat across file
    // systems; lstat looks at the name itself, not at what a link there leads to.
    if (::fstat(file.get(), &opened) != 0 || ::lstat(source.c_str(), &named) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        std::cerr << scriptPath.string() << ": move: " << script.source
                  << ": changed while it was checked, not moved\n";
        return false;
    }
    const auto targetStatus = fs::status(target, ec);
    fs::perms mode = ownBinaryPermissions();
    // A missing target, or one whose status cannot be had, keeps the runner's own mode chosen
    // above.
    if (!ec && fs::exists(targetStatus)) {
        if (!fs::is_regular_file(targetStatus)) {
            report(scriptPath, "move: " + script.target,
                   std::make_error_code(std::errc::is_a_directory));
            return false;
        }
        mode = targetStatus.permissions();
    }
    // Done through the descriptor, so the mode lands on the file that was checked, and before the
    // rename, so the target name never shows a file that cannot be executed yet. The mask keeps
    // the permission, set-id and sticky bits.
    if (::fchmod(file.get(), static_cast<mode_t>(mode) & 07777) != 0) {
        report(scriptPath, "move: " + script.source,
               std::error_code(errno, std::generic_category()));
        return false;
    }
    // Both names lie in one folder, so the old file is replaced in a single step; on failure it
    // stays as it was.
    fs::rename(source, target, ec);
    if (ec) {
        report(scriptPath, "move: " + script.target, ec);
        return false;
    }
    return true;
}

} // namespace

std::optional<UpdateScript> parseUpdateScript(std::string_view bytes) {
    const auto lines = crlfLines(bytes);
    // A blank fifth line is refused here, just as a last line without CR LF already was in
    // crlfLines.
    if (!lines || lines->size() != 4) {
        return std::nullopt;
    }
    UpdateScript script;
    const auto codePage = numberCommand((*lines)[0], "chcp", 5);
    const auto pause = numberCommand((*lines)[1], "sleep", 4);
    if (!codePage || !pause || !parseMove((*lines)[2], script) || (*lines)[3] != kDelLine) {
        return std::nullopt;
    }
    script.codePage = *codePage;
    script.pauseSeconds = *pause;
    return script;
}

int runUpdateScript(const UpdateScript& script, const fs::path& scriptPath,
                    const BuildCheck& check) {
    const fs::path self = fs::absolute(scriptPath); // %~f0
    const fs::path folder = self.parent_path();
    bool allDone = true;
    // chcp: nothing to switch, the names were decoded from Windows-1250 when parsed.
    std::this_thread::sleep_for(std::chrono::seconds(script.pauseSeconds));
    // moveFile stands first in the expression so that it runs whatever allDone holds; a failed
    // move still lets the script be deleted below.
    allDone = moveFile(folder, script, self, check) && allDone;
    std::error_code ec;
    if (!fs::remove(self, ec)) {
        // remove gives false with an empty ec when the file was already gone, so that case needs
        // an error of its own.
        report(self, "del", ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
        allDone = false;
    }
    return allDone ? kScriptDone : kScriptCommandFailed;
}

std::optional<UpdateScript> readUpdateScript(const fs::path& scriptPath) {
    std::string bytes;
    try {
        std::ifstream in(scriptPath, std::ios::binary);
        if (in) {
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // Reading through the buffer iterators does not set the end-of-file state on the stream,
        // so a complete read, even of an empty file, passes here. An empty file is then refused by
        // the parser.
        if (!in || in.bad()) {
            std::cerr << scriptPath.string() << ": cannot be read\n";
            return std::nullopt;
        }
    } catch (const std::exception&) {
        std::cerr << scriptPath.string() << ": cannot be read\n";
        return std::nullopt;
    }
    auto script = parseUpdateScript(bytes);
    if (!script) {
        std::cerr << scriptPath.string() << ": not an update script of this program, not run\n";
    }
    return script;
}

int runUpdateScript(const fs::path& scriptPath, const BuildCheck& check) {
    const auto script = readUpdateScript(scriptPath);
    // The script is wholly in memory by now, so deleting its file during the run loses nothing.
    return script ? runUpdateScript(*script, scriptPath, check) : kScriptRefused;
}

fs::path writeUpdateScript(const fs::path& folder, std::string_view exeFileName) {
    const std::string text = updateScriptText(exeFileName);
    const fs::path path = fs::absolute(folder / std::string(kUpdateScriptFileName));
    const auto fail = [&path](int err) {
        return TikosError("Cannot create file \"" + path.string() + "\". " + std::strerror(err));
    };
    // Made anew: a link or file planted under the name is removed, never written through.
    const int fd = createNewFile(path);
    if (fd < 0) {
        throw fail(errno);
    }
    if (!writeAll(fd, text)) {
        // errno is saved first because close may overwrite it.
        const int err = errno;
        ::close(fd);
        throw fail(err);
    }
    // Some write errors surface only at close, so its result counts as part of writing.
    if (::close(fd) != 0) {
        throw fail(errno);
    }
    return path;
}

bool startUpdateScript(const fs::path& scriptPath, const fs::path& runner,
                       const BuildCheck& check) {
    // The runner starts in the script's folder, where a relative path would be resolved anew and
    // miss the file.
    const fs::path script = fs::absolute(scriptPath);
    return QProcess::startDetached(QString::fromStdString(runner.string()),
                                   {QString::fromStdString(script.string()),
                                    QString::fromStdString(check.publicKeyHex),
                                    QString::fromStdString(check.runningVersion)},
                                   QString::fromStdString(script.parent_path().string()));
}

} // namespace tikos::platform
