#pragma once
// Writes stored (uncompressed) RAR archives for test fixtures and the demo: RAR 5 with UTF-8
// names and RAR 4 with names in the system code page (GBK). Nothing on Debian writes RAR, so the
// tests make their own. Paths are written as given apart from the separator, so a test can also
// build hostile archives (".." parts, absolute names, links that point outside).

#include "framework/core/byte_buffer.h"
#include "framework/core/text.h"

#include <cstdint>
#include <string_view>
#include <vector>

enum class RarFormat { Rar4, Rar5 };

// 2024-01-02 03:04:06 UTC; an even second, because RAR 4 keeps times in two-second steps.
inline constexpr int64_t kRarDefaultModifiedTime = 1704164646;

struct RarEntry {
    // "/" or "\" between the parts; written with "\" in RAR 4 and "/" in RAR 5.
    CWString path;
    // The content of a file; nothing for folders and links.
    ByteBuffer bytes;
    bool isFolder = false;
    // Not empty: the entry is a symbolic link to this target (written as given).
    CWString linkTarget;
    // Seconds since 1970-01-01 UTC.
    int64_t modifiedTime = kRarDefaultModifiedTime;
    // Non-zero: a file made on Unix with these permission bits (0755 for a program that must stay
    // executable after unpacking); zero: a file or folder made on Windows.
    uint32_t unixMode = 0;
};

RarEntry RarFile(CWConstString path, std::string_view bytes);
RarEntry RarFolder(CWConstString path);
RarEntry RarLink(CWConstString path, CWConstString target);

// The whole archive in one buffer, entries in the given order; empty when an entry cannot be
// written in the format (a RAR 4 file of 4 GiB or more, a name too long for its field).
ByteBuffer WriteRarArchive(const std::vector<RarEntry>& entries, RarFormat format);
[[nodiscard]] bool WriteRarArchiveFile(CWConstString path, const std::vector<RarEntry>& entries, RarFormat format);

// CRC-32 (IEEE 802.3, as zlib computes it), the checksum both formats use.
uint32_t RarCrc32(const void* bytes, size_t count);
