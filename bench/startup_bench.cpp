// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to the first frame: the client against a bare Qt window showing CJK text, started
// in turns on the same display in one run. Each program says "first frame" on its standard
// output once its main window has painted (the client when NORVELO_STARTUP_PROBE is set); the
// time counts from the moment it is started. Prints each run, the medians and their ratio.
//
//   xvfb-run -a startup_bench [--runs N] [--client PATH] [--remembered]
//     --remembered  the client has a remembered automatic login, so its password is asked of
//                   the keyring
//   startup_bench --bare          the bare window alone
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QWidget>

#include <spawn.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Says "first frame" after the first paint of the window, as the client does.
class FirstPaintProbe : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fputs("first frame\n", stdout);
                    std::fflush(stdout);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

int bareWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    auto* layout = new QVBoxLayout(&window);
    // The same three languages the client's first window shows.
    layout->addWidget(new QLabel(QStringLiteral("相手のユーザー名を入力")));
    layout->addWidget(new QLabel(QStringLiteral("请键入要拨呼叫的用户名")));
    layout->addWidget(new QLabel(QStringLiteral("Type Norvelo Name")));
    window.resize(240, 500);
    FirstPaintProbe probe;
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}

// Starts `argv` with `env` added, and waits for its "first frame"; milliseconds from the start,
// or nothing when it did not come within a minute. The program is ended either way.
std::optional<double> timeToFirstFrame(const std::vector<std::string>& args,
                                       const std::vector<std::string>& env)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> envStrings = env;
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    std::vector<char*> envp, argvp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argsCopy = args;
    for (auto& s : argsCopy)
        argvp.push_back(s.data());
    argvp.push_back(nullptr);

    pid_t pid = 0;
    const auto start = Clock::now();
    const int rc = posix_spawn(&pid, argvp[0], &actions, nullptr, argvp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        std::fprintf(stderr, "startup_bench: cannot start %s\n", argvp[0]);
        return std::nullopt;
    }
    std::optional<double> ms;
    std::string seen;
    const auto deadline = start + std::chrono::seconds(60);
    while (!ms && Clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        seen.append(buf, static_cast<std::size_t>(n));
        if (seen.find("first frame") != std::string::npos)
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    ::close(out[0]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 10;
    bool remembered = false;
    std::string client;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bare") == 0)
            return bareWindow(argc, argv);
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--client") == 0 && i + 1 < argc)
            client = argv[++i];
        else if (std::strcmp(argv[i], "--remembered") == 0)
            remembered = true;
    }
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    if (client.empty())
        client = (self.parent_path() / "norvelo").string();
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "startup_bench: no DISPLAY; run it under xvfb-run -a\n");
        return 1;
    }

    // The client starts as on a first run: its own empty data folder, its own runtime folder
    // (so no other client on this machine takes the single-instance lock), any free UDP port,
    // and a server address where nobody listens, since the link comes after the first frame.
    // The runtime folder is in memory, as the session's own is (/run/user): the lock file is
    // synced to it.
    const std::string tag = "norvelo_startup_bench_" + std::to_string(::getpid());
    const auto scratch = std::filesystem::temp_directory_path() / tag;
    const char* sessionRuntime = std::getenv("XDG_RUNTIME_DIR");
    const auto runtimeRoot =
        (sessionRuntime && *sessionRuntime ? std::filesystem::path(sessionRuntime)
                                           : std::filesystem::path("/dev/shm")) /
        tag;
    std::vector<double> bare, ours;
    for (int i = 0; i < runs; ++i) {
        const auto home = scratch / ("run" + std::to_string(i));
        const auto runtime = runtimeRoot / ("run" + std::to_string(i));
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        const auto config = home / "config";
        if (remembered) {
            std::filesystem::create_directories(config / "QELTA_NORVELO");
            std::ofstream(config / "QELTA_NORVELO" / "Norvelo.ini")
                << "[UserInfo]\nInfo2=someone\nInfo3=1\n";
        }
        const std::vector<std::string> env{"NORVELO_STARTUP_PROBE=1",
                                           "NORVELO_HOME=" + home.string(),
                                           "XDG_RUNTIME_DIR=" + runtime.string(),
                                           "XDG_CONFIG_HOME=" + config.string(),
                                           "NORVELO_UDP_PORT=0",
                                           "NORVELO_SERVER1=127.0.0.1:9",
                                           "NORVELO_SERVER2=127.0.0.2:9"};
        // In turns, so that both see the same state of the machine.
        const auto b = timeToFirstFrame({self.string(), "--bare"}, env);
        const auto c = timeToFirstFrame({client}, env);
        std::printf("run %2d: bare window %7.1f ms, client %7.1f ms\n", i + 1, b.value_or(-1),
                    c.value_or(-1));
        std::fflush(stdout);
        if (b)
            bare.push_back(*b);
        if (c)
            ours.push_back(*c);
    }
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    std::filesystem::remove_all(runtimeRoot, ec);
    if (bare.empty() || ours.empty()) {
        std::fprintf(stderr, "startup_bench: a program never showed its first frame\n");
        return 1;
    }
    const double mb = median(bare), mc = median(ours);
    std::printf("median: bare window %.1f ms, client %.1f ms, ratio %.2f (target: at most 1.3)\n",
                mb, mc, mc / mb);
    return 0;
}
