// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/part_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace norvelo {

// Collects a download under a temporary name next to its target and renames it when complete.
// create() opens the file, writeAt() fills it at any offset, and commit() or abandon() closes it;
// abandon() leaves the partial file on disk.
PartFile::~PartFile()
{
    abandon();
}

std::string PartFile::create(const std::filesystem::path& target)
{
    abandon();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path part = target;
        // For "a.txt" the names tried are "a.txt.part", "a.txt.1.part" and so on to 99; O_EXCL
        // makes an existing one fail with EEXIST, so older partial data is kept.
        part += attempt == 0 ? std::string(".part") : "." + std::to_string(attempt) + ".part";
        const int fd =
            ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            m_fd = fd;
            m_target = target;
            m_partPath = std::move(part);
            return {};
        }
        if (errno != EEXIST)
            return std::strerror(errno);
    }
    return "too many unfinished receives of this file";
}

bool PartFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    // pwrite may write less than asked, so the loop continues behind the bytes already written.
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(m_fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string PartFile::commit()
{
    if (m_fd < 0)
        return "not open";
    // Closed before the rename, because a write error may show up only at close.
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!closed)
        return std::strerror(errno);
    if (::rename(m_partPath.c_str(), m_target.c_str()) != 0)
        return std::strerror(errno);
    return {};
}

void PartFile::abandon()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace norvelo
