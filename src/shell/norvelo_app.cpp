// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/norvelo_app.h"

#include "client/client.h"
#include "controls/ui_text.h"
#include "platform/data_folder.h"
#include "platform/log.h"
#include "platform/qt/qt_reactor.h"
#include "shell/automation_switches.h"
#include "shell/env_settings.h"
#include "shell/norvelo_dlg.h"
#include "shell/relay_channel.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLockFile>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace norvelo {

namespace {

constexpr const char* kTag = "app";

int g_signalPipe[2] = {-1, -1};

void onTerminateSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

// A logout or a kill ends the run in order, so the friend database and the rest are written.
// Caught from the very start; a signal that comes before the main window waits in the pipe.
void catchTerminateSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    struct sigaction sa {};
    sa.sa_handler = onTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

std::unique_ptr<QSocketNotifier> watchTerminateSignals(CNorveloDlg& window)
{
    if (g_signalPipe[0] < 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
        Log(LogLevel::Info, kTag, "asked to end; shutting down");
        window.requestShutdown(QDialog::Accepted);
    });
    return notifier;
}

enum class InstanceResult { First, HandedOff, NoAnswer };

// Takes the instance lock, or hands off to the running client. A frozen client that holds the
// lock but does not answer makes this start give up after the relay's time-out.
InstanceResult takeInstance(QLockFile& lock, const QString& folder)
{
    QDeadlineTimer deadline(kRelayTimeoutMs);
    while (true) {
        if (lock.tryLock(0))
            return InstanceResult::First;
        if (SendRelayCommand(folder, RelayCommand{RelayVerb::Show, 0},
                             static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1))))
            return InstanceResult::HandedOff;
        if (deadline.hasExpired())
            return InstanceResult::NoAnswer;
        QThread::msleep(100); // the other client may be between giving up the relay and the lock
    }
}

// "--help" and "--version" answer on the terminal and end the run before any window or
// instance check; every other switch is left to the rest of the start (and unknown ones are
// ignored there).
bool answeredOnTerminal(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("Usage: norvelo [--help] [--version]\n"
                        "Starts the Norvelo client, or shows the one already running.\n"
                        "\n"
                        "  --help     show this text and exit\n"
                        "  --version  show the version and exit\n"
                        "\n"
                        "Environment: NORVELO_SERVER1, NORVELO_SERVER2 (host:port of the server),\n"
                        "NORVELO_UDP_PORT, NORVELO_HOME (the data folder).\n");
            return true;
        }
        if (arg == "--version") {
            std::printf("norvelo %d.%d.%d.%d\n", CNorveloApp::ClientVersionCode / 1000,
                        CNorveloApp::ClientVersionCode / 100 % 10,
                        CNorveloApp::ClientVersionCode / 10 % 10,
                        CNorveloApp::ClientVersionCode % 10);
            return true;
        }
    }
    return false;
}

} // namespace

int CNorveloApp::run(int argc, char** argv, const FeatureFactory& makeFeatures)
{
    if (answeredOnTerminal(argc, argv))
        return 0;
    catchTerminateSignals();
    QApplication app(argc, argv);
    // The main window hides to the tray; closing some other window must not end the run.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setOrganizationName(QStringLiteral("QELTA_NORVELO"));
    QCoreApplication::setApplicationName(QStringLiteral("Norvelo"));

    QString folderError;
    const auto runtimeFolder = PrivateRuntimeFolder(&folderError);
    std::unique_ptr<QLockFile> instanceLock;
    if (!runtimeFolder) {
        Log(LogLevel::Warning, kTag, "no single-instance check: " + folderError.toStdString());
    } else {
        instanceLock =
            std::make_unique<QLockFile>(*runtimeFolder + QStringLiteral("/instance.lock"));
        instanceLock->setStaleLockTime(0);
        switch (takeInstance(*instanceLock, *runtimeFolder)) {
        case InstanceResult::First:
            break;
        case InstanceResult::HandedOff:
            return 0;
        case InstanceResult::NoAnswer:
            std::fprintf(stderr, "norvelo: another Norvelo is running but does not answer\n");
            return 1;
        }
    }

    const AutomationSwitch automation = ParseAutomationSwitch(QCoreApplication::arguments());
    if (EndsRun(automation))
        return 0; // there is nothing to register on this desktop

    QPointer<CNorveloDlg> window;
    RelayServer relay([&window](const RelayCommand& c) {
        if (!window)
            return; // before the main window exists a command has nowhere to go
        switch (c.verb) {
        case RelayVerb::Show:
            window->handleUiMessage(UiMessage{UiMsg::WM_SHOW_MAIN_WINDOW, 0, 0, {}});
            break;
        case RelayVerb::Exit:
            window->handleUiMessage(UiMessage{UiMsg::WM_EXIT_REQUEST, 0, 0, {}});
            break;
        case RelayVerb::Pages:
            window->handleUiMessage(UiMessage{UiMsg::WM_PRINTED_PAGES_READY, c.pages, 0, {}});
            break;
        }
    });

    std::string configError;
    auto config = EngineConfigFromEnvironment(&configError);
    if (!config) {
        std::fprintf(stderr, "norvelo: %s\n", configError.c_str());
        QMessageBox::critical(nullptr, QStringLiteral("Norvelo"),
                              QString::fromStdString(configError));
        return 1;
    }

    QtReactor reactor;
    UiBus bus;
    SystemClock clock;
    ClientOptions options;
    options.config = *config;
    options.dataFolder = DataFolder();
    // The user's settings; NORVELO_UDP_PORT, when set, still chooses the port of this run.
    const auto settings =
        LoadEnvSettings(options.dataFolder / kEnvSettingsFileName, ExecutableFolder());
    if (settings.unusable)
        Log(LogLevel::Warning, kTag, "settings file unusable; the defaults hold");
    if (const char* port = std::getenv("NORVELO_UDP_PORT"); !port || !*port)
        options.config.nPort = static_cast<std::uint16_t>(settings.settings.nPort);
    for (std::size_t i = 0; i < kEnvSoundCount; ++i)
        options.sounds[i] = {settings.settings.soundOn[i],
                             std::filesystem::path(settings.settings.soundPath[i])};
    options.autoAnswer = settings.settings.bAutoAnswer;
    Client client(std::move(options), reactor, bus, clock);
    {
        CNorveloDlg dlg(client, bus, clock);
        window = &dlg;
        std::vector<std::unique_ptr<MainWindowFeature>> features;
        if (makeFeatures)
            features = makeFeatures(dlg, client);
        for (const auto& feature : features)
            if (!dlg.registerFeature(*feature))
                return 1;
        dlg.setTrayAvailable(QSystemTrayIcon::isSystemTrayAvailable());
        QObject::connect(&dlg, &CNorveloDlg::notificationsStopping, &dlg,
                         [&reactor] { reactor.stopAll(); });
        QObject::connect(&dlg, &CNorveloDlg::relayClosing, &dlg, [&relay] { relay.close(); });
        dlg.OnInitDialog();
        // Listening only once the window exists, so that no command is answered and lost; a
        // second start meanwhile retries until it is let in.
        if (runtimeFolder && !relay.listen(*runtimeFolder))
            Log(LogLevel::Warning, kTag, "running without the relay");
        const auto terminateNotifier = watchTerminateSignals(dlg);
        dlg.show();

        QApplication::exec();
        if (!dlg.shuttingDown())
            dlg.ShutdownApplication(QDialog::Accepted);

        if (dlg.result() == QDialog::Accepted)
            dlg.SaveAtExit();
        window = nullptr;
        // The features go before the window they were registered with.
        dlg.clearFeatures();
        features.clear();
    }
    // The lock goes last, after every file of this run has been written.
    if (instanceLock)
        instanceLock->unlock();
    return 0;
}

} // namespace norvelo
