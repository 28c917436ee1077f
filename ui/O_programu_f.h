#pragma once

#include "core/update_check.h"
#include "ui/services.h"

#include <QWidget>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace Ui {
class TForm4;
}

namespace tikos {

class WindowSet;

// The About window: version, update state, contact links. It also owns the update state of the
// whole program: the check runs from here, and the download starts here.
class TForm4 : public QWidget {
    Q_OBJECT
public:
    // Runs FormCreate before returning; the main window exists and knows the version.
    TForm4(WindowSet& okna, Services services);
    ~TForm4() override;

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

    // The update check. It runs on a worker thread so that the clock and the alarm go on; its
    // result comes back to this thread, sets zrcadlo and stav_verze and starts Timer2. A call
    // while a check runs does nothing.
    void Zjistit_novou_verzi();
    [[nodiscard]] bool kontrolaBezi() const { return kontrolaBezi_; }
    // Starts the download of the newer build on a worker thread (Taktualizace). One download at
    // a time: a click while one runs, or after one has been verified, starts nothing.
    void Spustit_aktualizaci();
    // Whether a download worker is running now (aktualizace_bezi stays true after it ends).
    [[nodiscard]] bool stahovaniBezi() const { return stahovaniBezi_; }

    // How the download waits: the connect is bounded as in the check, and a transfer that stalls
    // counts as a failed attempt once no data has come for readTimeout. Tests shorten the latter.
    std::chrono::milliseconds stahovaniConnectTimeout{5000};
    std::chrono::milliseconds stahovaniReadTimeout{30000};
    // The whole download, so that a server trickling the build cannot hold a quit for ever.
    std::chrono::milliseconds stahovaniDeadline{10 * 60 * 1000};
    // The key a downloaded build must be signed with: the one built into the program. Tests
    // sign their builds with keys of their own.
    std::string klicAktualizaci;
    // Starts the replacement script: the runner installed beside the program. Tests give the
    // runner of the build, or record the call.
    std::function<bool(const std::filesystem::path&)> spustitSkript;

    // What the worker hands back to this thread; each runs on the UI thread only.
    enum class KonecStahovani {
        Stazeno,    // the file is complete and verified
        Vzdano,     // given up, or the file failed verification and was removed
        ZapisSelhal // the file could not be written: ends silently
    };
    // The retry question after a failed attempt; true for another attempt. With a quit pending
    // nothing is asked and the answer is no.
    bool zeptatSeNaOpakovani();
    // The worker has ended. With a quit pending it completes the quit.
    void stahovaniSkoncilo(KonecStahovani konec);

    // Shows the window modally, centred over the main window. It does not wait for the window
    // to close: the application-modal window keeps the other windows from input meanwhile.
    void ukazat();

    void Button1Click();
    void Button3Click();
    void Label5Click();
    void Label6Click();
    void Timer1Timer();
    void Timer2Timer();

    // Controls, for the other windows and for tests.
    [[nodiscard]] QLabel* Label1() const;
    [[nodiscard]] QLabel* Label2() const;
    [[nodiscard]] QLabel* Label3() const;
    [[nodiscard]] QLabel* Label4() const;
    [[nodiscard]] QLabel* Label5() const;
    [[nodiscard]] QLabel* Label6() const;
    [[nodiscard]] QFrame* Shape1() const;
    [[nodiscard]] QPushButton* Button1() const;
    [[nodiscard]] QPushButton* Button3() const;
    [[nodiscard]] QLineEdit* Edit1() const;
    [[nodiscard]] QTimer* Timer1() const { return timer1_; }
    [[nodiscard]] QTimer* Timer2() const { return timer2_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormKeyPress(char32_t& key);
    void Label5MouseEnter();
    void Label5MouseLeave();
    void Label6MouseEnter();
    void Label6MouseLeave();

    void kontrolaSkoncila(const UpdateCheckResult& result);
    void ukoncitKontrolu();
    void ukoncitStahovani();

    WindowSet& okna_;
    Services services_;
    std::unique_ptr<Ui::TForm4> ui_;
    QTimer* timer1_ = nullptr;
    QTimer* timer2_ = nullptr;

    std::thread kontrola_;
    std::atomic<bool> zrusitKontrolu_{false};
    bool kontrolaBezi_ = false;

    // The download worker; the window joins it at its end, cancelling a wait still running.
    std::thread stahovani_;
    std::atomic<bool> zrusitStahovani_{false};
    bool stahovaniBezi_ = false;
};

} // namespace tikos
