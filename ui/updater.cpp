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
constexpr std::size_t kMaxVersionAnswerBytes = 64 * 1024;
// A build is a few megabytes.
constexpr std::size_t kMaxUpdateBytes = 64 * 1024 * 1024;

// What the download worker hands back runs on the UI thread, never on the worker.
void naVlakne() {
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "Aktualizace",
               "the download worker reached the update state outside the UI thread");
}

QString nazev(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The runner that puts a downloaded build in place lies beside the program.
std::filesystem::path spoustecVedle(const std::filesystem::path& program) {
    return program.parent_path() / std::string(platform::kUpdateRunnerName);
}

QString nazevSpoustece() {
    return QString::fromUtf8(platform::kUpdateRunnerName.data(),
                             static_cast<qsizetype>(platform::kUpdateRunnerName.size()));
}

// A folder in the About window's status line, which has two lines: a long name keeps its end,
// the part that tells the folder.
QString kratkaCesta(const std::filesystem::path& path) {
    constexpr qsizetype kNejvic = 40;
    const QString text = nazev(path);
    return text.size() <= kNejvic ? text : QStringLiteral("…") + text.right(kNejvic - 1);
}

// The status line of a download, in the About window.
const QString kStahuji = QStringLiteral("Stahuji novou verzi…");

// Why an attempt failed, in the user's words: what a server that is away, slow or odd comes to.
QString duvodSelhani(const platform::HttpResponse& response, const std::string& host) {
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

QString stahovaniSelhalo(const QString& duvod) {
    return QStringLiteral("Nepodařilo se stáhnout novou verzi: %1.").arg(duvod);
}

} // namespace

// The download worker. It gets copies of everything it reads at its start, shares only the
// atomic flags with the update state, and reaches it only through queued calls.
class Taktualizace {
public:
    struct Zadani {
        std::string host;
        int port = 80;
        std::chrono::milliseconds connectTimeout{0};
        std::chrono::milliseconds readTimeout{0};
        std::chrono::milliseconds deadline{0};
        std::filesystem::path slozka; // the executable's folder: Tikos.tmp goes there
        std::string klic;             // the public key the build must be signed with
        std::string verze;            // the running build's version
        decltype(platform::HttpRequest::lookup) lookup;
    };

    Taktualizace(Aktualizace& stav, Zadani zadani, const std::atomic<bool>& zrusit)
        : stav_(stav), zadani_(std::move(zadani)), zrusit_(zrusit) {}

    void Execute() {
        const std::optional<Aktualizace::KonecStahovani> konec = stahnout();
        if (!konec || zrusena()) {
            return; // the update state is going away and does not want to hear
        }
        QMetaObject::invokeMethod(
            &stav_,
            [stav = &stav_, k = *konec, duvod = duvod_] {
                guarded([&] { stav->stahovaniSkoncilo(k, duvod); });
            },
            Qt::QueuedConnection);
    }

private:
    [[nodiscard]] bool zrusena() const { return zrusit_.load(); }

    // nullopt: cancelled.
    std::optional<Aktualizace::KonecStahovani> stahnout() {
        platform::HttpRequest request;
        request.host = zadani_.host;
        request.port = zadani_.port;
        request.path = updateExecutableUrlPath();
        request.connectTimeout = zadani_.connectTimeout;
        request.readTimeout = zadani_.readTimeout;
        request.cancelled = [this] { return zrusena(); };
        request.lookup = zadani_.lookup;

        request.deadline = zadani_.deadline;
        request.maxBodyBytes = kMaxUpdateBytes;

        // Each attempt writes the build to its file as it arrives; a failed attempt leaves no file.
        const std::filesystem::path tmp = zadani_.slozka / std::string(kUpdateTempFileName);
        const auto odstranit = [&tmp] {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
        };
        for (;;) {
            const int fd = platform::createNewFile(tmp);
            if (fd < 0) {
                return Aktualizace::KonecStahovani::ZapisSelhal;
            }
            bool zapisSelhal = false;
            request.bodySink = [fd, &zapisSelhal](std::string_view kus) {
                zapisSelhal = !platform::writeAll(fd, kus);
                return !zapisSelhal;
            };
            const platform::HttpResponse response = platform::httpGet(request);
            zapisSelhal = ::close(fd) != 0 || zapisSelhal;
            if (zapisSelhal) {
                odstranit();
                return Aktualizace::KonecStahovani::ZapisSelhal;
            }
            if (zrusena()) {
                odstranit();
                return std::nullopt;
            }
            if (response.ok) {
                break;
            }
            odstranit();
            duvod_ = duvodSelhani(response, zadani_.host);
            if (stav_.ukoncit_po_stazeni.load()) {
                return Aktualizace::KonecStahovani::Vzdano;
            }
            const std::optional<bool> znovu = zeptatSe();
            if (!znovu) {
                return std::nullopt;
            }
            if (!*znovu) {
                return Aktualizace::KonecStahovani::Vzdano;
            }
        }

        // A genuine build, and a newer one than this: an older signed build served as the new
        // one would take the program back to faults it no longer has.
        const std::optional<std::string> verzeBuildu =
            platform::signedBuildVersionOfFile(tmp, zadani_.klic);
        if (!verzeBuildu) {
            odstranit();
            return Aktualizace::KonecStahovani::NeplatnyPodpis;
        }
        if (!isNewerBuild(*verzeBuildu, zadani_.verze)) {
            odstranit();
            return Aktualizace::KonecStahovani::NeniNovejsi;
        }
        // The file is closed and verified: a close that sees the flag finds it complete.
        stav_.aktualizace_stazena.store(true, std::memory_order_release);
        return Aktualizace::KonecStahovani::Stazeno;
    }

    // The question is asked on the UI thread; the worker waits for the answer, or for the
    // end of the update state. nullopt: cancelled.
    std::optional<bool> zeptatSe() {
        auto odpoved = std::make_shared<std::promise<bool>>();
        std::future<bool> future = odpoved->get_future();
        QMetaObject::invokeMethod(
            &stav_,
            [stav = &stav_, odpoved, duvod = duvod_] {
                bool ano = false;
                guarded([&] { ano = stav->zeptatSeNaOpakovani(duvod); });
                odpoved->set_value(ano);
            },
            Qt::QueuedConnection);
        while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (zrusena()) {
                return std::nullopt;
            }
        }
        return future.get();
    }

    Aktualizace& stav_;
    Zadani zadani_;
    const std::atomic<bool>& zrusit_;
    QString duvod_; // why the last attempt failed
};

Aktualizace::Aktualizace(std::string verze, std::filesystem::path program, QWidget* okno)
    : verze_(std::move(verze)), program_(std::move(program)), okno_(okno) {
    klicAktualizaci = platform::builtInUpdateKey();
    const std::filesystem::path spoustec = spoustecVedle(program_);
    spustitSkript = [this, spoustec](const std::filesystem::path& script) {
        return platform::startUpdateScript(script, spoustec, {klicAktualizaci, verze_});
    };
    jeSpoustec = [](const std::filesystem::path& runner) {
        std::error_code ec;
        return std::filesystem::is_regular_file(runner, ec) && ::access(runner.c_str(), X_OK) == 0;
    };
}

Aktualizace::~Aktualizace() {
    ukoncitKontrolu();
    ukoncitStahovani();
}

void Aktualizace::reset() {
    stav_verze = 2;
    aktualizace_bezi = false;
    aktualizace_stazena = false;
    ukoncit_po_stazeni = false;
}

// A build that could not be put in place is not fetched: the folder must take the download and
// the script, and the runner must lie beside the program.
std::optional<QString> Aktualizace::nelzeNahradit() const {
    const std::filesystem::path slozka = program_.parent_path();
    std::error_code ec;
    if (!std::filesystem::is_directory(slozka, ec) || ::access(slozka.c_str(), W_OK | X_OK) != 0) {
        // A folder of the system's is the package manager's: that is where the update comes from.
        if (program_.string().starts_with("/usr/")) {
            return QStringLiteral("Novou verzi nelze nainstalovat: Tikoš je nainstalován jako "
                                  "balíček systému, aktualizujte ho správcem balíčků.");
        }
        return QStringLiteral("Novou verzi nelze nainstalovat: do složky \"%1\" nemůže "
                              "Tikoš zapisovat.")
            .arg(kratkaCesta(slozka));
    }
    if (!jeSpoustec || !jeSpoustec(spoustecVedle(program_))) {
        // The runner's place is the program's own folder, which the user knows.
        return QStringLiteral("Novou verzi nelze nainstalovat: vedle programu chybí program "
                              "\"%1\", který ji po ukončení Tikoše nahradí.")
            .arg(nazevSpoustece());
    }
    return std::nullopt;
}

// The exit rule of the update: a verified download is put in place by a script that runs after
// the program has ended; while a download runs, the close waits for it.
bool Aktualizace::FormCloseQuery() {
    naVlakne();
    if (!aktualizace_bezi) {
        return true;
    }
    if (aktualizace_stazena.load(std::memory_order_acquire)) {
        const std::string name = program_.filename().string();
        if (!isSafeScriptFileName(name)) {
            MessageBoxes::information(okno_, QStringLiteral("Aktualizace"),
                                      QStringLiteral("Novou verzi nelze nainstalovat: název "
                                                     "programu obsahuje nepovolené znaky."));
            return true;
        }
        const std::filesystem::path slozka = program_.parent_path();
        const std::filesystem::path skript = platform::writeUpdateScript(slozka, name);
        if (!spustitSkript(skript)) {
            // Nothing would ever move the build: it goes, and the user hears why.
            std::error_code ec;
            std::filesystem::remove(skript, ec);
            std::filesystem::remove(slozka / std::string(kUpdateTempFileName), ec);
            aktualizace_stazena = false;
            MessageBoxes::information(
                okno_, QStringLiteral("Aktualizace"),
                QStringLiteral("Novou verzi se nepodařilo nainstalovat: program \"%1\" ve "
                               "složce \"%2\" nelze spustit. Stažená verze byla odstraněna.")
                    .arg(nazevSpoustece(), nazev(slozka)));
        }
        return true;
    }
    if (stahovaniBezi_) {
        ukoncit_po_stazeni = true;
        return false;
    }
    // A download that was given up or failed its check holds nothing back.
    return true;
}

// --- The download --------------------------------------------------------------------------------

void Aktualizace::Spustit_aktualizaci() {
    naVlakne();
    // One download at a time, and none once a build is waiting: a second worker would rewrite
    // the file that a close may be about to move.
    if (stahovaniBezi_ || aktualizace_stazena.load(std::memory_order_acquire)) {
        return;
    }
    if (stahovani_.joinable()) {
        stahovani_.join(); // one that was given up; it has ended
    }
    if (const std::optional<QString> proc = nelzeNahradit()) {
        oznamit(*proc);
        return;
    }
    zrusitStahovani_ = false;
    Taktualizace::Zadani zadani{servery.at(static_cast<std::size_t>(zrcadlo)),
                                portyServeru.at(static_cast<std::size_t>(zrcadlo)),
                                stahovaniConnectTimeout,
                                stahovaniReadTimeout,
                                stahovaniDeadline,
                                program_.parent_path(),
                                klicAktualizaci,
                                verze_,
                                vyhledani};
    stahovani_ =
        std::thread([worker = Taktualizace(*this, std::move(zadani), zrusitStahovani_)]() mutable {
            worker.Execute();
        });
    stahovaniBezi_ = true;
    aktualizace_bezi = true;
    oznamit(kStahuji);
}

void Aktualizace::oznamit(const QString& stav) {
    if (stavStahovani) {
        stavStahovani(stav);
    }
}

bool Aktualizace::zeptatSeNaOpakovani(const QString& duvod) {
    naVlakne();
    // A quit asked for since the attempt failed: the user is not asked any more.
    if (ukoncit_po_stazeni.load()) {
        return false;
    }
    // The question keeps its words; the status line behind it says what went wrong.
    if (!duvod.isEmpty()) {
        oznamit(stahovaniSelhalo(duvod));
    }
    const bool znovu = MessageBoxes::askYesNo(
        okno_, QStringLiteral("Aktualizace"),
        QStringLiteral("Nepodařilo se stáhnout novou verzi. Přejete si to zkusit znovu?"));
    if (znovu) {
        oznamit(kStahuji);
    }
    return znovu;
}

void Aktualizace::stahovaniSkoncilo(KonecStahovani konec, const QString& duvod) {
    naVlakne();
    if (stahovani_.joinable()) {
        stahovani_.join();
    }
    stahovaniBezi_ = false;
    switch (konec) {
    case KonecStahovani::Stazeno:
        oznamit(QStringLiteral("Nová verze se nainstaluje po ukončení Tikoše."));
        break;
    case KonecStahovani::Vzdano:
        oznamit(stahovaniSelhalo(duvod.isEmpty() ? QStringLiteral("neznámá chyba") : duvod));
        break;
    case KonecStahovani::NeplatnyPodpis:
        oznamit(QStringLiteral("Stažená verze nemá platný podpis, nic se nezměnilo."));
        break;
    case KonecStahovani::NeniNovejsi:
        oznamit(QStringLiteral("Stažená verze není novější než tato, nic se nezměnilo."));
        break;
    case KonecStahovani::ZapisSelhal:
        oznamit(QStringLiteral("Stažená verze se nedala uložit do složky programu, nic se "
                               "nezměnilo."));
        break;
    }
    if (!ukoncit_po_stazeni.load()) {
        return;
    }
    // The user asked to quit while the download ran: the window completes the quit.
    if (stahovaniPredKoncemSkoncilo) {
        stahovaniPredKoncemSkoncilo(konec);
    }
}

void Aktualizace::ukoncitStahovani() {
    zrusitStahovani_ = true;
    if (stahovani_.joinable()) {
        stahovani_.join();
    }
    stahovaniBezi_ = false;
}

// --- The update check --------------------------------------------------------------------------

void Aktualizace::Zjistit_novou_verzi() {
    if (kontrolaBezi_) {
        return;
    }
    if (kontrola_.joinable()) {
        kontrola_.join();
    }
    zrcadlo = 0;
    kontrolaBezi_ = true;
    zrusitKontrolu_ = false;
    if (behKontroly) {
        behKontroly(true);
    }

    // The worker gets copies of everything it reads; it touches no member but the cancel flag,
    // and its result comes back through the event loop.
    kontrola_ = std::thread(
        [this, verze = verze_, hosts = servery, ports = portyServeru, lookup = vyhledani] {
            const auto cancelled = [this] { return zrusitKontrolu_.load(); };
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
                result = runUpdateCheck(verze, fetch, cancelled);
            } catch (...) {
                result = UpdateCheckResult{}; // counts as a check that got no answer
            }
            if (cancelled()) {
                return;
            }
            // This object outlives the worker (its destructor joins it), so the call is safe to
            // post.
            QMetaObject::invokeMethod(
                this, [this, result] { guarded([&] { kontrolaHotova(result); }); },
                Qt::QueuedConnection);
        });
}

void Aktualizace::kontrolaHotova(const UpdateCheckResult& result) {
    if (kontrola_.joinable()) {
        kontrola_.join();
    }
    kontrolaBezi_ = false;
    zrcadlo = result.zrcadlo;
    stav_verze = result.stav_verze;
    if (!result.error && kontrolaSkoncila) {
        kontrolaSkoncila();
    }
    if (behKontroly) {
        behKontroly(false);
    }
    if (result.error) {
        // The answer was not a number: reported, and the status line stays as it was.
        throw TikosError(*result.error);
    }
}

void Aktualizace::ukoncitKontrolu() {
    zrusitKontrolu_ = true;
    if (kontrola_.joinable()) {
        kontrola_.join();
    }
    kontrolaBezi_ = false;
}

} // namespace tikos
