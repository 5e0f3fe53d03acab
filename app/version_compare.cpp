#include "app/version_compare.h"

#include "framework/core/text_pieces.h"

namespace {

constexpr CWConstString kNotDownloaded = u"(未下载)";

// Leading decimal number of a part: optional white space and sign, then digits up to the first
// other character; no digits give 0. Huge numbers saturate instead of overflowing.
int64_t LeadingInteger(CWConstString part)
{
    constexpr int64_t kLimit = 1'000'000'000'000'000'000;
    size_t position = 0;
    while (position < part.size() && (part[position] == u' ' || (part[position] >= u'\t' && part[position] <= u'\r')))
        ++position;
    bool negative = false;
    if (position < part.size() && (part[position] == u'+' || part[position] == u'-'))
        negative = part[position++] == u'-';
    int64_t value = 0;
    for (; position < part.size() && part[position] >= u'0' && part[position] <= u'9'; ++position)
        value = value >= kLimit / 10 ? kLimit : value * 10 + (part[position] - u'0');
    return negative ? -value : value;
}

int64_t PartAt(const WenBenShuZuLei& parts, size_t index)
{
    return index < parts.size() ? LeadingInteger(parts[index]) : 0;
}

} // namespace

int32_t CompareDottedVersions(CWConstString installed, CWConstString catalogue)
{
    if (installed.empty() || installed == kNotDownloaded)
        return 0;
    if (installed == CWConstString(kUnknownVersion))
        return 3;
    const WenBenShuZuLei installedParts = SplitText(installed, u".", EmptyParts::Drop);
    const WenBenShuZuLei catalogueParts = SplitText(catalogue, u".", EmptyParts::Drop);
    if (installedParts.empty())
        return 2;
    // Only as many parts as the installed version has are compared (a catalogue 1.2.1 does not
    // upgrade an installed 1.2); missing catalogue parts count as 0.
    const size_t positions = installedParts.size();
    for (size_t index = 0; index < positions; ++index) {
        const int64_t mine = PartAt(installedParts, index);
        const int64_t theirs = PartAt(catalogueParts, index);
        if (theirs != mine)
            return theirs > mine ? 1 : 2;
    }
    return 2;
}
