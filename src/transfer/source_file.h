// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace norvelo {

// A file opened for reading at offsets. Closed by its destructor.
class SourceFile {
public:
    SourceFile() = default;
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    bool open(const std::filesystem::path& path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    std::uint64_t size() const { return m_size; }
    // Reads exactly out.size() bytes at `offset`; false on an error or a file that got shorter.
    bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) const;

    // The length of a regular file that can be opened for reading; nothing otherwise.
    static std::optional<std::uint64_t> readableLength(const std::filesystem::path& path);

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

} // namespace norvelo
