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
class Aktualizace : public QObject {
    Q_OBJECT
public:
    // verze: the running build; program: the running executable, beside which the download and
    // the script are made; okno: the parent of the questions and notices it shows.
    Aktualizace(std::string verze, std::filesystem::path program, QWidget* okno);
    ~Aktualizace() override;
    Aktualizace(const Aktualizace&) = delete;
    Aktualizace& operator=(const Aktualizace&) = delete;

    // The update state, program-wide.
    std::array<std::string, 2> servery; // host names of update servers 1 and 2
    int zrcadlo = 0;                    // the server in use: the one that answered the last check
    int stav_verze = 2;                 // 0 newer build offered, 1 current, 2 not determined
    // The download's state: whether one was started, whether it is complete and verified, and
    // whether the user wants to quit once it ends. The last two cross threads.
    bool aktualizace_bezi = false;
    std::atomic<bool> aktualizace_stazena{false};
    std::atomic<bool> ukoncit_po_stazeni{false};

    // The port of each server. Always 80 in the program; tests point the two servers at
    // different listeners.
    std::array<int, 2> portyServeru{80, 80};

    // How the download waits: the connect is bounded as in the check, a transfer that stalls
    // counts as a failed attempt once no data has come for the read time-out, and the whole
    // download ends at its deadline, so that a server trickling the build cannot hold a quit for
    // ever. Tests shorten them.
    std::chrono::milliseconds stahovaniConnectTimeout{5000};
    std::chrono::milliseconds stahovaniReadTimeout{30000};
    std::chrono::milliseconds stahovaniDeadline{10 * 60 * 1000};
    // The key a downloaded build must be signed with: the one built into the program. Tests
    // sign their builds with keys of their own.
    std::string klicAktualizaci;
    // Starts the replacement script: the runner installed beside the program. Tests give the
    // runner of the build, or record the call.
    std::function<bool(const std::filesystem::path&)> spustitSkript;
    // Whether the program's folder takes the download and the runner lies beside the program;
    // tests stand in for the installed runner.
    std::function<bool(const std::filesystem::path&)> jeSpoustec;

    // The name lookup of both requests; empty: the system's. Tests put a slow one in its place.
    std::function<int(const char* host, const char* port, const addrinfo* hints, addrinfo** out)>
        vyhledani;

    // What the About window is told, on the UI thread: a check has ended with a status to show;
    // a download that a quit was waiting for has ended (the quit is then to be completed).
    enum class KonecStahovani {
        Stazeno,        // the file is complete and verified
        Vzdano,         // given up after a failed attempt
        NeplatnyPodpis, // the file is no build of ours: removed
        NeniNovejsi,    // a genuine build, but not newer than this one: removed
        ZapisSelhal     // the file could not be written
    };
    std::function<void()> kontrolaSkoncila;
    // What the download has come to, in words for the About window's status line: its start,
    // each failed attempt with its reason, its end, or why nothing was downloaded at all.
    // stahovaniBezi() already tells the new state when it is called.
    std::function<void(const QString& stav)> stavStahovani;
    // A check has started (true) or has ended (false), whichever way it ended; on the end of a
    // check with a status to show, after kontrolaSkoncila.
    std::function<void(bool bezi)> behKontroly;
    std::function<void(KonecStahovani)> stahovaniPredKoncemSkoncilo;

    // The state at the About window's creation.
    void reset();

    // The update check. It runs on a worker thread so that the clock and the alarm go on; its
    // result comes back to this thread, sets zrcadlo and stav_verze and calls kontrolaSkoncila;
    // an answer that is not a number is reported as an error instead. A call while a check runs
    // does nothing.
    void Zjistit_novou_verzi();
    [[nodiscard]] bool kontrolaBezi() const { return kontrolaBezi_; }

    // Starts the download of the newer build on a worker thread (Taktualizace). One download at
    // a time: a click while one runs, or after one has been verified, starts nothing. When the
    // build could not be put in place (the program's folder cannot be written, no runner beside
    // the program) the user is told so and nothing is downloaded.
    void Spustit_aktualizaci();
    // Whether a download worker is running now (aktualizace_bezi stays true after it ends).
    [[nodiscard]] bool stahovaniBezi() const { return stahovaniBezi_; }

    // The exit rule, asked at every close of the main window: false while a download runs (the
    // quit then waits for it); after a verified download the script is written and started.
    // Throws TikosError when the script cannot be written.
    [[nodiscard]] bool FormCloseQuery();

    // The retry question after a failed attempt, whose reason the status line shows meanwhile;
    // true for another attempt. With a quit pending nothing is asked and the answer is no.
    bool zeptatSeNaOpakovani(const QString& duvod = {});
    // The worker has ended; duvod: the last failed attempt's reason. The status line says how it
    // ended; with a quit pending the window is told.
    void stahovaniSkoncilo(KonecStahovani konec, const QString& duvod = {});

private:
    void kontrolaHotova(const UpdateCheckResult& result);
    void ukoncitKontrolu();
    void ukoncitStahovani();
    // Nothing, or the notice why the build could not be put in place.
    [[nodiscard]] std::optional<QString> nelzeNahradit() const;
    void oznamit(const QString& stav);

    std::string verze_;
    std::filesystem::path program_;
    QWidget* okno_;

    std::thread kontrola_;
    std::atomic<bool> zrusitKontrolu_{false};
    bool kontrolaBezi_ = false;

    // The download worker; joined at the end, cancelling a wait still running.
    std::thread stahovani_;
    std::atomic<bool> zrusitStahovani_{false};
    bool stahovaniBezi_ = false;
};

} // namespace tikos
