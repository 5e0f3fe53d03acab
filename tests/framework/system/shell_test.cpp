// Opening addresses and files, desktop shortcuts and the special folders, with the shell seam
// standing in for the desktop.
#include "framework/system/files.h"
#include "framework/system/shell.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// Each test swaps the shell seam for a handler that records every request and answers true.
// TearDown removes it again.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetShellHandlerForTests([this](const ShellRequest& request) {
            requests.push_back(request);
            return true;
        });
    }
    void TearDown() override { SetShellHandlerForTests(nullptr); }
    std::vector<ShellRequest> requests;
    // Declared after requests; each test gets a new temporary folder.
    TempFolder folder;
};

TEST_F(ShellTest, WebAddressesGoToTheBrowserAndOtherSchemesAreRefused)
{
    struct Case {
        const char16_t* target;
        bool opened;
    } cases[] = {
        {u"http://a.example/x", true}, {u"HTTPS://a.example", true}, {u"mailto:a@b.c", true},
        {u"ftp://a.example", false},   {u"file:///etc/passwd", false}, {u"javascript://x", false},
        {u"", false},
    };
    // Schemes match regardless of case, and mailto counts as an address. ftp, file, javascript and
    // the empty string are refused.
    for (const Case& c : cases) {
        requests.clear();
        EXPECT_EQ(OpenWithShell(c.target), c.opened) << Utf8FromText(c.target);
        // A refused target sends no request to the handler at all.
        EXPECT_EQ(requests.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            EXPECT_EQ(requests[0].kind, ShellRequest::Kind::Browser);
        }
    }
}

TEST_F(ShellTest, ProgramsStartWithAnArgumentVectorAndDocumentsOpen)
{
    const CWString program = folder.Join(u"tool.sh");
    ASSERT_TRUE(FsWriteFileAtomic(program, ByteBuffer("#!/bin/sh\n")));
    ASSERT_EQ(::chmod(folder.NativeJoin("tool.sh").c_str(), 0755), 0);
    ASSERT_TRUE(FsWriteFileAtomic(folder.Join(u"note.txt"), ByteBuffer("x")));

    // The parameter text is split into an argument vector: the quotes group "two words", and ";rm"
    // arrives as a plain argument.
    EXPECT_TRUE(OpenWithShell(program, u"-a \"two words\" ;rm"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ShellRequest::Kind::StartProgram);
    EXPECT_EQ(requests[0].arguments, (std::vector<CWString>{u"-a", u"two words", u";rm"}));

    // A path joined with a backslash reaches the handler in its joined form, and a folder opens as
    // a document too.
    EXPECT_TRUE(OpenWithShell(folder.Path() + u"\\note.txt"));
    EXPECT_TRUE(OpenWithShell(folder.Path()));
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].kind, ShellRequest::Kind::OpenDocument);
    EXPECT_EQ(requests[1].target, folder.Join(u"note.txt"));
    EXPECT_EQ(requests[2].kind, ShellRequest::Kind::OpenDocument);
    // A file that does not exist is refused.
    EXPECT_FALSE(OpenWithShell(folder.Join(u"missing.exe")));
}

TEST_F(ShellTest, SplitsParametersAtBlanksWithQuotesRunningToTheNextQuote)
{
    struct Case {
        const char16_t* text;
        std::vector<CWString> parts;
    } cases[] = {
        {u"", {}},
        {u"  a  b ", {u"a", u"b"}},
        {u"\"C:\\x y\\a.exe\" \"t.exe\"", {u"C:\\x y\\a.exe", u"t.exe"}},
        {u"1 \"unterminated here", {u"1", u"unterminated here"}},
        {u"\"\" x", {u"", u"x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.text), c.parts) << Utf8FromText(c.text);
}

TEST_F(ShellTest, ShortcutIsADesktopEntryWithQuotedExec)
{
    const CWString link = folder.Path() + u"\\澄枫·软件匣舟.lnk";
    ASSERT_TRUE(CreateShortcut(link, u"/opt/my apps/launcher$1", u"说明", u"--x \"a b\"", u"/opt/my apps"));
    const CWString file = folder.Join(u"澄枫·软件匣舟.desktop");
    // A .lnk name given with a backslash maps to the .desktop file beside it.
    EXPECT_EQ(ShortcutFilePath(link), folder.Path() + u"\\澄枫·软件匣舟.desktop");
    ByteBuffer content;
    ASSERT_TRUE(FsReadFile(file, content));
    const std::string text = content.ToStdString();
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("Name=澄枫·软件匣舟\n"), std::string::npos);
    EXPECT_NE(text.find("Comment=说明\n"), std::string::npos);
    // The quoted program (dollar escaped, then the backslash doubled by the value escapes).
    EXPECT_NE(text.find("Exec=\"/opt/my apps/launcher\\\\$1\" --x \"a b\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Path=/opt/my apps\n"), std::string::npos);
    struct stat info{};
    ASSERT_EQ(::stat(NativePath(file).c_str(), &info), 0);
    // The desktop file must be executable by its owner.
    EXPECT_TRUE(info.st_mode & S_IXUSR);
}

TEST_F(ShellTest, DesktopFolderEndsWithABackslash)
{
    const CWString desktop = GetSpecialFolderPath(kSpecialFolderDesktop);
    ASSERT_FALSE(desktop.empty());
    EXPECT_EQ(desktop.back(), u'\\');
    // An id that is no special folder gives an empty path.
    EXPECT_TRUE(GetSpecialFolderPath(12345).empty());
}
} // namespace
