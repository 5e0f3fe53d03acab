#pragma once
// While a FileSizeLimit lives, files of this process cannot grow past the bytes it names, and a
// write past them fails with EFBIG instead of ending the process, as the launcher has it (SIGXFSZ
// ignored): every file system then refuses a file too large to hold as ext4 does (tmpfs, xfs and
// btrfs take files of up to 8 EiB), and a FAT32 disk's 4 GiB can be shown in a few megabytes.

#include <algorithm>
#include <csignal>

#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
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
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set = false;

private:
    rlimit previous {};
    void (*previousHandler)(int) = SIG_DFL;
};
