/*
 * Checks the regular-expression wrapper ChengFengZhengZeBiaoDaShiLei. PrepareRegExp returns 1 or
 * 0, and ReplaceByRegExp replaces each match in a text. The created flag and the expressionObject
 * pointer expose the object's state. The tables cover matching that ignores case and treats lines
 * separately, $-references in the replacement, empty matches and lone surrogates. The other tests
 * expect the text back unchanged from an unprepared or failing object, a shared engine between a
 * copy and its original, stable results under use from several threads, and a separate engine for
 * an object read back from a stream.
 */
#include "web/regular_expression.h"
#include "web/web_globals.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
// One replace row: the pattern, the text it runs over, the replacement, and the whole expected
// result.
struct ReplaceCase {
    const char* label;
    const char16_t* pattern;
    const char16_t* text;
    const char16_t* replacement;
    std::u16string expected;
};
} // namespace

TEST(RegularExpression, ReplaceTable)
{
    // Kept as a std::u16string so the lone high surrogate 0xD800 sits in the text as one code
    // unit; the row below takes its c_str().
    const std::u16string loneSurrogate = u"a\xD800<!--x-->b\r\n";
    // In "$2 [$&] $1 $$ $3" only two groups exist, so "$3" stays literal while "$$" gives one "$".
    // "x*" on "ab" matches empty at three positions, giving "-a-b-". The empty pattern matches
    // before and after the surrogate pair but not between its halves. "straße" matches "Straße"
    // but not "STRASSE", so case folding here does not expand ß to two letters.
    const ReplaceCase cases[] = {
        {"comments, shortest match", u"<!--[\\s\\S]*?-->", u"<!-- a --> x <!-- b -->", u"", u" x "},
        {"a comment across CRLF lines", u"<!--[\\s\\S]*?-->", u"1<!--\r\n2\r\n-->3", u"", u"13"},
        {"a lone surrogate is matched over", u"<!--[\\s\\S]*?-->", loneSurrogate.c_str(), u"", u"a\xD800" u"b\r\n"},
        {"whole line, case ignored, CRLF", u"^.*softhelp.htm.*$", u"one\r\nsee SOFTHELP.HTM here\r\nthree", u"X",
         u"one\r\nX\r\nthree"},
        {"lines ended by LF and CR alone", u"^b$", u"a\nb\rc", u"-", u"a\n-\rc"},
        {"no match leaves the text", u"zzz", u"abc", u"-", u"abc"},
        {"match and groups in the replacement", u"(\\w+)@(\\w+)", u"me@host", u"$2 [$&] $1 $$ $3", u"host [me@host] me $ $3"},
        {"before and after the match", u"b", u"abc", u"<$`|$'>", u"a<a|c>c"},
        {"empty matches between characters", u"x*", u"ab", u"-", u"-a-b-"},
        {"empty matches keep a surrogate pair whole", u"", u"\U0001F600", u"|", u"|\U0001F600|"},
        {"non-ASCII text, case folding", u"straße", u"STRASSE Straße", u"*", u"STRASSE *"},
    };
    for (const ReplaceCase& c : cases) {
        // A new object for each row keeps one row's prepared pattern from carrying into the next.
        ChengFengZhengZeBiaoDaShiLei regExp;
        ASSERT_EQ(regExp.PrepareRegExp(c.pattern), 1) << c.label;
        EXPECT_EQ(regExp.ReplaceByRegExp(c.text, c.replacement), c.expected) << c.label;
    }
}

TEST(RegularExpression, UnpreparedOrBrokenLeavesTextUnchanged)
{
    ChengFengZhengZeBiaoDaShiLei regExp;
    EXPECT_EQ(regExp.created, 0);
    EXPECT_EQ(regExp.ReplaceByRegExp(u"<!-- page -->", u""), u"<!-- page -->");

    // A pattern that fails to compile returns 0 yet still leaves created at 1, so created tells
    // that a prepare was tried, not that it worked.
    EXPECT_EQ(regExp.PrepareRegExp(u"(unclosed"), 0);
    EXPECT_EQ(regExp.created, 1);
    EXPECT_EQ(regExp.ReplaceByRegExp(u"(unclosed", u"x"), u"(unclosed");

    // Catastrophic backtracking runs into the match limit: the text survives whole.
    ASSERT_EQ(regExp.PrepareRegExp(u"^(a+)+$"), 1);
    // Forty 'a' then a 'b' make "^(a+)+$" fail only after trying a vast number of ways to split
    // the run; the expected result is the unchanged text.
    const CWString text = CWString(40, u'a') + u"b";
    EXPECT_EQ(regExp.ReplaceByRegExp(text, u""), text);
}

TEST(RegularExpression, LongPagesAndDeepRepetition)
{
    ChengFengZhengZeBiaoDaShiLei regExp;
    // A repeated group over a long text needs more stack than compiled matching has.
    ASSERT_EQ(regExp.PrepareRegExp(u"(a|b)*x"), 1);
    // 100000 copies of "ab" then "x" form one match of the whole text, so the result is just "-".
    CWString text;
    for (int i = 0; i < 100000; ++i)
        text += u"ab";
    EXPECT_EQ(regExp.ReplaceByRegExp(text + u"x", u"-"), u"-");

    // Many comments in a long page with a lone surrogate: every one goes, the rest stays.
    ASSERT_EQ(regExp.PrepareRegExp(u"<!--[\\s\\S]*?-->"), 1);
    // The page starts with a lone low surrogate; expected is built in step with page, holding
    // everything except the comments.
    CWString page = u"\xDC00";
    CWString expected = page;
    for (int i = 0; i < 20000; ++i) {
        page += u"<p>x</p><!-- c -->";
        expected += u"<p>x</p>";
    }
    EXPECT_EQ(regExp.ReplaceByRegExp(page, u""), expected);
}

TEST(RegularExpression, CopiesShareTheEngine)
{
    ChengFengZhengZeBiaoDaShiLei first;
    ASSERT_EQ(first.PrepareRegExp(u"a"), 1);
    // The copy compares equal and, after first is prepared again with "b", still replaces "b": it
    // sees the new pattern through the shared engine.
    const ChengFengZhengZeBiaoDaShiLei copy = first;
    EXPECT_TRUE(copy == first);
    const auto engine = first.expressionObject;
    ASSERT_EQ(first.PrepareRegExp(u"b"), 1);
    EXPECT_EQ(first.expressionObject, engine); // no second engine
    EXPECT_EQ(copy.ReplaceByRegExp(u"ab", u"-"), u"a-");

    // An object prepared with the same pattern "b" does not compare equal, so equality does not
    // follow from the pattern alone.
    ChengFengZhengZeBiaoDaShiLei other;
    ASSERT_EQ(other.PrepareRegExp(u"b"), 1);
    EXPECT_FALSE(other == first);
}

TEST(RegularExpression, PrepareAndReplaceFromManyThreads)
{
    ChengFengZhengZeBiaoDaShiLei shared;
    std::vector<std::thread> threads;
    std::vector<CWString> results(8);
    // Eight threads each prepare "x" or "X" 200 times and replace on the one shared object.
    // Matching ignores case, so either spelling removes the 'x' from "axb", and each last result
    // is "ab" whatever the interleaving.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                shared.PrepareRegExp(t % 2 ? u"x" : u"X");
                results[t] = shared.ReplaceByRegExp(u"axb", u"");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const CWString& result : results)
        EXPECT_EQ(result, u"ab");
}

TEST(RegularExpression, GlobalsStartUnprepared)
{
    // After BuildWebGlobals the three global objects are unprepared and HtmlCommentRegExp has no
    // engine yet.
    BuildWebGlobals();
    EXPECT_EQ(HtmlCommentRegExp.created, 0);
    EXPECT_EQ(SpareRegExp1.created, 0);
    EXPECT_EQ(SpareRegExp2.created, 0);
    EXPECT_EQ(HtmlCommentRegExp.expressionObject, nullptr);
}

TEST(RegularExpression, AReadObjectGetsAnEngineOfItsOwn)
{
    // Runs once with a prepared original and once with an unprepared one. The read object's
    // created state and engine presence follow the original's, and a prepared original's engine
    // pointer is not reused.
    for (const bool prepared : {true, false}) {
        ChengFengZhengZeBiaoDaShiLei original;
        if (prepared) {
            ASSERT_EQ(original.PrepareRegExp(u"a"), 1);
        }
        ByteBuffer bytes;
        ByteStreamWriter writer(bytes);
        original.WriteToStream(writer);

        ChengFengZhengZeBiaoDaShiLei read;
        ByteStreamReader reader(bytes);
        ASSERT_TRUE(read.ReadFromStream(reader));
        EXPECT_EQ(read.IsCreated(), prepared);
        EXPECT_EQ(read.expressionObject != nullptr, prepared);
        if (prepared) {
            EXPECT_NE(read.expressionObject, original.expressionObject);
        }
        // The pattern is not part of the stream: the read object replaces nothing until prepared.
        EXPECT_EQ(read.ReplaceByRegExp(u"ab", u"-"), u"ab");
        ASSERT_EQ(read.PrepareRegExp(u"b"), 1);
        EXPECT_EQ(read.ReplaceByRegExp(u"ab", u"-"), u"a-");
        if (prepared) {
            EXPECT_EQ(original.ReplaceByRegExp(u"ab", u"-"), u"-b"); // the original's engine is untouched
        }
    }
}
