#pragma once
// HuChiSuoLei: a mutex shared by all copies of its owner. The owning thread may enter again.

#include "framework/core/object_base.h"

#include <memory>
#include <mutex>

class HuChiSuoLei {
public:
    void Lock() { mutex->lock(); }
    void Unlock() { mutex->unlock(); }
    bool TryLock() { return mutex->try_lock(); }
    // For std::lock_guard / std::unique_lock.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

    // Copies share one mutex, so comparing two owners never depends on it.
    bool operator==(const HuChiSuoLei&) const { return true; }

private:
    std::shared_ptr<std::recursive_mutex> mutex = std::make_shared<std::recursive_mutex>();
};

// A lock takes no part in the stream form.
template <>
struct CustomFieldTraits<HuChiSuoLei> {
    static constexpr bool enabled = true;
    static void Write(ByteStreamWriter&, const HuChiSuoLei&) {}
    static bool Read(ByteStreamReader&, HuChiSuoLei&) { return true; }
    static CWString Dump(const HuChiSuoLei&) { return u"(lock)"; }
    static bool Equal(const HuChiSuoLei&, const HuChiSuoLei&) { return true; }
};
