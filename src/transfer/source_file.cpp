// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/source_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelo {

// Gives positioned reads on one regular file through a POSIX descriptor. A successful open sets
// descriptor and size together and close resets both, so the object owns at most one descriptor.
SourceFile::~SourceFile()
{
    close();
}

bool SourceFile::open(const std::filesystem::path& path)
{
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // The opened descriptor is checked, not the path, so the file that passed is the file later
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void SourceFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
}

bool SourceFile::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n =
            ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        // A signal broke in before a byte arrived; the same range is asked for again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::uint64_t> SourceFile::readableLength(const std::filesystem::path& path)
{
    SourceFile f;
    if (!f.open(path))
        return std::nullopt;
    return f.size();
}

} // namespace norvelo
