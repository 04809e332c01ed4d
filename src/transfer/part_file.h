// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A received file while it arrives: written as "<target>.part", made fresh (never through a
// link, never over an existing file), and renamed over the target only once it is complete.
// A receive that ends early leaves the ".part" file with what arrived.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace norvelo {

class PartFile {
public:
    PartFile() = default;
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Creates the part file beside `target`; when "<target>.part" exists already (a receive
    // that ended early), "<target>.1.part" and so on are tried. Empty string on success, else
    // the reason.
    std::string create(const std::filesystem::path& target);
    bool isOpen() const { return m_fd >= 0; }
    bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Closes the part file and renames it over the target. Empty string on success.
    std::string commit();
    // Closes it and leaves it where it is.
    void abandon();
    const std::filesystem::path& partPath() const { return m_partPath; }
    const std::filesystem::path& target() const { return m_target; }

private:
    int m_fd = -1;
    std::filesystem::path m_target;
    std::filesystem::path m_partPath;
};

} // namespace norvelo
