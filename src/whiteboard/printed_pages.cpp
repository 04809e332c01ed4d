// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/printed_pages.h"

#include "whiteboard/pdf_pages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelo {

namespace {

namespace fs = std::filesystem;

bool isPrivateFolderOf(const fs::path& folder, uid_t uid)
{
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
           (st.st_mode & 077) == 0;
}

bool holdsRelaySocket(const fs::path& folder)
{
    struct stat st {};
    return ::lstat((folder / "relay.sock").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool isPlainFile(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

fs::path PrintedPagesFolder(const fs::path& runtimeFolder)
{
    return runtimeFolder / kPrintedFolderName;
}

Result<fs::path> MakePrivateFolder(const fs::path& parent, const std::string& prefix)
{
    std::string name = (parent / (prefix + "XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr)
        return ErrnoError(errno, "cannot create a folder in " + parent.string());
    return fs::path(name);
}

bool IsPrivateFolder(const fs::path& folder)
{
    return isPrivateFolderOf(folder, ::geteuid());
}

void RemovePageFolder(const fs::path& folder)
{
    if (!IsPrivateFolder(folder))
        return;
    // remove_all unlinks a link found inside rather than following it.
    std::error_code ec;
    fs::remove_all(folder, ec);
}

std::optional<fs::path> ClientRuntimeFolder(unsigned uid)
{
    const auto found = [uid](const fs::path& folder) -> std::optional<fs::path> {
        if (isPrivateFolderOf(folder, static_cast<uid_t>(uid)) && holdsRelaySocket(folder))
            return folder;
        return std::nullopt;
    };
    // A root named for the back end is the only place to look: what clients run elsewhere on
    // the machine is not its business then.
    if (const char* root = std::getenv("NORVELO_USER_RUNTIME_ROOT"); root && *root)
        return found(fs::path(root) / std::to_string(uid) / "norvelo");
    if (auto folder = found(fs::path("/run/user") / std::to_string(uid) / "norvelo"))
        return folder;
    return found(fs::path("/tmp") / ("norvelo-" + std::to_string(uid)));
}

Result<bool> PublishPrintedPages(const fs::path& jobFolder, const fs::path& runtimeFolder)
{
    const fs::path printed = PrintedPagesFolder(runtimeFolder);
    if (::rename(jobFolder.c_str(), printed.c_str()) == 0)
        return true;
    if (errno != ENOTEMPTY && errno != EEXIST)
        return ErrnoError(errno, "cannot hand over the printed pages");
    // Jobs of one queue run one after the other, so what lies there is an earlier job that the
    // client never took.
    RemovePageFolder(printed);
    if (::rename(jobFolder.c_str(), printed.c_str()) != 0)
        return ErrnoError(errno, "cannot hand over the printed pages");
    return true;
}

Result<fs::path> TakePrintedPages(const fs::path& runtimeFolder, int count)
{
    const fs::path printed = PrintedPagesFolder(runtimeFolder);
    if (count < 1 || count > kMaxPdfPages) {
        RemovePageFolder(printed);
        return Error{EINVAL, "a printed document of " + std::to_string(count) + " pages"};
    }
    if (!IsPrivateFolder(printed))
        return Error{ENOENT, "no printed pages are waiting"};
    auto taken = MakePrivateFolder(runtimeFolder, "import-");
    if (!taken)
        return taken.error();
    // The fresh folder is empty, so the rename replaces it in one step.
    if (::rename(printed.c_str(), taken->c_str()) != 0) {
        const int code = errno;
        ::rmdir(taken->c_str());
        return ErrnoError(code, "cannot take the printed pages");
    }
    for (int i = 0; i < count; ++i) {
        if (!isPlainFile(PageBitmapPath(*taken, i))) {
            RemovePageFolder(*taken);
            return Error{ENOENT, "printed page " + std::to_string(i + 1) + " of " +
                                     std::to_string(count) + " is missing"};
        }
    }
    return taken;
}

} // namespace norvelo
