// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace norvelo {

namespace fs = std::filesystem;

// Chooses the folder for the client's files, and reads and replaces whole files. The choice is a
// pure function of its inputs; DataFolder() gathers those from the environment and the
// executable's location, then creates the folder. The file functions work on any path and report
// failures through their return value, with the system's error text.
fs::path ResolveDataFolder(const DataFolderInputs& in)
{
    if (in.norveloHome && *in.norveloHome)
        return fs::path(in.norveloHome);
    if (!in.executableFolder.empty() && in.executableFolderWritable)
        return in.executableFolder;
    if (in.xdgDataHome && *in.xdgDataHome)
        return fs::path(in.xdgDataHome) / "norvelo";
    return fs::path(in.home && *in.home ? in.home : "/tmp") / ".local" / "share" / "norvelo";
}

fs::path ExecutableFolder()
{
    std::error_code ec;
    // On Linux this link names the running program. If it can't be read, the empty path makes the
    // folder rule pass over this choice.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

fs::path DataFolder()
{
    DataFolderInputs in;
    in.norveloHome = std::getenv("NORVELO_HOME");
    in.executableFolder = ExecutableFolder();
    in.executableFolderWritable =
        !in.executableFolder.empty() && ::access(in.executableFolder.c_str(), W_OK) == 0;
    in.xdgDataHome = std::getenv("XDG_DATA_HOME");
    in.home = std::getenv("HOME");
    const fs::path folder = ResolveDataFolder(in);
    std::error_code ec;
    // A failure here is not reported; the path is returned all the same, and the caller meets the
    // error on using a file in it.
    fs::create_directories(folder, ec);
    return folder;
}

Result<bool> WriteFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    fs::path temp = path;
    // Appends to the name itself, so "a.cfg" becomes "a.cfg.tmp". Staying in the same folder keeps
    // the rename within one file system, which rename() requires.
    temp += ".tmp";
    // What a save that died half-way left behind goes first; a link put in its place is
    // removed, never followed.
    ::unlink(temp.c_str());
    // O_EXCL makes the open fail if something has taken the name again since the unlink. Mode 0600
    // gives access to the owner alone.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error{errno, "cannot write " + temp.string() + ": " + std::strerror(errno)};
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, because close and unlink may overwrite errno.
            const int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return Error{err, "cannot write " + temp.string() + ": " + std::strerror(err)};
        }
        // write() may take only part: of 10000 bytes, after 4096 the next round offers the
        // remaining 5904.
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return Error{err, "cannot flush " + temp.string() + ": " + std::strerror(err)};
    }
    // Comes only after the flush, so the final name never points at data that has yet to reach the
    // disk.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return Error{err, "cannot replace " + path.string() + ": " + std::strerror(err)};
    }
    // The rename itself is on disk only once the folder is.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // Failing to open the folder is not an error: the new content is already in place.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

FileContents ReadWholeFile(const fs::path& path)
{
    FileContents out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Callers can treat a file that does not exist differently from one that can't be read. A
        // directory opens but fails on the first read, so it counts as unreadable.
        out.status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Unreadable;
        out.error = std::strerror(errno);
        return out;
    }
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out.status = ReadStatus::Unreadable;
            out.error = std::strerror(errno);
            // Half a file is never handed out.
            out.bytes.clear();
            ::close(fd);
            return out;
        }
        if (n == 0)
            break;
        out.bytes.insert(out.bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    out.status = ReadStatus::Ok;
    return out;
}

} // namespace norvelo
