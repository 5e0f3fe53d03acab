#pragma once
// While a FileSizeLimit lives, files of this process cannot grow past the bytes it names, and a
// write past them fails with EFBIG instead of ending the process, as the launcher has it (its own
// SIGXFSZ disposition, set by LetWritesPastTheFileSizeLimitFail): every file system then refuses
// a file too large to hold as ext4 does (tmpfs, xfs and btrfs take files of up to 8 EiB), and a
// FAT32 disk's 4 GiB can be shown in a few megabytes.

#include "framework/system/files.h"

#include <algorithm>
#include <csignal>

#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::sigaction(SIGXFSZ, nullptr, &previousAction);
        LetWritesPastTheFileSizeLimitFail();
        if (::getrlimit(RLIMIT_FSIZE, &previous) != 0)
            return;
        rlimit limited = previous;
        limited.rlim_cur = std::min(bytes, previous.rlim_cur);
        set = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (set)
            ::setrlimit(RLIMIT_FSIZE, &previous);
        ::sigaction(SIGXFSZ, &previousAction, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set = false;

private:
    rlimit previous {};
    struct sigaction previousAction {};
};
