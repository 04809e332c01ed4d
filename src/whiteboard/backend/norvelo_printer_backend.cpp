// SPDX-License-Identifier: GPL-3.0-or-later
// The CUPS back end of the "Norvelo Printer" queue. CUPS starts it as root (it is installed
// mode 0700) with the job's number, user, title, copies, options and, for a job without filters,
// the file; the document arrives as PDF. It becomes the job's user before it touches a file or a
// socket, renders the pages into that user's private runtime folder and tells the user's running
// client through its relay: "PAGES n". The client's relay accepts only its own user, so nothing
// reaches a client but the pages its own user printed.

#include "shell/relay_protocol.h"
#include "whiteboard/pdf_pages.h"
#include "whiteboard/printed_pages.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace norvelo;

// The back end's exit codes as CUPS reads them.
enum class BackendExit { Ok = 0, Failed = 1, Cancel = 5 };

// A job larger than this is not a document for the whiteboard.
constexpr std::size_t kMaxJobBytes = std::size_t{256} << 20;

static_assert(kMaxPdfPages <= static_cast<int>(kMaxRelayPages),
              "every document the renderer takes must fit the relay's page count");

volatile std::sig_atomic_t g_cancelled = 0;

int finish(BackendExit code)
{
    return static_cast<int>(code);
}

// CUPS shows an "ERROR:" line of a back end as the job's state message.
int fail(BackendExit code, const std::string& message)
{
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return finish(code);
}

// Gives up root for good: the job's user, with that user's groups, and no way back.
bool becomeUser(const passwd& user)
{
    if (::geteuid() == user.pw_uid && ::getuid() == user.pw_uid)
        return true;
    if (::geteuid() != 0)
        return false;
    if (::initgroups(user.pw_name, user.pw_gid) != 0 || ::setgid(user.pw_gid) != 0 ||
        ::setuid(user.pw_uid) != 0)
        return false;
    if (user.pw_uid != 0 && ::setuid(0) == 0)
        return false;
    return ::getuid() == user.pw_uid && ::geteuid() == user.pw_uid && ::getgid() == user.pw_gid;
}

// What CUPS set up for itself means nothing to the user's files.
void userEnvironment(const passwd& user)
{
    ::setenv("HOME", user.pw_dir, 1);
    ::setenv("USER", user.pw_name, 1);
    ::setenv("LOGNAME", user.pw_name, 1);
    ::unsetenv("TMPDIR");
    ::umask(077);
}

bool readAll(int fd, std::vector<char>& out, std::string& error)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            if (g_cancelled) {
                error = "the job was cancelled";
                return false;
            }
            continue;
        }
        if (n < 0) {
            error = std::string("cannot read the job: ") + std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        if (out.size() + static_cast<std::size_t>(n) > kMaxJobBytes) {
            error = "the document is larger than a whiteboard document may be";
            return false;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
}

// Tells the user's running client through its relay socket that `pages` pages wait for it;
// true when it answered "OK" within the relay's time.
bool tellClient(const std::filesystem::path& runtime, std::uint32_t pages)
{
    const std::string path = (runtime / kRelaySocketFileName).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    const std::string line = RelayPagesLine(pages);
    for (std::size_t sent = 0; sent < line.size();) {
        const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kRelayTimeoutMs);
    std::string answer;
    while (answer.find('\n') == std::string::npos) {
        if (answer.size() > static_cast<std::size_t>(kMaxRelayLine))
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready{fd, POLLIN, 0};
        const int r = ::poll(&ready, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char buffer[kMaxRelayLine];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    answer.resize(answer.find('\n'));
    if (!answer.empty() && answer.back() == '\r')
        answer.pop_back();
    return answer == "OK";
}

void onTerminate(int)
{
    g_cancelled = 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1) {
        // CUPS asks every back end which devices it offers.
        std::printf("direct norvelo:/ \"Norvelo Printer\" \"Norvelo Printer\"\n");
        return finish(BackendExit::Ok);
    }
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return finish(BackendExit::Failed);
    }
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction term {};
    term.sa_handler = onTerminate;
    ::sigaction(SIGTERM, &term, nullptr);

    const std::string userName = argv[2];
    const passwd* entry = ::getpwnam(userName.c_str());
    if (!entry)
        return fail(BackendExit::Cancel, "the job's user " + userName + " is unknown here");
    const passwd user = *entry;
    if (!becomeUser(user))
        return fail(BackendExit::Cancel, "cannot act as " + userName +
                                             " (the back end must be installed for root, 0700)");
    userEnvironment(user);

    const auto runtime = ClientRuntimeFolder(user.pw_uid);
    if (!runtime)
        return fail(BackendExit::Cancel, "Norvelo is not running for " + userName);

    std::vector<char> document;
    std::string error;
    int input = STDIN_FILENO;
    if (argc == 7) {
        input = ::open(argv[6], O_RDONLY | O_CLOEXEC);
        if (input < 0)
            return fail(BackendExit::Cancel,
                        std::string("cannot open the job: ") + std::strerror(errno));
    }
    const bool gotJob = readAll(input, document, error);
    if (input != STDIN_FILENO)
        ::close(input);
    if (!gotJob)
        return fail(BackendExit::Cancel, error);

    auto jobFolder = MakePrivateFolder(*runtime, "printing-");
    if (!jobFolder)
        return fail(BackendExit::Cancel, jobFolder.error().message);
    const auto pages = RenderPdfPages(std::span<const char>(document), *jobFolder);
    if (!pages || g_cancelled) {
        RemovePageFolder(*jobFolder);
        return fail(BackendExit::Cancel, pages ? "the job was cancelled" : pages.error().message);
    }
    if (auto published = PublishPrintedPages(*jobFolder, *runtime); !published) {
        RemovePageFolder(*jobFolder);
        return fail(BackendExit::Cancel, published.error().message);
    }

    const bool answered = tellClient(*runtime, static_cast<std::uint32_t>(pages.value()));
    // The client takes the pages away as soon as the command arrives and answers once the user
    // has named the document, which may be long after; the pages gone means they arrived.
    const auto printed = PrintedPagesFolder(*runtime);
    if (IsPrivateFolder(printed)) {
        RemovePageFolder(printed);
        return fail(BackendExit::Cancel,
                    answered ? "Norvelo did not take the printed pages"
                             : "Norvelo does not answer; the printed pages are dropped");
    }
    std::fprintf(stderr, "INFO: %d pages sent to Norvelo\n", pages.value());
    return finish(BackendExit::Ok);
}
