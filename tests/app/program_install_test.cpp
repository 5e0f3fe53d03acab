// Putting an unpacked program into its folder: after every single rename or deletion (each state
// a kill could leave), a program whose executable is there has all of its files, new or old, and
// the user's own files are never touched.

#include "app/program_install.h"

#include "commandset/path_commands.h"
#include "framework/system/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <map>

namespace {
constexpr char16_t kExe[] = u"澄枫·甲.exe";

using Files = std::map<CWString, std::string>; // relative path -> content

void WriteFiles(const CWString& root, const Files& files)
{
    for (const auto& [relative, content] : files)
        ASSERT_TRUE(WriteWholeFile(root + u"/" + relative, ByteBuffer(content)));
}

bool HoldsAll(const CWString& root, const Files& files)
{
    for (const auto& [relative, content] : files) {
        const ByteBuffer bytes = ReadFileToBuffer(root + u"/" + relative);
        if (!FsIsFile(root + u"/" + relative) || std::string(bytes.begin(), bytes.end()) != content)
            return false;
    }
    return true;
}

// A program of many files in nested folders, the executable among them.
Files ProgramFiles(const std::string& version)
{
    Files files{{kExe, "exe " + version}};
    for (int i = 0; i < 40; ++i)
        files[u"data/" + TextFromInteger(i % 4) + u"/f" + TextFromInteger(i) + u".txt"] = version + std::to_string(i);
    for (int i = 0; i < 10; ++i)
        files[u"lib" + TextFromInteger(i) + u".dll"] = version + "dll" + std::to_string(i);
    return files;
}

class ProgramInstall : public ::testing::Test {
protected:
    void TearDown() override { SetInstallStepObserverForTests({}); }

    TempFolder directory;
    const CWString unpacked = directory.Join(u".unpacking-澄枫·甲/澄枫·甲");
    const CWString target = directory.Join(u"澄枫·甲");
    const Files userFiles{{u"我的设置.ini", "mine"}, {u"用户数据/记录.txt", "my records"}};
};
} // namespace

TEST_F(ProgramInstall, ANewProgramsFolderAppearsWholeInOneStep)
{
    const Files files = ProgramFiles("2");
    WriteFiles(unpacked, files);
    int steps = 0;
    SetInstallStepObserverForTests([&] {
        ++steps;
        EXPECT_TRUE(!FsExists(target) || HoldsAll(target, files)) << "a part of the program is in place after step " << steps;
    });
    ASSERT_EQ(PlaceUnpackedProgram(unpacked, target, kExe), PlaceEnd::Placed);
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(HoldsAll(target, files));
}

TEST_F(ProgramInstall, AnUpgradeKilledAtAnyStepLeavesNoExecutableBesideAMixOfFiles)
{
    const Files oldFiles = ProgramFiles("1");
    const Files newFiles = ProgramFiles("2");
    WriteFiles(target, oldFiles);
    WriteFiles(target, userFiles);
    WriteFiles(unpacked, newFiles);
    int steps = 0;
    SetInstallStepObserverForTests([&] {
        ++steps;
        // The executable counts the program as installed: then the files are all of one version.
        if (FsExists(target + u"/" + kExe)) {
            EXPECT_TRUE(HoldsAll(target, newFiles) || HoldsAll(target, oldFiles))
                << "the executable is there while the files are half moved, after step " << steps;
        }
        EXPECT_TRUE(HoldsAll(target, userFiles)) << "the user's files changed at step " << steps;
    });
    ASSERT_EQ(PlaceUnpackedProgram(unpacked, target, kExe), PlaceEnd::Placed);
    EXPECT_GT(steps, 2);
    EXPECT_TRUE(HoldsAll(target, newFiles));
    EXPECT_TRUE(HoldsAll(target, userFiles));
}

TEST_F(ProgramInstall, AFileInTheProgramsPlaceIsNotInstalledOver)
{
    WriteFiles(unpacked, ProgramFiles("2"));
    ASSERT_TRUE(WriteWholeFile(target, ByteBuffer("a file")));
    EXPECT_EQ(PlaceUnpackedProgram(unpacked, target, kExe), PlaceEnd::NotMoved);
    EXPECT_TRUE(FsIsFile(target));
}

// An unpacked folder without the executable under its expected name (the archive holds it in
// another letter case, as a folder, or not at all) installs nothing: it fails before a single
// file is touched, so an installed program stays whole and a new one gets no folder.
TEST_F(ProgramInstall, AnUnpackedFolderWithoutTheExecutableFailsBeforeTouchingAnything)
{
    const struct {
        const char* what;
        bool installed; // an older version is there
        Files unpackedExtra;
        bool executableFolder;
    } cases[] = {
        {"an upgrade whose executable differs in letter case", true, {{u"澄枫·甲.EXE", "exe 2"}}, false},
        {"an upgrade without any executable", true, {}, false},
        {"an upgrade whose executable is a folder", true, {}, true},
        {"a new program whose executable differs in letter case", false, {{u"澄枫·甲.EXE", "exe 2"}}, false},
    };
    const Files oldFiles = ProgramFiles("1");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        TempFolder own;
        const CWString rowUnpacked = own.Join(u".unpacking-澄枫·甲/澄枫·甲");
        const CWString rowTarget = own.Join(u"澄枫·甲");
        Files newFiles = ProgramFiles("2");
        newFiles.erase(kExe);
        newFiles.insert(row.unpackedExtra.begin(), row.unpackedExtra.end());
        WriteFiles(rowUnpacked, newFiles);
        if (row.executableFolder) {
            ASSERT_TRUE(FsCreateFolders(rowUnpacked + u"/" + kExe));
        }
        if (row.installed) {
            WriteFiles(rowTarget, oldFiles);
            WriteFiles(rowTarget, userFiles);
        }
        int steps = 0;
        SetInstallStepObserverForTests([&] { ++steps; });
        EXPECT_EQ(PlaceUnpackedProgram(rowUnpacked, rowTarget, kExe), PlaceEnd::ExecutableMissing);
        EXPECT_EQ(steps, 0) << "a file was moved or deleted";
        if (row.installed) {
            EXPECT_TRUE(HoldsAll(rowTarget, oldFiles));
            EXPECT_TRUE(HoldsAll(rowTarget, userFiles));
            EXPECT_FALSE(FsExists(rowTarget + u"/澄枫·甲.EXE"));
        } else {
            EXPECT_FALSE(FsExists(rowTarget));
        }
    }
}

// The message of an archive without the executable says that the installed version stays only
// when one is installed: a new program, or a folder whose executable is gone, had nothing to keep.
TEST_F(ProgramInstall, TheMissingExecutableMessageSpeaksOfAnInstalledVersionOnlyWhenThereIsOne)
{
    const CWString missing = u"解压失败：下载到的压缩包里没有本软件的程序文件“澄枫·甲.exe”，所以什么也没有安装";
    const CWString fresh = missing + u"。请稍后再重试下载！";
    const CWString upgrade = missing + u"，已经装好的版本保持不变。请稍后再重试下载！";
    const struct {
        const char* what;
        Files installed;
        const CWString& text;
    } cases[] = {
        {"a new program", {}, fresh},
        {"a folder that holds the user's files alone", userFiles, fresh},
        {"an installed program", ProgramFiles("1"), upgrade},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        TempFolder own;
        const CWString rowTarget = own.Join(u"澄枫·甲");
        WriteFiles(rowTarget, row.installed);
        EXPECT_EQ(MissingExecutableText(rowTarget + u"/" + kExe, kExe), row.text);
    }
}
