/*
 * Builds class records and runs the class-independent parts of the object operations.
 * MakeClassInfo stores a name with its length and hash; SameClass compares these, so records from
 * different modules still match, and DerivesFrom walks the base chain. Assignment, reset and
 * stream reads each call BeforeOverwrite just before fields are replaced. A stream read fills a
 * fresh instance first and adopts its fields only on success.
 */
#include "framework/core/object_base.h"

#include <cstring>

namespace {
uint32_t HashName(const char* name, size_t length)
{
    uint32_t hash = 2166136261u; // FNV-1a
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<uint8_t>(name[i]);
        hash *= 16777619u;
    }
    return hash;
}
} // namespace

ClassInfo MakeClassInfo(const char* name, const ClassInfo* base, ObjectBase* (*factory)())
{
    const size_t length = std::strlen(name);
    return ClassInfo{name, static_cast<uint32_t>(length), HashName(name, length), base, factory};
}

bool ClassInfo::SameClass(const ClassInfo& other) const
{
    // Hash and length reject most mismatches cheaply; memcmp confirms, since different names can
    // share a hash.
    return this == &other
        || (nameHash == other.nameHash && nameLength == other.nameLength
            && std::memcmp(className, other.className, nameLength) == 0);
}

bool ClassInfo::DerivesFrom(const ClassInfo& other) const
{
    // Starts at this record, so a class derives from itself; stops after ObjectBase, whose base is
    // null.
    for (const ClassInfo* info = this; info; info = info->baseClass) {
        if (info->SameClass(other))
            return true;
    }
    return false;
}

const ClassInfo& ObjectBase::StaticClassInfo()
{
    static const ClassInfo info = MakeClassInfo(kClassName, nullptr, []() -> ObjectBase* { return new ObjectBase(); });
    return info;
}

bool ObjectBase::EqualsObject(const ObjectBase& other) const
{
    if (this == &other)
        return true;
    return GetClassInfo().SameClass(other.GetClassInfo()) && FieldsEqual(other);
}

bool ObjectBase::AssignObject(const ObjectBase& other)
{
    if (this == &other)
        return true;
    // Each level's copy casts other to its own class, so other must derive from this object's
    // class.
    if (!other.IsKindOf(GetClassInfo()))
        return false;
    BeforeOverwrite();
    CopyFieldsFrom(other);
    return true;
}

void ObjectBase::ResetObject()
{
    const std::unique_ptr<ObjectBase> fresh = CreateInstance();
    BeforeOverwrite();
    CopyFieldsFrom(*fresh);
}

void ObjectBase::DumpToText(CWString& out) const
{
    out = TextFromAscii(GetClassInfo().className);
    out += u"\r\n";
    DumpFields(out, 1);
}

bool ObjectBase::ReadFromStream(ByteStreamReader& reader)
{
    if (!reader.EnterNesting(kMaxStreamNesting))
        return false;
    // Read into a fresh object first, so that a broken stream leaves this one as it was.
    const std::unique_ptr<ObjectBase> fresh = CreateInstance();
    const bool read = fresh->ReadFields(reader) && (fresh->CheckReadFields() || reader.Fail());
    // Runs on success and failure alike, so the reader's nesting depth stays balanced.
    reader.LeaveNesting();
    if (!read)
        return false;
    BeforeOverwrite();
    AdoptReadFields(*fresh);
    return true;
}

