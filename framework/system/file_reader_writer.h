#pragma once
// WenJianDouXieLei: the file reader/writer, a reference to a shared open file. Copies share the
// file; it is closed when the last reference goes. Equality means the same open file (or none);
// an open file has no stream form, so a stream read gives an object without a file.

#include "framework/core/byte_buffer.h"
#include "framework/core/object_base.h"

#include <memory>

struct SharedOpenFile;

template <>
struct CustomFieldTraits<std::shared_ptr<SharedOpenFile>> {
    static constexpr bool enabled = true;
    static void Write(ByteStreamWriter&, const std::shared_ptr<SharedOpenFile>&) {}
    static bool Read(ByteStreamReader&, std::shared_ptr<SharedOpenFile>&) { return true; }
    static bool Equal(const std::shared_ptr<SharedOpenFile>& a, const std::shared_ptr<SharedOpenFile>& b) { return a == b; }
    static CWString Dump(const std::shared_ptr<SharedOpenFile>& file) { return file ? u"(open file)" : u"(no file)"; }
};

class WenJianDouXieLei : public Object<WenJianDouXieLei> {
public:
    static constexpr char kClassName[] = "WenJianDouXieLei";

    enum class OpenMode { Read, Write, ReadWrite };

    // Opens path (Write creates or empties the file); drops the previous reference first.
    [[nodiscard]] bool OpenFile(CWConstString path, OpenMode mode);
    // Drops this object's reference; the file closes when no copy refers to it any more.
    void CloseFile() { file.reset(); }
    bool IsOpen() const { return file != nullptr; }

    // Up to count bytes from the shared position; empty at the end or without a file.
    ByteBuffer ReadBytes(size_t count);
    [[nodiscard]] bool WriteBytes(const ByteBuffer& bytes);

    static constexpr auto Fields() { return std::tuple{CF_FIELD(WenJianDouXieLei, file)}; }

private:
    std::shared_ptr<SharedOpenFile> file;
};
extern template class Object<WenJianDouXieLei>;
