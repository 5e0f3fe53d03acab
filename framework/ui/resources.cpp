/*
 * Looks resource numbers up in a table of byte ranges, returning either a view or a copy.
 */
#include "framework/ui/resources.h"

struct CompiledResource {
    int number;
    const unsigned char* begin;
    const unsigned char* end;
};
extern const CompiledResource kCompiledResources[];

std::pair<const unsigned char*, size_t> ResourceView(int number)
{
    // Scans in order until an entry with a null begin; the first entry with the number wins.
    for (const CompiledResource* entry = kCompiledResources; entry->begin; ++entry) {
        if (entry->number == number)
            return {entry->begin, static_cast<size_t>(entry->end - entry->begin)};
    }
    return {nullptr, 0};
}

ByteBuffer LoadResourceBytes(int number)
{
    const auto [bytes, count] = ResourceView(number);
    return bytes ? ByteBuffer(bytes, count) : ByteBuffer();
}
