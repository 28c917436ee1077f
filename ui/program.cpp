#include "ui/program.h"

#include "build_settings.h"
#include "core/errors.h"
#include "core/settings_cycle.h"
#include "core/version.h"
#include "platform/registry.h"
#include "ui/about_window.h"
#include "ui/alarm_time_fields.h"
#include "ui/color_button.h"
#include "ui/message_boxes.h"
#include "ui/new_version_window.h"
#include "ui/settings_window.h"
#include "ui/updater.h"
#include "ui/wake_keeper.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <utility>

namespace tikos {

void initResources();

QString ProgramState::datedVersion() const {
    return QString::fromStdString(versionWithDate(version_));
}

Program::Program(Services services) : services_(std::move(services)) {
    initResources();
    // Why a wake cannot be held is shown in the settings window, and told there in a box to the
    // user who has just ticked the choice; the missed-alarm notice stays.
    wake_ = std::make_unique<WakeKeeper>(
        services_.wake,
        [this](const QString& text) {
            if (settings_) {
                settings_->showWakeNotice(text);
            }
        },
        services_.sleepInhibitor);
    connect(wake_.get(), &WakeKeeper::stateChanged, this, [this](platform::WakeResult state) {
        if (state != platform::WakeResult::Held) {
            qInfo("%s", qUtf8Printable(wakeFailureNotice(state)));
        }
        if (settings_) {
            settings_->showWakeState(state);
        }
    });
    MainWindow::ProgramEnd& end = *this;
    main_ = std::make_unique<MainWindow>(services_, state_, *wake_, end);
    newVersionTimer_ = new QTimer(this);
    newVersionTimer_->setInterval(1);
    updateCheckTimer_ = new QTimer(this);
    updateCheckTimer_->setInterval(1);
    guarded([this] { startUp(); });

    updater_ = std::make_unique<Updater>(state_.version(), services_.executablePath);
    updater_->reset();
    updater_->setServers(services_.servers, {services_.httpPort, services_.httpPort});
    const AlertSource& alertSource = *this;
    alert_ = std::make_unique<AlarmAlertWindow>(services_, alertSource);
    alert_->setScreenArea([this] { return monitorOf(main_.get()); });
    settings_ = std::make_unique<SettingsWindow>(services_, state_, *wake_, main_.get(),
                                                 [this] { return currentSettingsValues(); });
    newVersion_ = std::make_unique<NewVersionWindow>(services_, main_.get());
    connectWindows();
}

Program::~Program() {
    newVersion_.reset();
    // The update state goes before the window that shows it: its end may still report there.
    updater_.reset();
    about_.reset();
    settings_.reset();
    alert_.reset();
    main_.reset();
    wake_.reset();
}

void Program::connectWindows() {
    connect(main_.get(), &MainWindow::settingsRequested, this,
            [this] { guarded([&] { settings_->present(); }); });
    connect(main_.get(), &MainWindow::aboutRequested, this,
            [this] { guarded([&] { aboutWindow().present(); }); });
    connect(main_.get(), &MainWindow::firstShown, this,
            [this] { guarded([&] { restoreStoredValues(); }); });
    connect(main_.get(), &MainWindow::alarmRang, this,
            [this] { alert_->alarmRang(state_.settings().fullScreenAlert); });
    connect(alert_.get(), &AlarmAlertWindow::ended, this, [this] {
        // The machine may sleep again once the alarm it stayed up for has been seen.
        wake_->alertEnded();
        main_->showAfterAlert();
    });
    connect(newVersionTimer_, &QTimer::timeout, this, [this] {
        guarded([&] {
            newVersionTimer_->stop();
            newVersion_->present(state_.datedVersion());
        });
    });
    connect(updateCheckTimer_, &QTimer::timeout, this, [this] {
        guarded([&] {
            updateCheckTimer_->stop();
            aboutWindow().checkForNewVersion();
        });
    });
}

// The update check and the download report in this window and ask over it: it is there before
// either can start, as it starts them.
AboutWindow& Program::aboutWindow() {
    if (!about_) {
        about_ =
            std::make_unique<AboutWindow>(services_, *updater_, state_.datedVersion(), main_.get());
        // The user asked to quit while the download ran: the close goes through now, running the
        // script if a build is waiting.
        connect(about_.get(), &AboutWindow::quitRequested, this, [this] { main_->close(); });
    }
    return *about_;
}

// Where the settings live and the start-time reads, the build version, the start-up's action
// and the uninstall entry.
void Program::startUp() {
    state_.stores().setPaths(services_.executablePath, services_.appDataFolder,
                             services_.userRegistryFile);
    state_.stores().load(state_.settings());
    loadVersion();
    const SettingsState& s = state_.settings();
    const bool existed = s.keyExisted || SettingsStores::iniFileExists(s);
    switch (startAction(existed, state_.version(), s.lastSavedVersion)) {
    case StartAction::NewVersionWindow:
        newVersionTimer_->start();
        break;
    case StartAction::UpdateCheck:
        updateCheckTimer_->start();
        break;
    case StartAction::Nothing:
        break;
    }
    writeVersionToUninstallEntry();
}

void Program::loadVersion() {
    QFile f(QStringLiteral(":/VERZE"));
    if (!f.open(QIODevice::ReadOnly)) {
        throw TikosError("The build carries no version");
    }
    const QByteArray text = f.readAll();
    const qsizetype end = text.indexOf('\n');
    state_.setVersion(text.left(end < 0 ? text.size() : end).trimmed().toStdString());
}

// Only into an entry that the installer made and that we may write; otherwise nothing.
void Program::writeVersionToUninstallEntry() {
    platform::RegIniFile machine(services_.machineRegistryFile, "HKEY_LOCAL_MACHINE");
    const std::string key =
        std::string(R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{)") +
        build::kUninstallId + "}_is1";
    if (machine.openKey(key, false)) {
        machine.writeStringValue("DisplayVersion", state_.version());
        machine.closeKey();
    }
}

// Each value reaches its field as soon as it is read: a value that cannot be read leaves those
// before it in place.
void Program::restoreStoredValues() {
    state_.stores().restore(state_.settings(), [this](const settings::RestoredValue& v) {
        switch (v.what) {
        case settings::RestoredValue::Hour:
            main_->alarmFields().setHour(v.value);
            break;
        case settings::RestoredValue::Minute:
            main_->alarmFields().setMinute(v.value);
            break;
        case settings::RestoredValue::Colour:
            settings_->colourButton()->setSymbolColor(v.value);
            break;
        }
    });
}

void Program::showMainWindow() {
    main_->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = main_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        main_->move(frame.topLeft());
    }
    main_->show();
}

settings::CurrentValues Program::currentSettingsValues() const {
    const SettingsState& s = state_.settings();
    settings::CurrentValues v;
    v.fullScreenAlert = s.fullScreenAlert;
    v.textColour = settings_->colourButton()->symbolColor();
    v.rememberAlarmTime = s.rememberAlarmTime;
    v.wakeComputer = s.wakeComputer;
    v.alarmHourText = main_->alarmFields().hourText();
    v.alarmMinuteText = main_->alarmFields().minuteText();
    v.version = state_.version();
    v.lastSavedVersion = s.lastSavedVersion;
    return v;
}

// The exit rule of the update: false while a download runs.
bool Program::mayEnd() {
    return !updater_ || updater_->queryClose();
}

void Program::save() {
    state_.stores().save(state_.settings(), currentSettingsValues());
}

QString Program::alarmTimeText() const {
    return main_->alarmTimeText();
}

QColor Program::alertColour() const {
    return ColorButton::toQColor(settings_->colourButton()->symbolColor());
}

} // namespace tikos
