#pragma once

#include "core/update_check.h"

#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

class QWidget;
struct addrinfo;

namespace tikos {

// The update check, the download of a newer build and the exit rule that puts it in place: the
// program-wide update state and the two worker threads. Nothing here is a window: the About
// window drives it and shows what it reports, and the main window asks it at every close.
class Updater : public QObject {
    Q_OBJECT
public:
    // version: the running build; program: the running executable, beside which the download and
    // the script are made; window: the parent of the questions and notices it shows.
    Updater(std::string version, std::filesystem::path program, QWidget* window = nullptr);
    ~Updater() override;
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // What the download waits for: the connect is bounded as in the check, a transfer that
    // stalls counts as a failed attempt once no data has come for the read time-out, and the
    // whole download ends at its deadline, so that a server trickling the build cannot hold a
    // quit for ever.
    struct DownloadTimes {
        std::chrono::milliseconds connect{5000};
        std::chrono::milliseconds read{30000};
        std::chrono::milliseconds deadline{10 * 60 * 1000};
    };
    // Starts the replacement script, or tells whether a file is the runner that would.
    using ScriptAction = std::function<bool(const std::filesystem::path&)>;
    // A name lookup in getaddrinfo's shape.
    using Lookup = std::function<int(const char* host, const char* port, const addrinfo* hints,
                                     addrinfo** out)>;

    // How a download ended, as the About window is told when a quit waited for it.
    enum class DownloadEnd {
        Downloaded,   // the file is complete and verified
        GaveUp,       // given up after a failed attempt
        BadSignature, // the file is no build of ours: removed
        NotNewer,     // a genuine build, but not newer than this one: removed
        WriteFailed   // the file could not be written
    };
    Q_ENUM(DownloadEnd)

    // The host names of update servers 1 and 2 and their ports. The ports are always 80 in the
    // program; tests point the two servers at different listeners.
    void setServers(const std::array<std::string, 2>& hosts, const std::array<int, 2>& ports);
    void setServerPorts(const std::array<int, 2>& ports) { serverPorts_ = ports; }

    // The seams of the download and the script; the program keeps what the constructor sets.
    // Tests shorten the waits, sign their builds with keys of their own, record the script's start
    // and stand in for the installed runner; a slow lookup replaces the system's.
    [[nodiscard]] const DownloadTimes& downloadTimes() const { return downloadTimes_; }
    void setDownloadTimes(const DownloadTimes& times) { downloadTimes_ = times; }
    // The key a downloaded build must be signed with: the one built into the program.
    void setSigningKey(std::string key) { signingKey_ = std::move(key); }
    // Starts the replacement script: the runner installed beside the program.
    void setScriptRunner(ScriptAction run) { runScript_ = std::move(run); }
    // Whether the program's folder takes the download and the runner lies beside the program.
    void setRunnerCheck(ScriptAction isRunner) { isRunner_ = std::move(isRunner); }
    // The program's runner check: an executable file.
    static bool isInstalledRunner(const std::filesystem::path& runner);
    // The name lookup of both requests; empty: the system's.
    void setLookup(Lookup lookup) { lookup_ = std::move(lookup); }

    // What the last check found: 0 a newer build offered, 1 current, 2 not determined; and the
    // server in use, the one that answered it.
    [[nodiscard]] int versionStatus() const { return versionStatus_; }
    [[nodiscard]] int mirror() const { return mirror_; }
    // The state a check that ended so would leave, without one: for tests of what is shown.
    void setCheckResult(int versionStatus, int mirror);

    // The download's state: whether one was started, whether it is complete and verified, and
    // whether the user wants to quit once it ends.
    [[nodiscard]] bool updateRunning() const { return updateRunning_; }
    [[nodiscard]] bool updateDownloaded() const { return updateDownloaded_.load(); }
    [[nodiscard]] bool quitAfterDownload() const { return quitAfterDownload_.load(); }

    // The window the questions and notices come up over (the About window, which shows this
    // state).
    void setWindow(QWidget* window) { window_ = window; }

    // The state at the start.
    void reset();

    // The update check. It runs on a worker thread so that the clock and the alarm go on; its
    // result comes back to this thread, sets mirror and versionStatus and emits checkEnded;
    // an answer that is not a number is reported as an error instead. A call while a check runs
    // does nothing.
    void checkForNewVersion();
    [[nodiscard]] bool checkRunning() const { return checkRunning_; }

    // Starts the download of the newer build on a worker thread (UpdateDownload). One download at
    // a time: a click while one runs, or after one has been verified, starts nothing. When the
    // build could not be put in place (the program's folder cannot be written, no runner beside
    // the program) the user is told so and nothing is downloaded.
    void startUpdate();
    // Whether a download worker is running now (updateRunning stays true after it ends).
    [[nodiscard]] bool downloadRunning() const { return downloadRunning_; }

    // The exit rule, asked at every close of the main window: false while a download runs (the
    // quit then waits for it); after a verified download the script is written and started.
    // Throws TikosError when the script cannot be written.
    [[nodiscard]] bool queryClose();

    // The retry question after a failed attempt, whose reason the status line shows meanwhile;
    // true for another attempt. With a quit pending nothing is asked and the answer is no.
    bool askToRetry(const QString& reason = {});
    // The worker has ended; reason: the last failed attempt's reason. The status line says how it
    // ended; with a quit pending the window is told.
    void downloadEnded(DownloadEnd end, const QString& reason = {});

signals:
    // What the About window hears, on the UI thread. A check has ended with a status to show
    // (versionStatus() and mirror() tell it).
    void checkEnded();
    // A check has started (true) or has ended (false), whichever way it ended; on the end of a
    // check with a status to show, after checkEnded.
    void checkRunningChanged(bool running);
    // What the download has come to, in words for the About window's status line: its start,
    // each failed attempt with its reason, its end, or why nothing was downloaded at all.
    // downloadRunning() already tells the new state.
    void downloadStatusChanged(const QString& state);
    // A download that a quit was waiting for has ended: the quit is then to be completed.
    void downloadEndedBeforeQuit(tikos::Updater::DownloadEnd end);

private:
    void checkDone(const UpdateCheckResult& result);
    void finishCheck();
    void finishDownload();
    // Nothing, or the notice why the build could not be put in place.
    [[nodiscard]] std::optional<QString> cannotReplaceReason() const;
    void tellStatus(const QString& state);

    std::string version_;
    std::filesystem::path program_;
    QWidget* window_;

    std::array<std::string, 2> servers_;
    std::array<int, 2> serverPorts_{80, 80};
    DownloadTimes downloadTimes_;
    std::string signingKey_;
    ScriptAction runScript_;
    ScriptAction isRunner_;
    Lookup lookup_;

    int mirror_ = 0;
    int versionStatus_ = 2;
    bool updateRunning_ = false;
    // Written by the download worker (verified) and read by it (a quit waits): they cross threads.
    std::atomic<bool> updateDownloaded_{false};
    std::atomic<bool> quitAfterDownload_{false};

    std::thread checkThread_;
    std::atomic<bool> cancelCheck_{false};
    bool checkRunning_ = false;

    // The download worker; joined at the end, cancelling a wait still running.
    std::thread downloadThread_;
    std::atomic<bool> cancelDownload_{false};
    bool downloadRunning_ = false;
};

} // namespace tikos
