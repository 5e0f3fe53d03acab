#include "app/version_compare.h"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
    const char16_t* installed;
    const char16_t* catalogue;
    int32_t expected;
};

std::string Describe(const VersionCase& c)
{
    return Utf8FromText(CWString(u"installed \"") + c.installed + u"\" catalogue \"" + c.catalogue + u"\"");
}

} // namespace

TEST(CompareDottedVersions, Table)
{
    const VersionCase cases[] = {
        // Nothing installed, whatever the catalogue says.
        {u"", u"1.0", 0},
        {u"", u"", 0},
        {u"(未下载)", u"9.9.9", 0},
        {u"(未下载)", u"", 0},
        // Installed without a version resource: neither newer nor older.
        {u"未知", u"1.0", 3},
        {u"未知", u"", 3},
        // Parts compare as numbers, not as text.
        {u"1.2.10", u"1.2.9", 2},
        {u"1.2.9", u"1.2.10", 1},
        {u"1.10", u"1.9", 2},
        {u"2.0", u"10.0", 1},
        {u"1.2.3", u"1.2.3", 2},
        {u"1.2.3", u"1.3.0", 1},
        {u"1.3.0", u"1.2.9", 2},
        // The first differing part decides.
        {u"2.0.0", u"1.9.9", 2},
        {u"1.9.9", u"2.0.0", 1},
        // Missing catalogue parts count as 0; only the installed version's parts are compared.
        {u"1.2.0.1", u"1.2", 2},
        {u"1.2.0.0", u"1.2", 2},
        {u"1.2", u"1.2.0.0", 2},
        {u"1.2", u"1.2.1", 2},
        {u"1.2", u"1.2.0.1", 2},
        {u"0.0", u"", 2},
        {u"0.1", u"", 2},
        // Empty parts are dropped, blanks around parts trimmed.
        {u"1..2", u"1.2", 2},
        {u"1..2", u"1.3", 1},
        {u"1.2.", u"1.2", 2},
        {u" 1 . 2 ", u"1.2", 2},
        {u"1.2", u"\t1.\r\n3", 1},
        // Non-numeric parts count as 0, leading digits are kept, a sign is read.
        {u"1.beta", u"1.0", 2},
        {u"1.0", u"1.beta", 2},
        {u"1.0", u"1.2beta", 1},
        {u"1.3rc", u"1.2", 2},
        {u"1.+3", u"1.3", 2},
        {u"1.-1", u"1.0", 1},
        // An installed text without any part counts as up to date.
        {u"...", u"5.0", 2},
        {u" ", u"5.0", 2},
        // Numbers past 32 bits still compare, and huge ones do not overflow.
        {u"1.4294967296", u"1.4294967297", 1},
        {u"1.99999999999999999999999", u"1.1", 2},
        {u"1.1", u"1.99999999999999999999999", 1},
    };
    for (const VersionCase& c : cases)
        EXPECT_EQ(CompareDottedVersions(c.installed, c.catalogue), c.expected) << Describe(c);
}
