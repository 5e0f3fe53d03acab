/*
 * Implements the shared file reader/writer: OpenFile wraps a new descriptor in a SharedOpenFile
 * held by shared_ptr, so copies share one descriptor and its position. ReadBytes and WriteBytes
 * retry on EINTR.
 */
#include "framework/system/file_reader_writer.h"

#include "framework/system/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

// Not copyable, so each descriptor is closed once, when the last shared_ptr goes.
struct SharedOpenFile {
    explicit SharedOpenFile(int descriptor) : descriptor(descriptor) {}
    SharedOpenFile(const SharedOpenFile&) = delete;
    SharedOpenFile& operator=(const SharedOpenFile&) = delete;
    ~SharedOpenFile() { ::close(descriptor); }

    const int descriptor;
};

bool WenJianDouXieLei::OpenFile(CWConstString path, OpenMode mode)
{
    // Dropped before opening, so a failed open leaves the object without a file.
    file.reset();
    int flags = O_CLOEXEC;
    switch (mode) {
    case OpenMode::Read:
        flags |= O_RDONLY;
        break;
    case OpenMode::Write:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case OpenMode::ReadWrite:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    // The process umask trims 0666 for created files.
    const int descriptor = ::open(NativePath(path).c_str(), flags, 0666);
    if (descriptor < 0)
        return false;
    file = std::make_shared<SharedOpenFile>(descriptor);
    return true;
}

ByteBuffer WenJianDouXieLei::ReadBytes(size_t count)
{
    ByteBuffer bytes(count);
    ssize_t got = -1;
    if (file) {
        do
            got = ::read(file->descriptor, bytes.data(), count);
        while (got < 0 && errno == EINTR);
    }
    // A failed read (-1) gives an empty buffer, like the end.
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

bool WenJianDouXieLei::WriteBytes(const ByteBuffer& bytes)
{
    if (!file)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(file->descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as failure, so the loop cannot spin forever.
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

template class Object<WenJianDouXieLei>;
