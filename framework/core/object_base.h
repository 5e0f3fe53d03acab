#pragma once
// Root of every class. Each class lists its fields once (Fields(), member pointers in
// declaration order) and derives from Object<Self, Base>; copy, assign, compare, reset, clone,
// is-kind-of, text dump and the little-endian stream form are derived from that list here.
//
//   class ChengFengWeiZhiLei : public Object<ChengFengWeiZhiLei> {
//   public:
//       static constexpr char kClassName[] = "ChengFengWeiZhiLei";
//       int32_t left = 0, top = 0;
//       static constexpr auto Fields() { return std::tuple{CF_FIELD(ChengFengWeiZhiLei, left), CF_FIELD(ChengFengWeiZhiLei, top)}; }
//   };
//   extern template class Object<ChengFengWeiZhiLei>;
//
// and its source file holds `template class Object<ChengFengWeiZhiLei>;`. The operations of a
// class are then compiled once, in that file, instead of in every file that includes the header
// (for the windows, with their many controls, that was most of each file's compile time).

#include "framework/core/byte_stream.h"
#include "framework/core/text.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <type_traits>
#include <vector>

class ObjectBase;

// One record per class. Two records denote the same class when they are the same record or
// when hash, length and name agree (records of one class in different modules).
struct ClassInfo {
    const char* className = "";
    uint32_t nameLength = 0;
    uint32_t nameHash = 0;
    const ClassInfo* baseClass = nullptr;
    ObjectBase* (*factory)() = nullptr;

    bool SameClass(const ClassInfo& other) const;
    // True for this class and every class it derives from.
    bool DerivesFrom(const ClassInfo& other) const;
};

ClassInfo MakeClassInfo(const char* name, const ClassInfo* base, ObjectBase* (*factory)());

class ObjectBase {
public:
    static constexpr char kClassName[] = "ObjectBase";

    ObjectBase() = default;
    ObjectBase(const ObjectBase&) = default;
    ObjectBase& operator=(const ObjectBase&) = default;
    virtual ~ObjectBase() = default;

    static const ClassInfo& StaticClassInfo();
    virtual const ClassInfo& GetClassInfo() const { return StaticClassInfo(); }

    // Same class and equal fields.
    bool EqualsObject(const ObjectBase& other) const;
    // A default-constructed object of the same class.
    virtual std::unique_ptr<ObjectBase> CreateInstance() const { return std::make_unique<ObjectBase>(); }
    virtual std::unique_ptr<ObjectBase> CloneObject() const { return std::make_unique<ObjectBase>(*this); }
    // Copies the fields of other into this object; refused (false) unless other is of this object's kind.
    bool AssignObject(const ObjectBase& other);
    // Every field back to its default.
    void ResetObject();
    bool IsKindOf(const ClassInfo& info) const { return GetClassInfo().DerivesFrom(info); }
    // Replaces out by a readable description: the class name, then one line per field.
    virtual void DumpToText(CWString& out) const;
    // Reads the fields in declaration order; a short or broken stream, fields that CheckReadFields
    // refuses, or objects nested deeper than kMaxStreamNesting leave the object unchanged and
    // return false (the reader is then failed).
    [[nodiscard]] bool ReadFromStream(ByteStreamReader& reader);
    // Deepest nesting of objects in objects a stream may hold; it keeps the recursive read of a
    // self-nested class (a tree node holding its children) well within the 8 MB stack of a thread,
    // also in a sanitizer build, whose frames are several times larger.
    static constexpr int kMaxStreamNesting = 4000;
    void WriteToStream(ByteStreamWriter& writer) const { WriteFields(writer); }
    // Called before assignment, reset or a stream read overwrite the fields.
    virtual void BeforeOverwrite() {}

    // An argument that a caller leaves out arrives as an object with the null mark set.
    bool IsNullObject() const { return nullMark; }
    void SetNullMark(bool isNull = true) { nullMark = isNull; }

protected:
    // Per-level field operations, each level calling its base first.
    virtual bool FieldsEqual(const ObjectBase&) const { return true; }
    virtual void CopyFieldsFrom(const ObjectBase&) {}
    virtual void DumpFields(CWString&, int /*indent*/) const {}
    virtual bool ReadFields(ByteStreamReader&) { return true; }
    virtual void WriteFields(ByteStreamWriter&) const {}
    // Called on a freshly read object before it replaces this one. A class whose fields must
    // agree with each other checks them here and returns false to refuse the read; it may also
    // rebuild what the stream does not carry. An override calls its base's first.
    virtual bool CheckReadFields() { return true; }
    // Takes the fields of the freshly read object, which is dropped afterwards. Copies by default;
    // a class that nests itself moves them (MoveFieldsFrom) so that a deep read stays linear.
    virtual void AdoptReadFields(ObjectBase& fresh) { CopyFieldsFrom(fresh); }

    template <class, class>
    friend class Object;
    friend struct FieldCodec;

private:
    bool nullMark = false;
};

template <class T>
T MakeNullObject()
{
    T object;
    object.SetNullMark();
    return object;
}

template <class C, class T>
struct FieldRef {
    const char* name;
    T C::*member;
};
template <class C, class T>
constexpr FieldRef<C, T> Field(const char* name, T C::*member)
{
    return {name, member};
}
#define CF_FIELD(Class, member) ::Field(#member, &Class::member)

// A type outside this file can join the generated operations by specialising this template
// with static Write, Read, Dump (and Equal when it has no operator==).
template <class T>
struct CustomFieldTraits {
    static constexpr bool enabled = false;
};

// The generic per-type operations of the field list.
struct FieldCodec {
    template <class T>
    static constexpr bool IsObject = std::is_base_of_v<ObjectBase, T>;

    template <class T>
    struct IsVector : std::false_type {};
    template <class T, class A>
    struct IsVector<std::vector<T, A>> : std::true_type {};
    template <class T>
    struct IsMap : std::false_type {};
    template <class K, class V, class C, class A>
    struct IsMap<std::map<K, V, C, A>> : std::true_type {};
    template <class T>
    struct IsSet : std::false_type {};
    template <class K, class C, class A>
    struct IsSet<std::set<K, C, A>> : std::true_type {};

    template <class T>
    static size_t MinimumSize()
    {
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            return sizeof(T);
        else if constexpr (IsObject<T> || CustomFieldTraits<T>::enabled)
            return 0;
        else if constexpr (IsMap<T>::value)
            return 4;
        else
            return 4; // length-prefixed
    }

    template <class T>
    static bool Equal(const T& a, const T& b)
    {
        if constexpr (IsObject<T>)
            return a.EqualsObject(b);
        else if constexpr (CustomFieldTraits<T>::enabled)
            return CustomFieldTraits<T>::Equal(a, b);
        else if constexpr (IsVector<T>::value) {
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (!Equal(a[i], b[i]))
                    return false;
            return true;
        } else if constexpr (IsMap<T>::value) {
            if (a.size() != b.size())
                return false;
            for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
                if (!(i->first == j->first) || !Equal(i->second, j->second))
                    return false;
            return true;
        } else
            return a == b;
    }

    template <class T>
    static void Write(ByteStreamWriter& w, const T& value)
    {
        if constexpr (IsObject<T>)
            value.WriteToStream(w);
        else if constexpr (CustomFieldTraits<T>::enabled)
            CustomFieldTraits<T>::Write(w, value);
        else if constexpr (std::is_same_v<T, bool>)
            w.WriteValue<uint8_t>(value ? 1 : 0);
        else if constexpr (std::is_enum_v<T>)
            w.WriteValue(static_cast<std::underlying_type_t<T>>(value));
        else if constexpr (std::is_arithmetic_v<T>)
            w.WriteValue(value);
        else if constexpr (std::is_same_v<T, CWString>)
            w.WriteText(value);
        else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, ByteBuffer>)
            w.WriteBlock(value.data(), value.size());
        else if constexpr (IsVector<T>::value || IsSet<T>::value) {
            w.WriteValue<uint32_t>(static_cast<uint32_t>(value.size()));
            for (const auto& element : value)
                Write(w, element);
        } else if constexpr (IsMap<T>::value) {
            w.WriteValue<uint32_t>(static_cast<uint32_t>(value.size()));
            for (const auto& [key, mapped] : value) {
                Write(w, key);
                Write(w, mapped);
            }
        } else
            static_assert(sizeof(T) == 0, "field type without a stream form");
    }

    template <class T>
    [[nodiscard]] static bool Read(ByteStreamReader& r, T& value)
    {
        if constexpr (IsObject<T>)
            return value.ReadFromStream(r);
        else if constexpr (CustomFieldTraits<T>::enabled)
            return CustomFieldTraits<T>::Read(r, value);
        else if constexpr (std::is_same_v<T, bool>) {
            uint8_t byte = 0;
            if (!r.ReadValue(byte))
                return false;
            value = byte != 0;
            return true;
        } else if constexpr (std::is_enum_v<T>) {
            std::underlying_type_t<T> raw{};
            if (!r.ReadValue(raw))
                return false;
            value = static_cast<T>(raw);
            return true;
        } else if constexpr (std::is_arithmetic_v<T>)
            return r.ReadValue(value);
        else if constexpr (std::is_same_v<T, CWString>)
            return r.ReadText(value);
        else if constexpr (std::is_same_v<T, ByteBuffer>)
            return r.ReadBlock(value);
        else if constexpr (std::is_same_v<T, std::string>) {
            ByteBuffer block;
            if (!r.ReadBlock(block))
                return false;
            value = block.ToStdString();
            return true;
        } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
            using Element = typename T::value_type;
            uint32_t count = 0;
            if (!ReadCountFor<Element>(r, count))
                return false;
            T result;
            for (uint32_t i = 0; i < count; ++i) {
                Element element{};
                if (!Read(r, element))
                    return false;
                if constexpr (IsVector<T>::value)
                    result.push_back(std::move(element));
                else
                    result.insert(std::move(element));
            }
            value = std::move(result);
            return true;
        } else if constexpr (IsMap<T>::value) {
            using Key = typename T::key_type;
            using Mapped = typename T::mapped_type;
            uint32_t count = 0;
            if (!ReadCountFor<Key>(r, count))
                return false;
            T result;
            for (uint32_t i = 0; i < count; ++i) {
                Key key{};
                Mapped mapped{};
                if (!Read(r, key) || !Read(r, mapped))
                    return false;
                result.insert_or_assign(std::move(key), std::move(mapped));
            }
            value = std::move(result);
            return true;
        } else {
            static_assert(sizeof(T) == 0, "field type without a stream form");
            return false;
        }
    }

    template <class T>
    static void Dump(CWString& out, const T& value, int indent)
    {
        if constexpr (IsObject<T>) {
            out += u"\r\n";
            DumpFieldsOf(value, out, indent + 1);
        } else if constexpr (CustomFieldTraits<T>::enabled)
            out += CustomFieldTraits<T>::Dump(value);
        else if constexpr (std::is_same_v<T, bool>)
            out += value ? u"真" : u"假";
        else if constexpr (std::is_enum_v<T>)
            out += TextFromInteger(static_cast<int64_t>(value));
        else if constexpr (std::is_floating_point_v<T>)
            out += TextFromAscii(std::to_string(value));
        else if constexpr (std::is_arithmetic_v<T>)
            out += TextFromInteger(static_cast<int64_t>(value));
        else if constexpr (std::is_same_v<T, CWString>)
            out += value;
        else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, ByteBuffer>)
            out += TextFromAscii(std::to_string(value.size()) + " bytes");
        else if constexpr (IsVector<T>::value && IsObject<typename T::value_type>) {
            out += TextFromAscii(std::to_string(value.size()) + " elements\r\n");
            for (const auto& element : value)
                DumpFieldsOf(element, out, indent + 1);
        } else if constexpr (IsVector<T>::value || IsSet<T>::value || IsMap<T>::value)
            out += TextFromAscii(std::to_string(value.size()) + " elements");
    }

    template <class Element>
    [[nodiscard]] static bool ReadCountFor(ByteStreamReader& r, uint32_t& count)
    {
        const size_t minimum = MinimumSize<Element>();
        if (!r.ReadCount(count, minimum))
            return false;
        // Elements that may take no bytes at all cannot be checked against the remaining size.
        return minimum != 0 || count <= (1u << 20);
    }

    static void DumpFieldsOf(const ObjectBase& object, CWString& out, int indent) { object.DumpFields(out, indent); }
};

template <class Derived, class Base = ObjectBase>
class Object : public Base {
public:
    using Base::Base;

    // The operations are defined below the class, not inline, so that a class's explicit
    // instantiation declaration keeps them out of every other file (inline ones would still be
    // compiled wherever a derived class's operations call them).
    static const ClassInfo& StaticClassInfo();
    const ClassInfo& GetClassInfo() const override;
    std::unique_ptr<ObjectBase> CreateInstance() const override;
    std::unique_ptr<ObjectBase> CloneObject() const override;

    friend bool operator==(const Derived& a, const Derived& b) { return a.EqualsObject(b); }

protected:
    bool FieldsEqual(const ObjectBase& other) const override;
    void CopyFieldsFrom(const ObjectBase& other) override;
    void DumpFields(CWString& out, int indent) const override;
    // Moves this level's fields (and its bases') out of other, for AdoptReadFields.
    void MoveFieldsFrom(Derived& other);
    bool ReadFields(ByteStreamReader& reader) override;
    void WriteFields(ByteStreamWriter& writer) const override;

private:
    const Derived& Self() const { return static_cast<const Derived&>(*this); }
    Derived& MutableSelf() { return static_cast<Derived&>(*this); }

    template <class Tuple>
    struct FirstFieldClass {
        using type = void;
    };
    template <class C, class T, class... Rest>
    struct FirstFieldClass<std::tuple<FieldRef<C, T>, Rest...>> {
        using type = C;
    };
    // A class without a field list of its own would otherwise find its base's Fields() and
    // handle those fields twice.
    static constexpr bool HasOwnFields()
    {
        if constexpr (requires { Derived::Fields(); })
            return std::is_same_v<typename FirstFieldClass<decltype(Derived::Fields())>::type, Derived>;
        else
            return false;
    }

    // Calls visit for each field of this level in order; stops at the first false.
    template <class Visit>
    static bool ForEachField(Visit&& visit)
    {
        if constexpr (HasOwnFields()) {
            return std::apply([&](const auto&... field) { return (visit(field) && ...); }, Derived::Fields());
        } else {
            return true;
        }
    }
};

template <class Derived, class Base>
const ClassInfo& Object<Derived, Base>::StaticClassInfo()
{
    static const ClassInfo info =
        MakeClassInfo(Derived::kClassName, &Base::StaticClassInfo(), []() -> ObjectBase* { return new Derived(); });
    return info;
}

template <class Derived, class Base>
const ClassInfo& Object<Derived, Base>::GetClassInfo() const
{
    return StaticClassInfo();
}

template <class Derived, class Base>
std::unique_ptr<ObjectBase> Object<Derived, Base>::CreateInstance() const
{
    return std::make_unique<Derived>();
}

template <class Derived, class Base>
std::unique_ptr<ObjectBase> Object<Derived, Base>::CloneObject() const
{
    return std::make_unique<Derived>(Self());
}

template <class Derived, class Base>
bool Object<Derived, Base>::FieldsEqual(const ObjectBase& other) const
{
    if (!Base::FieldsEqual(other))
        return false;
    const auto& that = static_cast<const Derived&>(other);
    return ForEachField([&](const auto& field) { return FieldCodec::Equal(Self().*field.member, that.*field.member); });
}

template <class Derived, class Base>
void Object<Derived, Base>::CopyFieldsFrom(const ObjectBase& other)
{
    Base::CopyFieldsFrom(other);
    const auto& that = static_cast<const Derived&>(other);
    ForEachField([&](const auto& field) {
        MutableSelf().*field.member = that.*field.member;
        return true;
    });
}

template <class Derived, class Base>
void Object<Derived, Base>::DumpFields(CWString& out, int indent) const
{
    Base::DumpFields(out, indent);
    ForEachField([&](const auto& field) {
        out.append(size_t(indent) * 2, u' ');
        out += TextFromAscii(field.name);
        out += u": ";
        FieldCodec::Dump(out, Self().*field.member, indent);
        if (out.size() < 2 || out.compare(out.size() - 2, 2, u"\r\n") != 0)
            out += u"\r\n";
        return true;
    });
}

template <class Derived, class Base>
void Object<Derived, Base>::MoveFieldsFrom(Derived& other)
{
    if constexpr (!std::is_same_v<Base, ObjectBase>)
        Base::MoveFieldsFrom(other);
    ForEachField([&](const auto& field) {
        MutableSelf().*field.member = std::move(other.*field.member);
        return true;
    });
}

template <class Derived, class Base>
bool Object<Derived, Base>::ReadFields(ByteStreamReader& reader)
{
    if (!Base::ReadFields(reader))
        return false;
    return ForEachField([&](const auto& field) { return FieldCodec::Read(reader, MutableSelf().*field.member); });
}

template <class Derived, class Base>
void Object<Derived, Base>::WriteFields(ByteStreamWriter& writer) const
{
    Base::WriteFields(writer);
    ForEachField([&](const auto& field) {
        FieldCodec::Write(writer, Self().*field.member);
        return true;
    });
}
