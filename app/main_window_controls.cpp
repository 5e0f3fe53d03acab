// The main window's construction: initial values, list metrics and pictures, child controls.

#include "app/main_window.h"

#include "app/maker_hosts.h"
#include "components/component_helpers.h"
#include "components/icon_cache.h"
#include "framework/system/transfer.h"
#include "framework/ui/dpi.h"
#include "framework/ui/resources.h"
#include "framework/ui/svg_render.h"

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {
constexpr char16_t kMainWindowTitle[] = u"澄枫·软件匣舟 v[版本名称]";
constexpr char16_t kButtonFont13[] = u"微软雅黑, 13, 0, 0, 0, 0, 0";
constexpr char16_t kButtonFont17[] = u"微软雅黑, 17, 0, 0, 0, 0, 0";
constexpr char16_t kSearchCueText[] = u"输入汉字首拼搜索，按Esc键关闭列表";
// Design pixels around an edit box's text: its frame and the edit control's own margins.
constexpr int32_t kEditTextInset = 8;

// "微软雅黑" at the largest size up to 17 points at which text, measured in the face really drawn,
// is no wider than room; 9 points at the least.
CWString LargestFontFitting(CWConstString text, int32_t room)
{
    for (int32_t points = 17; points > 9; --points) {
        const CWString font = u"微软雅黑, " + TextFromInteger(points) + u", 0, 0, 0, 0, 0";
        if (MeasureTextWidth(text, font) <= room)
            return font;
    }
    return u"微软雅黑, 9, 0, 0, 0, 0, 0";
}

} // namespace

ZhuChuangKouLei::ZhuChuangKouLei()
{
    BindDownloadScheduler();
    InitMainWindow();
}

ZhuChuangKouLei::~ZhuChuangKouLei()
{
    receiver.Detach();
    StopDownloadsForExit();
    // The launcher's end, which ended every transfer for good, is over with its window.
    ResumeTransfers();
}

int ZhuChuangKouLei::DefaultWidth() const { return static_cast<int>(std::trunc(1280 * DpiScale + 0.5)); }
int ZhuChuangKouLei::DefaultHeight() const { return static_cast<int>(std::trunc(720 * DpiScale + 0.5)); }

void ZhuChuangKouLei::InitMainWindow()
{
    rowGap = 10;
    trayIconId = 510;
    hoveredRow = hoveredZone = tipRow = tipZone = -1;
    locatingRow = pendingLocateRow = highlightRow = -1;
    SetControlText(kMainWindowTitle);
    resizable = true;
    systemMenu = minimizeBox = maximizeBox = true;
    escCloses = false;
    windowClassName = kMainWindowClass;
    ComputeListMetrics();
    BindThrough(listHover.ComponentLeft, receiver,
                [this](auto&, WindowControl* component, WindowControl*, int32_t) { return OnHoverLeft(component); });
    BindThrough(tagButtonHover.ComponentLeft, receiver,
                [this](auto&, WindowControl* component, WindowControl*, int32_t) { return OnHoverLeft(component); });
    BindThrough(tagPanelHover.ComponentLeft, receiver,
                [this](auto&, WindowControl* component, WindowControl*, int32_t) { return OnHoverLeft(component); });
    BindThrough(TagPanel.MouseMoved, receiver,
                [this](WindowControl& sender, int x, int y, int) { return TrackTagPanelHover(sender, x, y); });
}

void ZhuChuangKouLei::ComputeListMetrics()
{
    rowGap = ScaleByDpi(10);
    iconColumnWidth = ScaleByDpi(32);
    rowHeight = ScaleByDpi(32);
    const int32_t picture = ScaleByDpi(28);
    statusCurrentWidth = statusCurrentHeight = statusUpdateWidth = statusUpdateHeight = picture;
    deleteWidth = deleteHeight = tutorialWidth = tutorialHeight = picture;
    homepageWidth = homepageHeight = pinWidth = pinHeight = picture;
    placeholderWidth = ScaleByDpi(32);
    placeholderHeight = ScaleByDpi(24);
    folderWidth = ScaleByDpi(28);
    folderHeight = ScaleByDpi(24);
    listScale = DpiScale;
    // Drawn on the SVG renderer's thread while the window is made; TakeListPictures puts them in
    // place before anything is painted.
    for (const ListPicture& picture : ListPictures())
        DrawSvgIconAhead(LoadResourceBytes(picture.resourceId), picture.width, picture.height, kImageFormatPng,
                         picture.sizeInPixels, 0);
    listPicturesPending = true;
}

std::vector<ZhuChuangKouLei::ListPicture> ZhuChuangKouLei::ListPictures()
{
    const auto bitmap = [](WeiTuDuiXiangLei& target) { return [&target](const ByteBuffer& bytes) { target = WeiTuDuiXiangLei::FromBytes(bytes); }; };
    const auto button = [](ChengFengAnNiu1& target) { return [&target](const ByteBuffer& bytes) { target.SetButtonImageData(bytes); }; };
    return {
        {500, placeholderWidth, placeholderHeight, true, bitmap(placeholderIcon)},
        {501, statusUpdateWidth, statusUpdateHeight, true, bitmap(statusPictureUpdate)},
        {503, statusCurrentWidth, statusCurrentHeight, true, bitmap(statusPictureCurrent)},
        {504, tutorialWidth, tutorialHeight, true, bitmap(tutorialPicture)},
        {505, deleteWidth, deleteHeight, true, bitmap(deletePicture)},
        {506, homepageWidth, homepageHeight, true, bitmap(homepagePicture)},
        {507, folderWidth, folderHeight, true, bitmap(folderPicture)},
        {508, pinWidth, pinHeight, true, bitmap(pinPicture)},
        {502, 28, 28, false, button(downloadAllButton)}, // design pixels
        {509, 24, 28, false, button(updateCheckButton)},
    };
}

void ZhuChuangKouLei::TakeListPictures()
{
    if (!listPicturesPending)
        return;
    listPicturesPending = false;
    for (const ListPicture& picture : ListPictures())
        picture.put(RenderSvgIconBytes(picture.resourceId, picture.width, picture.height, picture.sizeInPixels));
}

void ZhuChuangKouLei::CreateMainWindowControls()
{
    BindMainWindowEvents();

    scrollBar.step = 2;
    scrollBar.vertical = 1;
    AddChildControl(scrollBar, 1250, 96, 24, 557);
    scrollBar.MeasureScrollBar();
    scrollBar.RedrawScrollBar();

    banner.SetHomepageAddress(u"http://" + CWString(kMakerWebHost) + u"/Kestrel/");
    AddChildControl(banner, 0, 0, 1284, 109);

    tagButton.SetButtonFont(kButtonFont13);
    tagButton.backgroundColours[kButtonNormal] = 0xFFD7AA;
    tagButton.borderColours[kButtonNormal] = 0xFF8800;
    tagButton.margin = 0;
    tagButton.SetButtonToolTip(u"移入显示，移出关闭，也可以点击显示(搜索列表显示时则是一并关闭)");
    AddChildControl(tagButton, 850, 47, 19, 38, &banner);

    downloadAllButton.SetButtonTitle(u"全部下载");
    downloadAllButton.SetButtonFont(kButtonFont17);
    downloadAllButton.SetButtonToolTip(u"默认是全部下载和升级，右击按钮则仅升级已经下载的软件");
    AddChildControl(downloadAllButton, 850, 4, 204, 38, &banner);

    updateCheckButton.SetButtonTitle(u"检测更新");
    updateCheckButton.SetButtonFont(kButtonFont17);
    AddChildControl(updateCheckButton, 1066, 4, 204, 38, &banner);

    searchBox.SetAlignment(edit_box::kAlignLeft);
    searchBox.SetCueText(kSearchCueText);
    searchBox.SetControlTip(u"回车或点击打开，空格键或右击定位");
    searchBox.SetTabStop(false);
    searchBox.SetLeftMargin(30);
    AddChildControl(searchBox, 850, 47, 423, 38, &banner);
    // At 17 points the cue text is wider than the room a window of the default width gives it,
    // and the edit box would cut it. The box's font is the largest that shows the whole cue in the
    // box as that window lays it out: as wide as the window less 25 pixels from the box's left,
    // the text starting behind the tag button.
    const int32_t cueRoom = DefaultWidth() - ScaleByDpi(25) - searchBox.GetControlLeft()
                            - (tagButton.GetControlWidth() + ScaleByDpi(5)) - ScaleByDpi(kEditTextInset);
    searchBox.SetControlFont(LargestFontFitting(kSearchCueText, cueRoom));

    AddChildControl(LaunchTimer, 102, 15, 21, 21);

    ResultList.SetControlVisible(false);
    ResultList.FontName = u"微软雅黑";
    ResultList.FontSize = 13;
    ResultList.UnderlineHoverRow = 1;
    ResultList.ShowTreeLines = 0;
    ResultList.LeftOffset = -15;
    // Every keystroke refills the list and indexes it anew: on the box's own workers, kept
    // between keystrokes, rather than on four threads started and ended each time.
    ResultList.UseThreadPool = 1;
    AddChildControl(ResultList, 850, 96, 423, 634);

    // The list surfaces are as tall as the list: they get their height, and with it their one
    // picture (at the window's width, for the rows in view), when the table is built.
    ListBufferSurface.SetControlFont(kButtonFont13);
    ListBufferSurface.SetControlVisible(false);
    AddChildControl(ListBufferSurface, 0, 442, 358, 0);

    ListSurface.SetControlFont(u", 14, 0, 0, 0, 0, 0");
    ListSurface.SetControlVisible(false);
    ListSurface.SetTabStop(true);
    AddChildControl(ListSurface, 4, 4, 429, 0);

    // Overlapping children stack as on the system the layout was designed for: the first one
    // created lies on top (the scroll bar over the list, the tag button over the search box,
    // the result list over the program list). Qt puts the last one created on top.
    const std::initializer_list<WindowControl*> lastCreatedFirst = {
        &ListSurface, &ListBufferSurface, &ResultList, &searchBox, &updateCheckButton,
        &downloadAllButton, &tagButton, &banner, &scrollBar};
    for (WindowControl* child : lastCreatedFirst)
        child->BringControlToTop();
}
