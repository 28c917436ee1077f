#include "ui/O_programu_f.h"

#include "ui/dialogs.h"

#include "build_settings.h"
#include "core/about_texts.h"
#include "core/alarm_fields.h"
#include "core/conversions.h"
#include "core/errors.h"
#include "core/update_script.h"
#include "platform/http_client.h"
#include "platform/script_runner.h"
#include "platform/signature.h"
#include "ui/Tikos_f.h"
#include "ui/message_boxes.h"
#include "ui/window_set.h"
#include "ui_O_programu_f.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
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

QFont tahoma(int pixels) {
    return pixelFont(QStringLiteral("Tahoma"), pixels);
}

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

// The stored texts separate lines with CR; a label breaks lines at LF.
QString displayed(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The version file holds seven digits; a captive portal's page still fits, so that it reaches the
// error report as any answer that is not a number.
constexpr std::size_t kMaxVersionAnswerBytes = 64 * 1024;
// A build is a few megabytes.
constexpr std::size_t kMaxUpdateBytes = 64 * 1024 * 1024;

// A file of our own, made now: an existing entry (a link, a file left by anyone) is removed
// first and never written through. -1 when it cannot be made.
int vytvoritNovy(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return -1;
    }
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// Whether the version text of a build is a larger number than the running one's.
bool novejsi(const std::string& verzeBuildu, const std::string& verze) {
    try {
        return strToInt(verzeBuildu) > strToInt(verze);
    } catch (const TikosError&) {
        return false;
    }
}

// What the download worker hands back runs on the UI thread, never on the worker.
void naVlaknuOkna() {
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "TForm4",
               "the download worker reached a window outside the UI thread");
}

bool zapsatVse(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

// The download worker. It gets copies of everything it reads at its start, shares only the
// atomic flags with the window, and reaches the window only through queued calls.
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
    };

    Taktualizace(TForm4& okno, Zadani zadani, const std::atomic<bool>& zrusit)
        : okno_(okno), zadani_(std::move(zadani)), zrusit_(zrusit) {}

    void Execute() {
        const std::optional<TForm4::KonecStahovani> konec = stahnout();
        if (!konec || zrusena()) {
            return; // the window is going away and does not want to hear
        }
        QMetaObject::invokeMethod(
            &okno_, [okno = &okno_, k = *konec] { guarded([&] { okno->stahovaniSkoncilo(k); }); },
            Qt::QueuedConnection);
    }

private:
    [[nodiscard]] bool zrusena() const { return zrusit_.load(); }

    // nullopt: cancelled.
    std::optional<TForm4::KonecStahovani> stahnout() {
        platform::HttpRequest request;
        request.host = zadani_.host;
        request.port = zadani_.port;
        request.path = updateExecutableUrlPath();
        request.connectTimeout = zadani_.connectTimeout;
        request.readTimeout = zadani_.readTimeout;
        request.cancelled = [this] { return zrusena(); };

        request.deadline = zadani_.deadline;
        request.maxBodyBytes = kMaxUpdateBytes;

        // Each attempt writes the build to its file as it arrives; a failed attempt leaves no file.
        const std::filesystem::path tmp = zadani_.slozka / std::string(kUpdateTempFileName);
        const auto odstranit = [&tmp] {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
        };
        for (;;) {
            const int fd = vytvoritNovy(tmp);
            if (fd < 0) {
                return TForm4::KonecStahovani::ZapisSelhal;
            }
            bool zapisSelhal = false;
            request.bodySink = [fd, &zapisSelhal](std::string_view kus) {
                zapisSelhal = !zapsatVse(fd, kus);
                return !zapisSelhal;
            };
            const platform::HttpResponse response = platform::httpGet(request);
            zapisSelhal = ::close(fd) != 0 || zapisSelhal;
            if (zapisSelhal) {
                odstranit();
                return TForm4::KonecStahovani::ZapisSelhal;
            }
            if (zrusena()) {
                odstranit();
                return std::nullopt;
            }
            if (response.ok) {
                break;
            }
            odstranit();
            if (okno_.ukoncit_po_stazeni.load()) {
                return TForm4::KonecStahovani::Vzdano;
            }
            const std::optional<bool> znovu = zeptatSe();
            if (!znovu) {
                return std::nullopt;
            }
            if (!*znovu) {
                return TForm4::KonecStahovani::Vzdano;
            }
        }

        // A genuine build, and a newer one than this: an older signed build served as the new
        // one would take the program back to faults it no longer has.
        const std::optional<std::string> verzeBuildu =
            platform::signedBuildVersionOfFile(tmp, zadani_.klic);
        if (!verzeBuildu || !novejsi(*verzeBuildu, zadani_.verze)) {
            odstranit();
            return TForm4::KonecStahovani::Vzdano;
        }
        // The file is closed and verified: a close that sees the flag finds it complete.
        okno_.aktualizace_stazena.store(true, std::memory_order_release);
        return TForm4::KonecStahovani::Stazeno;
    }

    // The question is asked on the UI thread; the worker waits for the answer, or for the
    // window's end. nullopt: cancelled.
    std::optional<bool> zeptatSe() {
        auto odpoved = std::make_shared<std::promise<bool>>();
        std::future<bool> future = odpoved->get_future();
        QMetaObject::invokeMethod(
            &okno_,
            [okno = &okno_, odpoved] {
                bool ano = false;
                guarded([&] { ano = okno->zeptatSeNaOpakovani(); });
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

    TForm4& okno_;
    Zadani zadani_;
    const std::atomic<bool>& zrusit_;
};

TForm4::TForm4(WindowSet& okna, Services services)
    : okna_(okna), services_(std::move(services)), ui_(std::make_unique<Ui::TForm4>()) {
    ui_->setupUi(this);
    setUpWhiteDialog(this, 492, 233);
    setFont(tahoma(11));
    QFont title = tahoma(32);
    title.setStyleStrategy(QFont::PreferAntialias);
    ui_->Label1->setFont(title);
    for (QLabel* l : {ui_->Label2, ui_->Label3, ui_->Label4, ui_->Label5, ui_->Label6}) {
        l->setFont(tahoma(13));
    }
    // The grey band behind the buttons, in the button face colour, outline included.
    QPalette band = ui_->Shape1->palette();
    band.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    ui_->Shape1->setPalette(band);
    ui_->Shape1->setAutoFillBackground(true);
    ui_->Shape1->lower();

    // Key preview: the window sees every key before the control that has the focus.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) {
        w->installEventFilter(this);
    }

    timer1_ = new QTimer(this);
    timer1_->setInterval(100);
    connect(timer1_, &QTimer::timeout, this, [this] { guarded([&] { Timer1Timer(); }); });
    timer2_ = new QTimer(this);
    timer2_->setInterval(1);
    connect(timer2_, &QTimer::timeout, this, [this] { guarded([&] { Timer2Timer(); }); });

    connect(ui_->Button1, &QPushButton::clicked, this,
            [this] { guarded([&] { Button1Click(); }); });
    connect(ui_->Button3, &QPushButton::clicked, this,
            [this] { guarded([&] { Button3Click(); }); });

    klicAktualizaci = platform::builtInUpdateKey();
    spustitSkript = [this](const std::filesystem::path& script) {
        return platform::startUpdateScript(script, {klicAktualizaci, okna_.verze});
    };

    guarded([this] { FormCreate(); });
}

TForm4::~TForm4() {
    ukoncitKontrolu();
    ukoncitStahovani();
}

void TForm4::FormCreate() {
    stav_verze = 2;
    aktualizace_bezi = false;
    aktualizace_stazena = false;
    ukoncit_po_stazeni = false;
    servery = services_.servery;
    portyServeru = {services_.httpPort, services_.httpPort};

    ui_->Edit1->setText(QString::fromUtf8(build::kDonationAccount));
    ui_->Label2->setText(QStringLiteral("Verze: ") + okna_.Form1->Verze_s_datem());
    ui_->Label4->setText(displayed(aboutNoteText(build::kAuthorName)));
    ui_->Label5->setText(QString::fromUtf8(build::kMakerEmail));
    ui_->Label6->setText(QString::fromUtf8(build::kMakerWeb));
    for (QLabel* l : {ui_->Label1, ui_->Label2, ui_->Label4, ui_->Label5, ui_->Label6}) {
        l->adjustSize();
    }
}

void TForm4::ukazat() {
    showCentredOver(this, okna_.Form1.get());
}

void TForm4::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        guarded([this] { FormShow(); });
    }
}

// The window opens at once; a check it starts shows its result when it ends.
void TForm4::FormShow() {
    ui_->Button1->setFocus(Qt::OtherFocusReason);
    if (stav_verze == 2) {
        Zjistit_novou_verzi();
    }
}

void TForm4::FormKeyPress(char32_t& key) {
    if (key == kCharEsc) {
        close();
    }
}

void TForm4::Button1Click() {
    close();
}

void TForm4::Button3Click() {
    if (stav_verze == 0) {
        Spustit_aktualizaci();
    } else {
        Zjistit_novou_verzi();
    }
}

// --- The download ------------------------------------------------------------------------------

void TForm4::Spustit_aktualizaci() {
    naVlaknuOkna();
    // One download at a time, and none once a build is waiting: a second worker would rewrite
    // the file that a close may be about to move.
    if (stahovaniBezi_ || aktualizace_stazena.load(std::memory_order_acquire)) {
        return;
    }
    if (stahovani_.joinable()) {
        stahovani_.join(); // one that was given up; it has ended
    }
    zrusitStahovani_ = false;
    Taktualizace::Zadani zadani{servery.at(static_cast<std::size_t>(zrcadlo)),
                                portyServeru.at(static_cast<std::size_t>(zrcadlo)),
                                stahovaniConnectTimeout,
                                stahovaniReadTimeout,
                                stahovaniDeadline,
                                services_.executablePath.parent_path(),
                                klicAktualizaci,
                                okna_.verze};
    stahovani_ =
        std::thread([worker = Taktualizace(*this, std::move(zadani), zrusitStahovani_)]() mutable {
            worker.Execute();
        });
    stahovaniBezi_ = true;
    aktualizace_bezi = true;
}

bool TForm4::zeptatSeNaOpakovani() {
    naVlaknuOkna();
    // A quit asked for since the attempt failed: the user is not asked any more.
    if (ukoncit_po_stazeni.load()) {
        return false;
    }
    return MessageBoxes::askYesNo(
        this, QStringLiteral("Aktualizace"),
        QStringLiteral("Nepodařilo se stáhnout novou verzi. Přejete si to zkusit znovu?"));
}

void TForm4::stahovaniSkoncilo(KonecStahovani konec) {
    naVlaknuOkna();
    if (stahovani_.joinable()) {
        stahovani_.join();
    }
    stahovaniBezi_ = false;
    if (!ukoncit_po_stazeni.load()) {
        return;
    }
    if (konec != KonecStahovani::ZapisSelhal) {
        timer1_->start();
    }
    // The user asked to quit while the download ran: the close goes through now, running the
    // script if a build is waiting.
    okna_.Form1->close();
}

void TForm4::ukoncitStahovani() {
    zrusitStahovani_ = true;
    if (stahovani_.joinable()) {
        stahovani_.join();
    }
    stahovaniBezi_ = false;
}

void TForm4::Label5Click() {
    services_.openUrl(QUrl(QStringLiteral("mailto:") + QString::fromUtf8(build::kMakerEmail)));
}

void TForm4::Label6Click() {
    services_.openUrl(QUrl(QString::fromUtf8(build::kMakerWeb)));
}

// The hover look: the link turns blue and the whole window shows the hand pointer.
void TForm4::Label5MouseEnter() {
    setTextColour(ui_->Label5, QColor(0, 0, 255));
    setCursor(Qt::PointingHandCursor);
}
void TForm4::Label5MouseLeave() {
    setTextColour(ui_->Label5, Qt::black);
    setCursor(Qt::ArrowCursor);
}
void TForm4::Label6MouseEnter() {
    setTextColour(ui_->Label6, QColor(0, 0, 255));
    setCursor(Qt::PointingHandCursor);
}
void TForm4::Label6MouseLeave() {
    setTextColour(ui_->Label6, Qt::black);
    setCursor(Qt::ArrowCursor);
}

// Nothing stops this timer: while it runs, every showing of the window ends at its next tick.
void TForm4::Timer1Timer() {
    naVlaknuOkna();
    close();
}

void TForm4::Timer2Timer() {
    timer2_->stop();
    ui_->Label3->setText(QString::fromStdString(versionStatusText(stav_verze)));
    ui_->Label3->adjustSize();
    if (stav_verze == 0) {
        ui_->Button3->setText(QStringLiteral("Aktualizovat"));
    } else if (stav_verze == 1) {
        ui_->Button3->hide();
    }
}

// --- The update check --------------------------------------------------------------------------

void TForm4::Zjistit_novou_verzi() {
    if (kontrolaBezi_) {
        return;
    }
    if (kontrola_.joinable()) {
        kontrola_.join();
    }
    zrcadlo = 0;
    kontrolaBezi_ = true;
    zrusitKontrolu_ = false;

    // The worker gets copies of everything it reads; it touches no window and no member but the
    // cancel flag, and its result comes back through the event loop.
    kontrola_ = std::thread([this, verze = okna_.verze, hosts = servery, ports = portyServeru] {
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
        // The window outlives the worker (its destructor joins it), so the call is safe to post.
        QMetaObject::invokeMethod(
            this, [this, result] { guarded([&] { kontrolaSkoncila(result); }); },
            Qt::QueuedConnection);
    });
}

void TForm4::kontrolaSkoncila(const UpdateCheckResult& result) {
    if (kontrola_.joinable()) {
        kontrola_.join();
    }
    kontrolaBezi_ = false;
    zrcadlo = result.zrcadlo;
    stav_verze = result.stav_verze;
    if (result.error) {
        // The answer was not a number: reported, and the status line stays as it is.
        throw TikosError(*result.error);
    }
    timer2_->start();
}

void TForm4::ukoncitKontrolu() {
    zrusitKontrolu_ = true;
    if (kontrola_.joinable()) {
        kontrola_.join();
    }
    kontrolaBezi_ = false;
}

// --- Key preview and the links -----------------------------------------------------------------

bool TForm4::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (!keyArrivesFirstAt(watched, this)) {
            break;
        }
        char32_t key = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape ? kCharEsc : 0;
        if (key != 0) {
            guarded([&] { FormKeyPress(key); });
        }
        break;
    }
    case QEvent::Enter:
        if (watched == ui_->Label5) {
            Label5MouseEnter();
        } else if (watched == ui_->Label6) {
            Label6MouseEnter();
        }
        break;
    case QEvent::Leave:
        if (watched == ui_->Label5) {
            Label5MouseLeave();
        } else if (watched == ui_->Label6) {
            Label6MouseLeave();
        }
        break;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* label = qobject_cast<QLabel*>(watched);
        if (mouse->button() == Qt::LeftButton && label != nullptr &&
            label->rect().contains(mouse->position().toPoint())) {
            if (label == ui_->Label5) {
                guarded([&] { Label5Click(); });
            } else if (label == ui_->Label6) {
                guarded([&] { Label6Click(); });
            }
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QLabel* TForm4::Label1() const {
    return ui_->Label1;
}
QLabel* TForm4::Label2() const {
    return ui_->Label2;
}
QLabel* TForm4::Label3() const {
    return ui_->Label3;
}
QLabel* TForm4::Label4() const {
    return ui_->Label4;
}
QLabel* TForm4::Label5() const {
    return ui_->Label5;
}
QLabel* TForm4::Label6() const {
    return ui_->Label6;
}
QFrame* TForm4::Shape1() const {
    return ui_->Shape1;
}
QPushButton* TForm4::Button1() const {
    return ui_->Button1;
}
QPushButton* TForm4::Button3() const {
    return ui_->Button3;
}
QLineEdit* TForm4::Edit1() const {
    return ui_->Edit1;
}

} // namespace tikos
