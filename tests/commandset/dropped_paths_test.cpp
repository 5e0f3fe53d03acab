// Dropped files and folders turned into a file list: the folder question, its three answers, the
// names-only form, and folders reached twice.
#include "commandset/dropped_paths.h"
#include "framework/system/files.h"
#include "framework/ui/message_box.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace {
// Each test gets a tree with two files at the top, one in sub and one in sub/deeper. Every folder
// question is captured and answered with answer rather than shown.
class DroppedPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char16_t* name : {u"top.txt", u"sub/inner.txt", u"sub/deeper/deep.log", u"other.bin"})
            ASSERT_TRUE(FsWriteFileAtomic(folder.Join(name), ByteBuffer("x")));
        SetMessageBoxHandlerForTests([this](const MessageBoxRequest& request) {
            questions.push_back(request);
            return answer;
        });
    }
    // Clears the handler so no later test calls a lambda that holds this destroyed fixture.
    void TearDown() override { SetMessageBoxHandlerForTests(nullptr); }

    // The listed names, sorted, without their folders.
    std::vector<std::string> Names(const CWString& out)
    {
        std::vector<std::string> names;
        size_t start = 0;
        while (start < out.size()) {
            // Entries are separated by CRLF, and the last one may have none, so a missing
            // separator ends the line at the text's end.
            size_t end = out.find(u"\r\n", start);
            if (end == CWString::npos)
                end = out.size();
            const CWString line = out.substr(start, end - start);
            // When a line holds no separator, find_last_of gives npos, and npos + 1 wraps to 0, so
            // the whole line is kept.
            names.push_back(Utf8FromText(line.substr(line.find_last_of(u"/\\") + 1)));
            // Skips the CRLF; after the last line start passes the size and the loop stops.
            start = end + 2;
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder;
    int answer = kIdYes;
    std::vector<MessageBoxRequest> questions;
};

TEST_F(DroppedPathsTest, FilesAreListedAndAFolderAsksOnce)
{
    struct Case {
        int answer;
        // The choice is written back as 1, 2 or 3 for Yes, No and Cancel. Yes reads each dropped
        // folder's own files, No also reads its subfolders, and Cancel keeps only the dropped
        // file.
        int finalChoice;
        std::vector<std::string> names;
    } cases[] = {
        {kIdYes, 1, {"a.txt", "inner.txt", "other.bin", "top.txt"}}, // the dropped "sub" is read too
        {kIdNo, 2, {"a.txt", "deep.log", "inner.txt", "other.bin", "top.txt"}},
        {kIdCancel, 3, {"a.txt"}},
    };
    TempFolder second;
    ASSERT_TRUE(FsWriteFileAtomic(second.Join(u"a.txt"), ByteBuffer("x")));
    for (const Case& c : cases) {
        answer = c.answer;
        questions.clear();
        int32_t choice = 0;
        CWString out;
        // choice starts at 0, so the function must ask; the dropped list mixes a file with two
        // folders.
        ExpandDroppedPaths(choice, {second.Join(u"a.txt"), folder.Path(), folder.Join(u"sub")}, out, u"*.*", nullptr, false);
        EXPECT_EQ(choice, c.finalChoice);
        EXPECT_EQ(questions.size(), 1u); // once for the whole drop
        EXPECT_EQ(Names(out), c.names) << c.answer;
    }
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions[0].title, u"信息:");
    // Only the low four bits of flags are compared, which hold the button set.
    EXPECT_EQ(questions[0].flags & 0xF, kMbYesNoCancel);
    EXPECT_NE(questions[0].text.find(u"选【否】读取目录及子目录下文件"), CWString::npos);
}

TEST_F(DroppedPathsTest, GivenChoicesAskNothingAndNamesOnlyDropsFoldersAndExtensions)
{
    // A preset choice asks nothing. With names-only set, the folder adds no entry and top.txt
    // loses its folder and extension.
    int32_t choice = 3;
    CWString out;
    ExpandDroppedPaths(choice, {folder.Path(), folder.Join(u"top.txt")}, out, u"*.*", nullptr, true);
    EXPECT_EQ(out, u"top");
    EXPECT_TRUE(questions.empty());

    // Choice 1 lists only the folder's own files, and "*.txt" filters out other.bin.
    choice = 1;
    out.clear();
    ExpandDroppedPaths(choice, {folder.Path()}, out, u"*.txt", nullptr, false);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"top.txt"}));
    EXPECT_TRUE(questions.empty());
}

TEST_F(DroppedPathsTest, AFolderIsNeverEnteredTwice)
{
    // A link back to the top inside the tree, and the same folder dropped twice.
    ASSERT_EQ(::symlink(NativePath(folder.Path()).c_str(), folder.NativeJoin("sub/deeper/loop").c_str()), 0);
    int32_t choice = 2;
    CWString out;
    // With choice 2 the folder is reached three ways: twice directly and once through the link
    // inside it. Each file must still appear once.
    ExpandDroppedPaths(choice, {folder.Path(), folder.Path(), folder.Join(u"sub/deeper/loop")}, out, u"*.*", nullptr, false);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"deep.log", "inner.txt", "other.bin", "top.txt"}));
}
} // namespace
