#include "ui/updater.h"

#include "core/errors.h"
#include "core/update_script.h"
#include "core/version.h"
#include "platform/http_client.h"
#include "platform/script_runner.h"
#include "platform/signature.h"
#include "platform/store_paths.h"
#include "ui/message_boxes.h"

#include <QApplication>
#include <QThread>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tikos {
namespace {

// The version file holds seven digits; a captive portal's page still fits, so that it reaches the
// error report as any answer that is not a number.
constexpr std::size_t kMaxVersionAnswerBytes = std::size_t{64} * 1024;
// A build is a few megabytes.
constexpr std::size_t kMaxUpdateBytes = std::size_t{64} * 1024 * 1024;

// What the download worker hands back runs on the UI thread, never on the worker.
void assertOnUiThread() {
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "Aktualizace",
               "the download worker reached the update state outside the UI thread");
}

QString fileNameOf(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The runner that puts a downloaded build in place lies beside the program.
std::filesystem::path runnerBeside(const std::filesystem::path& program) {
    return program.parent_path() / std::string(platform::kUpdateRunnerName);
}

QString runnerName() {
    return QString::fromUtf8(platform::kUpdateRunnerName.data(),
                             static_cast<qsizetype>(platform::kUpdateRunnerName.size()));
}

// A folder in the About window's status line, which has two lines: a long name keeps its end,
// the part that tells the folder.
QString shortPath(const std::filesystem::path& path) {
    constexpr qsizetype kMostChars = 40;
    const QString text = fileNameOf(path);
    return text.size() <= kMostChars ? text : QStringLiteral("…") + text.right(kMostChars - 1);
}

// The status line of a download, in the About window.
const QString kDownloadingText = QStringLiteral("Stahuji novou verzi…");

// Why an attempt failed, in the user's words: what a server that is away, slow or odd comes to.
QString failureReason(const platform::HttpResponse& response, const std::string& host) {
    using platform::HttpFailure;
    const QString server = QString::fromStdString(host);
    switch (response.kind) {
    case HttpFailure::NoHost:
        return QStringLiteral("server %1 nebyl nalezen, je počítač připojen k internetu?")
            .arg(server);
    case HttpFailure::NoServer:
        return QStringLiteral("server %1 není dostupný").arg(server);
    case HttpFailure::TimedOut:
        return QStringLiteral("server %1 neodpověděl včas").arg(server);
    case HttpFailure::Broken:
        return QStringLiteral("spojení se serverem %1 se přerušilo").arg(server);
    case HttpFailure::Status:
        return QStringLiteral("server %1 odpověděl chybou %2").arg(server).arg(response.status);
    case HttpFailure::BadAnswer:
        return QStringLiteral("server %1 poslal neplatnou odpověď").arg(server);
    case HttpFailure::TooLarge:
        return QStringLiteral("soubor ze serveru %1 je příliš velký").arg(server);
    case HttpFailure::None:
    case HttpFailure::NotStored:
    case HttpFailure::Cancelled:
    case HttpFailure::Other:
        break;
    }
    return QStringLiteral("neznámá chyba");
}

QString downloadFailedText(const QString& reason) {
    return QStringLiteral("Nepodařilo se stáhnout novou verzi: %1.").arg(reason);
}

} // namespace

// The download worker. It gets copies of everything it reads at its start, shares only the
// atomic flags with the update state, and reaches it only through queued calls.
class UpdateDownload {
public:
    struct Task {
        std::string host;
        int port = 80;
        std::chrono::milliseconds connectTimeout{0};
        std::chrono::milliseconds readTimeout{0};
        std::chrono::milliseconds deadline{0};
        std::filesystem::path folder; // the executable's folder: Tikos.tmp goes there
        std::string key;              // the public key the build must be signed with
        std::string version;          // the running build's version
        decltype(platform::HttpRequest::lookup) lookup;
    };

    // The flags it shares: cancel, set when the update state goes away; quitPending, set when
    // a quit waits for the download; downloaded, set here once the build is verified.
    struct Flags {
        const std::atomic<bool>& cancel;
        const std::atomic<bool>& quitPending;
        std::atomic<bool>& downloaded;
    };

    UpdateDownload(Updater& state, Task task, Flags flags)
        : updater_(state), task_(std::move(task)), flags_(flags) {}

    void run() {
        const std::optional<Updater::DownloadEnd> end = download();
        if (!end || isCancelled()) {
            return; // the update state is going away and does not want to hear
        }
        QMetaObject::invokeMethod(
            &updater_,
            [state = &updater_, k = *end, reason = reason_] {
                guarded([&] { state->downloadEnded(k, reason); });
            },
            Qt::QueuedConnection);
    }

private:
    [[nodiscard]] bool isCancelled() const { return flags_.cancel.load(); }

    // nullopt: cancelled.
    std::optional<Updater::DownloadEnd> download() {
        platform::HttpRequest request;
        request.host = task_.host;
        request.port = task_.port;
        request.path = updateExecutableUrlPath();
        request.connectTimeout = task_.connectTimeout;
        request.readTimeout = task_.readTimeout;
        request.cancelled = [this] { return isCancelled(); };
        request.lookup = task_.lookup;

        request.deadline = task_.deadline;
        request.maxBodyBytes = kMaxUpdateBytes;

        // Each attempt writes the build to its file as it arrives; a failed attempt leaves no file.
        const std::filesystem::path tmp = task_.folder / std::string(kUpdateTempFileName);
        const auto removeTemp = [&tmp] {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
        };
        for (;;) {
            const int fd = platform::createNewFile(tmp);
            if (fd < 0) {
                return Updater::DownloadEnd::WriteFailed;
            }
            bool writeFailed = false;
            request.bodySink = [fd, &writeFailed](std::string_view chunk) {
                writeFailed = !platform::writeAll(fd, chunk);
                return !writeFailed;
            };
            const platform::HttpResponse response = platform::httpGet(request);
            writeFailed = ::close(fd) != 0 || writeFailed;
            if (writeFailed) {
                removeTemp();
                return Updater::DownloadEnd::WriteFailed;
            }
            if (isCancelled()) {
                removeTemp();
                return std::nullopt;
            }
            if (response.ok) {
                break;
            }
            removeTemp();
            reason_ = failureReason(response, task_.host);
            if (flags_.quitPending.load()) {
                return Updater::DownloadEnd::GaveUp;
            }
            const std::optional<bool> retry = askOnUiThread();
            if (!retry) {
                return std::nullopt;
            }
            if (!*retry) {
                return Updater::DownloadEnd::GaveUp;
            }
        }

        // A genuine build, and a newer one than this: an older signed build served as the new
        // one would take the program back to faults it no longer has.
        const std::optional<std::string> buildVersion =
            platform::signedBuildVersionOfFile(tmp, task_.key);
        if (!buildVersion) {
            removeTemp();
            return Updater::DownloadEnd::BadSignature;
        }
        if (!isNewerBuild(*buildVersion, task_.version)) {
            removeTemp();
            return Updater::DownloadEnd::NotNewer;
        }
        // The file is closed and verified: a close that sees the flag finds it complete.
        flags_.downloaded.store(true, std::memory_order_release);
        return Updater::DownloadEnd::Downloaded;
    }

    // The question is asked on the UI thread; the worker waits for the answer, or for the
    // end of the update state. nullopt: cancelled.
    std::optional<bool> askOnUiThread() {
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> future = answer->get_future();
        QMetaObject::invokeMethod(
            &updater_,
            [state = &updater_, answer, reason = reason_] {
                bool yes = false;
                guarded([&] { yes = state->askToRetry(reason); });
                answer->set_value(yes);
            },
            Qt::QueuedConnection);
        while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (isCancelled()) {
                return std::nullopt;
            }
        }
        return future.get();
    }

    Updater& updater_;
    Task task_;
    Flags flags_;
    QString reason_; // why the last attempt failed
};

Updater::Updater(std::string version, std::filesystem::path program, QWidget* window)
    : version_(std::move(version)), program_(std::move(program)), window_(window) {
    signingKey_ = platform::builtInUpdateKey();
    const std::filesystem::path besideProgram = runnerBeside(program_);
    runScript_ = [this, besideProgram](const std::filesystem::path& script) {
        return platform::startUpdateScript(script, besideProgram, {signingKey_, version_});
    };
    isRunner_ = &Updater::isInstalledRunner;
}

bool Updater::isInstalledRunner(const std::filesystem::path& runner) {
    std::error_code ec;
    return std::filesystem::is_regular_file(runner, ec) && ::access(runner.c_str(), X_OK) == 0;
}

Updater::~Updater() {
    finishCheck();
    finishDownload();
}

void Updater::setServers(const std::array<std::string, 2>& hosts, const std::array<int, 2>& ports) {
    servers_ = hosts;
    serverPorts_ = ports;
}

void Updater::setCheckResult(int versionStatus, int mirror) {
    versionStatus_ = versionStatus;
    mirror_ = mirror;
}

void Updater::reset() {
    versionStatus_ = 2;
    updateRunning_ = false;
    updateDownloaded_ = false;
    quitAfterDownload_ = false;
}

// A build that could not be put in place is not fetched: the folder must take the download and
// the script, and the runner must lie beside the program.
std::optional<QString> Updater::cannotReplaceReason() const {
    const std::filesystem::path folder = program_.parent_path();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec) || ::access(folder.c_str(), W_OK | X_OK) != 0) {
        // A folder of the system's is the package manager's: that is where the update comes from.
        if (program_.string().starts_with("/usr/")) {
            return QStringLiteral("Novou verzi nelze nainstalovat: Tikoš je nainstalován jako "
                                  "balíček systému, aktualizujte ho správcem balíčků.");
        }
        return QStringLiteral("Novou verzi nelze nainstalovat: do složky \"%1\" nemůže "
                              "Tikoš zapisovat.")
            .arg(shortPath(folder));
    }
    if (!isRunner_ || !isRunner_(runnerBeside(program_))) {
        // The runner's place is the program's own folder, which the user knows.
        return QStringLiteral("Novou verzi nelze nainstalovat: vedle programu chybí program "
                              "\"%1\", který ji po ukončení Tikoše nahradí.")
            .arg(runnerName());
    }
    return std::nullopt;
}

// The exit rule of the update: a verified download is put in place by a script that runs after
// the program has ended; while a download runs, the close waits for it.
bool Updater::queryClose() {
    assertOnUiThread();
    if (!updateRunning_) {
        return true;
    }
    if (updateDownloaded_.load(std::memory_order_acquire)) {
        const std::string name = program_.filename().string();
        if (!isSafeScriptFileName(name)) {
            MessageBoxes::information(window_, QStringLiteral("Aktualizace"),
                                      QStringLiteral("Novou verzi nelze nainstalovat: název "
                                                     "programu obsahuje nepovolené znaky."));
            return true;
        }
        const std::filesystem::path folder = program_.parent_path();
        const std::filesystem::path script = platform::writeUpdateScript(folder, name);
        if (!runScript_(script)) {
            // Nothing would ever move the build: it goes, and the user hears why.
            std::error_code ec;
            std::filesystem::remove(script, ec);
            std::filesystem::remove(folder / std::string(kUpdateTempFileName), ec);
            updateDownloaded_ = false;
            MessageBoxes::information(
                window_, QStringLiteral("Aktualizace"),
                QStringLiteral("Novou verzi se nepodařilo nainstalovat: program \"%1\" ve "
                               "složce \"%2\" nelze spustit. Stažená verze byla odstraněna.")
                    .arg(runnerName(), fileNameOf(folder)));
        }
        return true;
    }
    if (downloadRunning_) {
        quitAfterDownload_ = true;
        return false;
    }
    // A download that was given up or failed its check holds nothing back.
    return true;
}

// --- The download --------------------------------------------------------------------------------

void Updater::startUpdate() {
    assertOnUiThread();
    // One download at a time, and none once a build is waiting: a second worker would rewrite
    // the file that a close may be about to move.
    if (downloadRunning_ || updateDownloaded_.load(std::memory_order_acquire)) {
        return;
    }
    if (downloadThread_.joinable()) {
        downloadThread_.join(); // one that was given up; it has ended
    }
    if (const std::optional<QString> reason = cannotReplaceReason()) {
        tellStatus(*reason);
        return;
    }
    cancelDownload_ = false;
    UpdateDownload::Task task{servers_.at(static_cast<std::size_t>(mirror_)),
                              serverPorts_.at(static_cast<std::size_t>(mirror_)),
                              downloadTimes_.connect,
                              downloadTimes_.read,
                              downloadTimes_.deadline,
                              program_.parent_path(),
                              signingKey_,
                              version_,
                              lookup_};
    const UpdateDownload::Flags flags{cancelDownload_, quitAfterDownload_, updateDownloaded_};
    downloadThread_ = std::thread(
        [worker = UpdateDownload(*this, std::move(task), flags)]() mutable { worker.run(); });
    downloadRunning_ = true;
    updateRunning_ = true;
    tellStatus(kDownloadingText);
}

void Updater::tellStatus(const QString& state) {
    emit downloadStatusChanged(state);
}

bool Updater::askToRetry(const QString& reason) {
    assertOnUiThread();
    // A quit asked for since the attempt failed: the user is not asked any more.
    if (quitAfterDownload_.load()) {
        return false;
    }
    // The question keeps its words; the status line behind it says what went wrong.
    if (!reason.isEmpty()) {
        tellStatus(downloadFailedText(reason));
    }
    const bool retry = MessageBoxes::askYesNo(
        window_, QStringLiteral("Aktualizace"),
        QStringLiteral("Nepodařilo se stáhnout novou verzi. Přejete si to zkusit znovu?"));
    if (retry) {
        tellStatus(kDownloadingText);
    }
    return retry;
}

void Updater::downloadEnded(DownloadEnd end, const QString& reason) {
    assertOnUiThread();
    if (downloadThread_.joinable()) {
        downloadThread_.join();
    }
    downloadRunning_ = false;
    switch (end) {
    case DownloadEnd::Downloaded:
        tellStatus(QStringLiteral("Nová verze se nainstaluje po ukončení Tikoše."));
        break;
    case DownloadEnd::GaveUp:
        tellStatus(downloadFailedText(reason.isEmpty() ? QStringLiteral("neznámá chyba") : reason));
        break;
    case DownloadEnd::BadSignature:
        tellStatus(QStringLiteral("Stažená verze nemá platný podpis, nic se nezměnilo."));
        break;
    case DownloadEnd::NotNewer:
        tellStatus(QStringLiteral("Stažená verze není novější než tato, nic se nezměnilo."));
        break;
    case DownloadEnd::WriteFailed:
        tellStatus(QStringLiteral("Stažená verze se nedala uložit do složky programu, nic se "
                                  "nezměnilo."));
        break;
    }
    if (!quitAfterDownload_.load()) {
        return;
    }
    // The user asked to quit while the download ran: the window completes the quit.
    emit downloadEndedBeforeQuit(end);
}

void Updater::finishDownload() {
    cancelDownload_ = true;
    if (downloadThread_.joinable()) {
        downloadThread_.join();
    }
    downloadRunning_ = false;
}

// --- The update check --------------------------------------------------------------------------

void Updater::checkForNewVersion() {
    if (checkRunning_) {
        return;
    }
    if (checkThread_.joinable()) {
        checkThread_.join();
    }
    mirror_ = 0;
    checkRunning_ = true;
    cancelCheck_ = false;
    emit checkRunningChanged(true);

    // The worker gets copies of everything it reads; it touches no member but the cancel flag,
    // and its result comes back through the event loop.
    checkThread_ = std::thread([this, version = version_, hosts = servers_, ports = serverPorts_,
                                lookup = lookup_] {
        const auto cancelled = [this] { return cancelCheck_.load(); };
        const VersionFetch fetch = [&](int server, int connectMs,
                                       int readMs) -> std::optional<std::string> {
            platform::HttpRequest request;
            request.host = hosts.at(static_cast<std::size_t>(server));
            request.port = ports.at(static_cast<std::size_t>(server));
            request.path = versionFileUrlPath();
            request.connectTimeout = std::chrono::milliseconds(connectMs);
            request.readTimeout = std::chrono::milliseconds(readMs);
            // The attempt as a whole, lookup and trickle included, keeps to its two time-outs.
            request.deadline = request.connectTimeout + request.readTimeout;
            request.maxBodyBytes = kMaxVersionAnswerBytes;
            request.cancelled = cancelled;
            request.lookup = lookup;
            platform::HttpResponse response = platform::httpGet(request);
            if (!response.ok) {
                return std::nullopt;
            }
            return std::move(response.body);
        };
        UpdateCheckResult result;
        try {
            result = runUpdateCheck(version, fetch, cancelled);
        } catch (...) {
            result = UpdateCheckResult{}; // counts as a check that got no answer
        }
        if (cancelled()) {
            return;
        }
        // This object outlives the worker (its destructor joins it), so the call is safe to
        // post.
        QMetaObject::invokeMethod(
            this, [this, result] { guarded([&] { checkDone(result); }); }, Qt::QueuedConnection);
    });
}

void Updater::checkDone(const UpdateCheckResult& result) {
    if (checkThread_.joinable()) {
        checkThread_.join();
    }
    checkRunning_ = false;
    mirror_ = result.mirror;
    versionStatus_ = result.versionStatus;
    if (!result.error) {
        emit checkEnded();
    }
    emit checkRunningChanged(false);
    if (result.error) {
        // The answer was not a number: reported, and the status line stays as it was.
        throw TikosError(*result.error);
    }
}

void Updater::finishCheck() {
    cancelCheck_ = true;
    if (checkThread_.joinable()) {
        checkThread_.join();
    }
    checkRunning_ = false;
}

} // namespace tikos
