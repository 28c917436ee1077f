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

    // The update state, program-wide.
    std::array<std::string, 2> servers; // host names of update servers 1 and 2
    int mirror = 0;                     // the server in use: the one that answered the last check
    int versionStatus = 2;              // 0 newer build offered, 1 current, 2 not determined
    // The download's state: whether one was started, whether it is complete and verified, and
    // whether the user wants to quit once it ends. The last two cross threads.
    bool updateRunning = false;
    std::atomic<bool> updateDownloaded{false};
    std::atomic<bool> quitAfterDownload{false};

    // The port of each server. Always 80 in the program; tests point the two servers at
    // different listeners.
    std::array<int, 2> serverPorts{80, 80};

    // How the download waits: the connect is bounded as in the check, a transfer that stalls
    // counts as a failed attempt once no data has come for the read time-out, and the whole
    // download ends at its deadline, so that a server trickling the build cannot hold a quit for
    // ever. Tests shorten them.
    std::chrono::milliseconds downloadConnectTimeout{5000};
    std::chrono::milliseconds downloadReadTimeout{30000};
    std::chrono::milliseconds downloadDeadline{10 * 60 * 1000};
    // The key a downloaded build must be signed with: the one built into the program. Tests
    // sign their builds with keys of their own.
    std::string signingKey;
    // Starts the replacement script: the runner installed beside the program. Tests give the
    // runner of the build, or record the call.
    std::function<bool(const std::filesystem::path&)> runScript;
    // Whether the program's folder takes the download and the runner lies beside the program;
    // tests stand in for the installed runner.
    std::function<bool(const std::filesystem::path&)> isRunner;

    // The name lookup of both requests; empty: the system's. Tests put a slow one in its place.
    std::function<int(const char* host, const char* port, const addrinfo* hints, addrinfo** out)>
        lookup;

    // What the About window is told, on the UI thread: a check has ended with a status to show;
    // a download that a quit was waiting for has ended (the quit is then to be completed).
    enum class DownloadEnd {
        Downloaded,   // the file is complete and verified
        GaveUp,       // given up after a failed attempt
        BadSignature, // the file is no build of ours: removed
        NotNewer,     // a genuine build, but not newer than this one: removed
        WriteFailed   // the file could not be written
    };
    std::function<void()> checkEnded;
    // What the download has come to, in words for the About window's status line: its start,
    // each failed attempt with its reason, its end, or why nothing was downloaded at all.
    // downloadRunning() already tells the new state when it is called.
    std::function<void(const QString& state)> downloadStatus;
    // A check has started (true) or has ended (false), whichever way it ended; on the end of a
    // check with a status to show, after checkEnded.
    std::function<void(bool running)> checkRunningChanged;
    std::function<void(DownloadEnd)> downloadEndedBeforeQuit;

    // The window the questions and notices come up over (the About window, which shows this
    // state).
    void setWindow(QWidget* window) { window_ = window; }

    // The state at the start.
    void reset();

    // The update check. It runs on a worker thread so that the clock and the alarm go on; its
    // result comes back to this thread, sets mirror and versionStatus and calls checkEnded;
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

    std::thread checkThread_;
    std::atomic<bool> cancelCheck_{false};
    bool checkRunning_ = false;

    // The download worker; joined at the end, cancelling a wait still running.
    std::thread downloadThread_;
    std::atomic<bool> cancelDownload_{false};
    bool downloadRunning_ = false;
};

} // namespace tikos
