// Downloads in a branded build: the program lands under the brand's names, and what the download
// says about an installed version looks there, not under the maker's names of the archive.

#include "downloads_fixture.h"

#include "app/brand_file.h"
#include "framework/system/files.h"
#include "tests/support/http_server.h"
#include "tests/support/rar_writer.h"

namespace {
ByteBuffer FileContent(CWConstString path)
{
    ByteBuffer bytes;
    return FsReadFile(path, bytes) ? bytes : ByteBuffer();
}
} // namespace

// An archive without the executable installs nothing. An earlier download rebranded the program
// (folder and executable carry the brand's name): the message says that the installed version
// stays; once that program is gone, it says that nothing was installed.
TEST_F(Downloads, ABrandedBuildsMissingExecutableMessageFindsTheRebrandedProgram)
{
    BrandName = u"星河";
    Serve({"--programs", "3"});
    const CWString delivered = DemoName(1);
    const CWString shown = u"星河·" + delivered.substr(CWString(u"澄枫·").size());
    const int32_t index = IndexOf(shown);
    ASSERT_EQ(window->GetProgramName(index, true), shown);
    const CWString installedExe = Install(shown, shown, u"1.0.0.0");
    const ByteBuffer installedBytes = FileContent(installedExe);

    LoopbackHttpServer archives;
    const ByteBuffer archive = WriteRarArchive({RarFolder(delivered), RarFile(delivered + u"/" + delivered + u".EXE", "new build"),
                                                RarFile(delivered + u"/数据.txt", "new data")},
                                               RarFormat::Rar5);
    archives.Serve("/no-executable.rar", HttpReply{200, {}, archive.ToStdString()});
    {
        std::lock_guard state(window->downloads.Lock());
        window->programTable[index].downloadAddress = archives.UrlText("/no-executable.rar");
    }
    const CWString missing = u"解压失败：下载到的压缩包里没有本软件的程序文件“" + delivered + u".exe”，所以什么也没有安装";
    const struct {
        const char* what;
        bool installed;
        CWString text;
    } rounds[] = {
        {"the rebranded program is installed", true, missing + u"，已经装好的版本保持不变。请稍后再重试下载！"},
        {"nothing is installed", false, missing + u"。请稍后再重试下载！"},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.what);
        if (!round.installed) {
            ASSERT_TRUE(FsDeleteTree(folder.Join(shown)));
        }
        boxes.clear();
        ASSERT_TRUE(window->StartDownload(index));
        ASSERT_TRUE(WaitForQuiet());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], round.text) << Utf8FromText(boxes[0]);
        EXPECT_EQ(FsIsFile(installedExe), round.installed);
        if (round.installed) {
            EXPECT_TRUE(FileContent(installedExe) == installedBytes) << "the installed executable was touched";
        }
        EXPECT_FALSE(FsExists(folder.Join(delivered))) << "something landed under the maker's name";
        EXPECT_FALSE(FsExists(folder.Join(shown + u"/数据.txt"))) << "a file of the new version was moved in";
    }
    EXPECT_EQ(archives.RequestCount("/no-executable.rar"), 2);
}
