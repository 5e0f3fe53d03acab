// The launcher's texts and faces as a person meets them: Qt's own menus in Chinese, the search
// box's cue text and the tag buttons' titles fitting in the face really drawn, the windowing
// platform on a Wayland session, the failure messages of the downloads and of the launcher's own
// upgrade, and the upgrade window's place over the main window. Screenshots at two scales.

#include "main_window_fixture.h"

#include "app/brand_file.h"
#include "app/online_upgrade_window.h"
#include "framework/ui/application.h"
#include "framework/ui/qt_font.h"
#include "tests/support/http_server.h"
#include "tests/support/rar_writer.h"
#include "tests/support/screenshots.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace {
const HttpHeaderList kBinary{{"Content-Type", "application/octet-stream"}};

std::string ScaleSuffix(double scale) { return "_scale_" + std::to_string(static_cast<int>(scale)) + ".png"; }

bool HasHan(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

// The width a line edit gives its cue text before cutting it: Qt draws it in the contents
// rectangle of the frame less the text margins and less a margin of its own of 2 pixels a side.
int CueRoom(const QLineEdit& line)
{
    QStyleOptionFrame option;
    option.initFrom(&line);
    option.rect = line.contentsRect();
    option.lineWidth = line.hasFrame() ? line.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &line) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QRect contents = line.style()->subElementRect(QStyle::SE_LineEditContents, &option, &line);
    return contents.marginsRemoved(line.textMargins()).width() - 2 * 2;
}

// The leftmost and rightmost columns inside a button's one-pixel border holding anything but the
// background: the title's ink. {-1, -1} without any.
std::pair<int, int> InkColumns(const QImage& image, QRgb background)
{
    int first = -1, last = -1;
    for (int x = 1; x < image.width() - 1; ++x) {
        for (int y = 1; y < image.height() - 1; ++y) {
            if (image.pixel(x, y) != background) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

class TextsAndFonts : public ProgramFolderTest {
protected:
    void TearDown() override
    {
        if (window)
            window->StopDownloadsForExit();
        ProgramFolderTest::TearDown();
        ClearBrandValues();
    }
    // Before a case: no message yet, and nothing at archive or, when blocked, a folder that keeps
    // the archive from being written.
    void ClearArchivePlace(const CWString& archive, bool blocked)
    {
        boxes.clear();
        (void)FsDeleteTree(archive);
        if (blocked) {
            ASSERT_TRUE(FsWriteFileAtomic(archive + u"/inside.txt", ByteBuffer("a folder in the way")));
        }
    }
    QLineEdit& SearchLine() const { return *qobject_cast<QLineEdit*>(window->searchBox.Widget()); }
    // The banner's part around the search box (and the tag panel over it).
    QImage SearchBoxShot() const
    {
        const int pad = ScaleByDpi(6);
        const QRect box(window->searchBox.GetControlLeft() - pad, window->searchBox.GetControlTop() - pad,
                        window->searchBox.GetControlWidth() + 2 * pad, window->searchBox.GetControlHeight() + 2 * pad);
        // From the window: the tag panel over the search box is the window's child.
        return window->Widget()->grab(box).toImage();
    }
};
} // namespace

// ---- Qt's own texts

TEST_F(TextsAndFonts, TheSearchBoxMenuSpeaksChinese)
{
    ASSERT_NE(window->searchBox.Widget(), nullptr);
    const std::unique_ptr<QMenu> menu(SearchLine().createStandardContextMenu());
    int texts = 0;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        ++texts;
        EXPECT_TRUE(HasHan(action->text())) << action->text().toStdString();
    }
    EXPECT_GE(texts, 7) << "undo, redo, cut, copy, paste, delete, select all";
}

TEST_F(TextsAndFonts, ScreenshotsOfTheSearchBoxMenuAtTwoScales)
{
    const QFont saved = QApplication::font();
    UseCjkFamilyForToolkitTexts();
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const std::unique_ptr<QMenu> menu(SearchLine().createStandardContextMenu());
        // A screen of scale s gives Qt's sizes in points s times the pixels; the offscreen screen
        // has the scale 1.
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * scale);
        menu->setFont(font);
        menu->adjustSize();
        const QImage shot = menu->grab().toImage();
        EXPECT_TRUE(SaveScreenshot(shot, "search_box_menu" + ScaleSuffix(scale)));
        // Every entry shows its text (grey: with nothing typed and nothing to paste, every entry
        // is disabled): ink in its own row of the menu, a row as tall as the scale makes the font.
        int entries = 0;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            ++entries;
            SCOPED_TRACE(action->text().toStdString());
            const QRect row = menu->actionGeometry(action);
            EXPECT_GE(row.height(), static_cast<int>(QFontMetrics(font).height() * 0.9));
            int dark = 0;
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x)
                    dark += qGray(shot.pixel(x, y)) < 200 ? 1 : 0;
            EXPECT_GT(dark, 10 * scale) << "the entry's text is not drawn";
        }
        EXPECT_GE(entries, 4);
        const QList<QAction*> actions = menu->actions();
        const bool chinese = std::any_of(actions.begin(), actions.end(),
                                         [](const QAction* action) { return action->text().contains(QStringLiteral("复制")); });
        EXPECT_TRUE(chinese) << "the entries are not in Chinese";
    }
    QApplication::setFont(saved);
}

// ---- Fits in the face really drawn

TEST_F(TextsAndFonts, TheSearchBoxCueTextFitsAndTheTagButtonsKeepTheirMargins)
{
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        ScaleGuard guard(scale);
        PrepareLocalCatalogue(CatalogueText({{u"Alpha"}, {u"Beta"}}));
        ASSERT_TRUE(ShowFreshWindow());
        Settle();

        const QLineEdit& line = SearchLine();
        const QString cue = line.placeholderText();
        ASSERT_EQ(cue.toStdString(), "输入汉字首拼搜索，按Esc键关闭列表");
        EXPECT_LE(line.fontMetrics().horizontalAdvance(cue), CueRoom(line))
            << "box " << line.width() << ", text margin " << line.textMargins().left();
        EXPECT_TRUE(SaveScreenshot(SearchBoxShot(), "search_box_cue" + ScaleSuffix(scale)));

        window->launcherRecord.tags = {u"64位", u"32位", u"工具", u"办公软件"};
        window->ShowTagPanel();
        Settle();
        ASSERT_EQ(window->tagButtons.size(), 4u);
        for (ChengFengAnNiu1& button : window->tagButtons) {
            SCOPED_TRACE(Utf8FromText(button.GetButtonTitle()));
            const QImage face = button.Widget()->grab().toImage();
            const auto [first, last] = InkColumns(face, qRgb(0xFF, 0xFF, 0xFF));
            ASSERT_GE(first, 0) << "no title drawn";
            // At least two pixels of background between the title and the border on both sides.
            EXPECT_GE(first, 3);
            EXPECT_LE(last, face.width() - 4) << "button " << face.width() << " wide";
        }
        EXPECT_TRUE(SaveScreenshot(SearchBoxShot(), "tag_panel" + ScaleSuffix(scale)));
    }
}

// ---- The windowing platform

TEST(WindowingPlatform, AWaylandSessionRunsThroughXWaylandUnlessTheUserChose)
{
    using Environment = std::map<std::string, std::string>;
    const struct {
        const char* name;
        Environment environment;
        std::string platform;
    } cases[] = {
        {"an X11 session", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, ""},
        {"a Wayland display with XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, "xcb"},
        {"a Wayland session type with XWayland", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}}, "xcb"},
        {"the user's own choice", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}}, ""},
        {"Wayland without an X server", {{"WAYLAND_DISPLAY", "wayland-0"}}, ""},
        {"an empty Wayland display", {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":0"}}, ""},
        {"nothing at all", {}, ""},
    };
    for (const auto& c : cases) {
        const std::string chosen = ChooseWindowingPlatform([&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(chosen, c.platform) << c.name;
    }
}

// ---- Failure messages

TEST_F(TextsAndFonts, DownloadFailuresSayWhatWentWrongAndShowPathsAsTheSystemWritesThem)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    CWString catalogue = CatalogueText({{u"Alpha"}});
    const CWString unreachable = u"http://127.0.0.1:9";
    catalogue.replace(catalogue.find(unreachable), unreachable.size(), TextFromUtf8(server.Url("")));
    LoadCatalogue(catalogue);
    window->BuildSoftwareTable(-1, false);
    ASSERT_EQ(window->programTable.size(), 1u);
    const CWString archive = folder.Path() + u"/" + window->GetProgramName(0, true) + u".rar";

    // The program's archive: its folder and executable, as the server sends it.
    const std::string whole(WriteRarArchive({RarFolder(u"澄枫·Alpha"), RarFile(u"澄枫·Alpha/澄枫·Alpha.exe", std::string(4000, 'x'))},
                                            RarFormat::Rar5)
                                .View());
    std::string corrupt = whole;
    corrupt[whole.size() - 4020] ^= 0x5A; // in the executable's header: its checksum fails
    const std::string leaving(WriteRarArchive({RarFile(u"../escape.txt", "out")}, RarFormat::Rar5).View());
    const CWString damaged = UnpackFailureText(true, true);
    const CWString unwritable = UnpackFailureText(false, false);
    const CWString programFolder = folder.Join(u"澄枫·Alpha");
    const struct {
        const char* name;
        HttpReply reply;
        bool archiveBlocked;
        bool programFolderBlocked;
        CWString message;
    } cases[] = {
        {"not on the server", HttpReply{404, {}, "not here"}, false, false,
         u"下载失败，服务器上没有这个文件（HTTP 状态 404），请稍后再重试下载！"},
        {"the server failed", HttpReply{500, {}, "oops"}, false, false,
         u"下载失败，服务器出错了（HTTP 状态 500），请稍后再重试下载！"},
        {"the server is overloaded", HttpReply{503, {}, "busy"}, false, false,
         u"下载失败，服务器出错了（HTTP 状态 503），请稍后再重试下载！"},
        {"cannot be saved", HttpReply{200, kBinary, "an archive"}, true, false,
         u"已经下载成功，但是无法保存下载文件，请检查该位置是否可用：" + archive},
        {"an HTML page instead of the archive", HttpReply{200, {{"Content-Type", "text/html"}}, "<html><body>404</body></html>"},
         false, false, damaged},
        {"cut short", HttpReply{200, kBinary, whole.substr(0, whole.size() * 2 / 3)}, false, false, damaged},
        {"corrupt", HttpReply{200, kBinary, corrupt}, false, false, damaged},
        {"an entry that leaves the folder", HttpReply{200, kBinary, leaving}, false, false, damaged},
        {"the files cannot be written", HttpReply{200, kBinary, whole}, false, true, unwritable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearArchivePlace(archive, c.archiveBlocked);
        (void)FsDeleteTree(programFolder);
        if (c.programFolderBlocked) {
            ASSERT_TRUE(FsWriteFileAtomic(programFolder, ByteBuffer("a file in the folder's place")));
        }
        server.Serve("/soft/Alpha.rar", c.reply);
        ASSERT_TRUE(window->StartDownload(0));
        ASSERT_TRUE(WaitUntil([&] { return !boxes.empty() && window->downloads.WorkerCount() == 0; }));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(Utf8FromText(boxes[0]), Utf8FromText(c.message));
        EXPECT_EQ(boxes[0].find(u'\\'), CWString::npos);
    }
    (void)FsDeleteTree(archive);
    (void)FsDeleteTree(programFolder);
}

TEST_F(TextsAndFonts, TheUpgradeWindowTellsTheDownloadsTexts)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const CWString archive = folder.Path() + u"/软件匣舟.rar";
    const struct {
        const char* name;
        std::string body;
        bool archiveBlocked;
        CWString message;
    } cases[] = {
        {"cannot be saved", "an archive", true, u"已经下载成功，但是无法保存下载文件，请检查该位置是否可用：" + archive},
        {"cannot be unpacked", "this is no archive", false, UnpackFailureText(true, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearArchivePlace(archive, c.archiveBlocked);
        server.Serve("/new.rar", HttpReply{200, kBinary, c.body});
        ChengFengZaiXianShengJiChuangKouLei upgrade;
        upgrade.programDirectory = folder.Path() + u"\\";
        upgrade.downloadAddress = server.UrlText("/new.rar");
        upgrade.ShowFormModal();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(Utf8FromText(boxes[0]), Utf8FromText(c.message));
    }
    (void)FsDeleteTree(archive);
}

TEST(UnpackFailureText, SaysWhatWentWrongAndTheManualWayOnlyWithTheArchiveKept)
{
    for (const bool archiveAtFault : {false, true}) {
        for (const bool archiveDeleted : {false, true}) {
            const CWString text = UnpackFailureText(archiveAtFault, archiveDeleted);
            EXPECT_TRUE(text.starts_with(archiveAtFault ? u"解压失败：下载到的压缩包已损坏或不安全" : u"解压失败：无法把解压出来的文件写入匣舟目录，磁盘可能已满，或者该位置不可写"))
                << Utf8FromText(text);
            EXPECT_EQ(text.find(u"杀毒"), CWString::npos) << Utf8FromText(text);
            EXPECT_EQ(text.find(u"手动去匣舟目录下") == CWString::npos, archiveDeleted);
        }
    }
}

// ---- Placement

TEST(UpgradeWindowPlace, ItOpensCentredOverTheMainWindowOrTheScreen)
{
    WindowForm* const savedMain = GetApplicationMainForm();
    const ScreenSize screen = GetPrimaryScreenSize();
    ASSERT_GT(screen.width, 0);
    WindowForm main;
    main.MoveControl(100, 80, 500, 400);
    ASSERT_TRUE(main.CreateFormWindow());
    SetApplicationMainForm(&main);
    for (const bool mainShown : {true, false}) {
        SCOPED_TRACE(mainShown ? "over the main window" : "over the screen while the main window is hidden");
        main.SetControlVisible(mainShown);
        const JuXingLei over = mainShown ? main.GetWindowScreenRect() : JuXingLei(0, 0, screen.width, screen.height);
        ChengFengZaiXianShengJiChuangKouLei upgrade;
        ASSERT_TRUE(upgrade.CreateFormWindow());
        const JuXingLei placed = upgrade.GetWindowScreenRect();
        // The window is placed before the window system gives it its frame.
        const int frame = (placed.Width() - upgrade.GetClientScreenRect().Width()) / 2;
        upgrade.DestroyFormWindow();
        EXPECT_NEAR(placed.left + placed.Width() / 2, over.left + over.Width() / 2, frame + 1);
        EXPECT_NEAR(placed.top + placed.Height() / 2, over.top + over.Height() / 2, frame + 1);
    }
    SetApplicationMainForm(savedMain);
    main.DestroyFormWindow();
    Settle();
}
