// The brand banner: children, layout, branding, the sliding logo and the clicks. The news
// fetch is in banner_news.cpp.
#include "app/brand_banner.h"

#include "app/maker_hosts.h"
#include "app/brand_file.h"
#include "commandset/text_helpers.h"
#include "components/component_helpers.h"
#include "app/startup_globals.h"
#include "dialogs/input_box.h"
#include "framework/ui/dpi.h"
#include "framework/ui/resources.h"
#include "framework/system/shell.h"
#include "framework/ui/svg_render.h"
#include "framework/ui/window_form.h"
#include "web/regular_expression.h"

#include <algorithm>
#include <array>

// Every banner's SlideLogo reads and flips this one flag, so the direction survives between timer
// ticks and between banners.
bool logoMovingLeft = false;

namespace {
constexpr char16_t kLinkFont[] = u"微软雅黑, 12, 0, 0, 0, 0, 0";
constexpr ColorRef kWhite = 0xFFFFFF;
constexpr ColorRef kLinkColour = 0xFF8800;             // red 0, green 136, blue 255
constexpr ColorRef kLinkHoverColour = 0x8050FF;        // red 255, green 80, blue 128
constexpr ColorRef kExplanationColour = 0x00A800;      // green 168
constexpr ColorRef kExplanationHoverColour = 0xFF2FA7; // red 167, green 47, blue 255
// Given to each picture button as hoverBrightness, so its hover picture is the normal one
// brightened by this amount.
constexpr int kHoverBrightening = 30;
// Width and height of the news button's icon in design pixels, set in ConstructBanner.
constexpr int kNewsIconDesignSize = 55;
constexpr ColorRef kNewsIconBackground = 0xFFFFFFFF; // -1: white
// ShowVersionInTitle replaces this text in the parent window's title by kLauncherVersionText, and
// leaves a title without it untouched.
constexpr char16_t kVersionPlaceholder[] = u"[版本名称]";
constexpr char16_t kExplanationCaption[] = u"疑点说明";
constexpr char16_t kHomepageTip[] = u"进入软件主页可以查看最新版本";
constexpr char16_t kExplanationTip[] = u"显示有关软件的使用说明";
constexpr char16_t kContactTip[] = u"使用QQ联系客服";
constexpr char16_t kNewsTip[] = u"最新推荐包括官方新出软件、升级记录等信息。";

// Pixel sizes of the pictures 528 to 547, by button and step (the layout expects them).
constexpr std::array<PictureSize, 20> kPictureSizes{{
    {209, 70}, {262, 87}, {318, 105}, {368, 122}, {422, 140}, // logo
    {52, 52},  {64, 64},  {80, 80},   {96, 96},   {112, 112}, // explanation
    {69, 52},  {85, 64},  {106, 80},  {128, 96},  {148, 112}, // homepage
    {43, 51},  {54, 64},  {68, 80},   {82, 96},   {96, 112},  // contact
}};
// Each value is the row of its five sizes in kPictureSizes and its index in PickBannerPictures'
// button array; StepPictureId computes group * 5 + step, so homepage (2) at step 2 gives index 12,
// resource 540, size 106 x 80.
enum PictureGroup { kLogoPictures = 0, kExplanationPictures = 1, kHomepagePictures = 2, kContactPictures = 3 };

// The maker's pages are built on each call from kMakerWebHost; the contact page is the contact
// link's address in unbranded builds.
CWString MakerContactPage() { return u"http://" + CWString(kMakerWebHost) + u"/go.html?qq"; }
CWString MakerNewsPage() { return u"https://" + CWString(kMakerWebHost) + u"/NewsInfo/"; }
CWString MakerHomePage() { return u"http://" + CWString(kMakerWebHost) + u"/"; }

// Text, tip, font and white background for one of the four links; the hover colour differs from
// the other two, which are the same.
void SetUpLink(ChaoJiLianJieKuang& link, CWConstString text, CWConstString tip, ColorRef colour, ColorRef hover)
{
    link.SetControlText(text);
    link.SetControlTip(tip);
    link.SetControlFont(kLinkFont);
    link.SetBackgroundColour(kWhite);
    link.SetWebAddressMode(true);
    link.SetLinkColours(colour, colour, hover);
}

// Picture only, white in every state, hand cursor, no side margin, a brightened hover picture.
void SetUpPictureButton(ChengFengAnNiu1& button, CWConstString tip)
{
    button.SetButtonToolTip(tip);
    button.SetControlCursor(kCursorHand);
    button.backgroundColours = {kWhite, kWhite, kWhite, kSameAsNormalState};
    button.borderColours = {kWhite, kWhite, kWhite, kSameAsNormalState};
    button.margin = 0;
    button.hoverBrightness = kHoverBrightening;
}

// A banner picture drawn from its SVG resource at the pixel size of its step, on white. The bytes
// are read back at once and kept nowhere: BMP, which costs no compression each way.
ByteBuffer RenderBannerPicture(int32_t id)
{
    const PictureSize size = BannerPictureSize(id);
    return RenderSvgToImage(LoadResourceBytes(id), size.width, size.height, kWhite, kImageFormatBmp);
}

// Asks with the same bytes, size, background and format as RenderBannerPicture, so that its later
// call for the same id can match this request.
void RenderBannerPictureAhead(int32_t id)
{
    const PictureSize size = BannerPictureSize(id);
    RenderSvgToImageAhead(LoadResourceBytes(id), size.width, size.height, kWhite, kImageFormatBmp);
}

// The order must match the buttons array in PickBannerPictures, which is indexed by group.
constexpr int kBannerPictureGroups[] = {kLogoPictures, kExplanationPictures, kHomepagePictures, kContactPictures};

// A letter, then letters, digits, "+", "-" or ".".
bool IsSchemeName(CWConstString text)
{
    // ASCII letters only: any other character makes the text no scheme.
    const auto isLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    // An empty scheme is false, which WebAddressToOpen relies on for addresses without "://".
    if (text.empty() || !isLetter(text[0]))
        return false;
    for (const char16_t c : text)
        if (!isLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    return true;
}

// The text as a replacement of the regular expression class: "$" would name a group or the
// match, so each one is doubled ("\" means nothing there).
CWString LiteralReplacement(CWConstString text) { return ReplaceSubstring(text, u"$", u"$$"); }
} // namespace

// ---- Helpers

PictureSize BannerPictureSize(int32_t id)
{
    // Resources 528 to 547 map to rows 0 to 19; 527 gives -1 and 548 gives 20, both 0 x 0.
    const int32_t index = id - kFirstBannerPictureResource;
    if (index < 0 || index >= static_cast<int32_t>(kPictureSizes.size()))
        return {};
    return kPictureSizes[static_cast<size_t>(index)];
}

int BannerPictureStep(double scale)
{
    if (scale <= 1.0)
        return 0;
    if (scale <= 1.25)
        return 1;
    if (scale <= 1.5)
        return 2;
    if (scale <= 1.75)
        return 3;
    return 4;
}

CWString WebAddressToOpen(CWConstString address)
{
    if (address.empty())
        return {};
    const size_t schemeEnd = address.find(u"://");
    const CWConstString scheme = schemeEnd == CWConstString::npos ? CWConstString() : address.substr(0, schemeEnd);
    if (!IsSchemeName(scheme))
        return u"http://" + CWString(address);
    if (EqualsIgnoreAsciiCase(scheme, u"http") || EqualsIgnoreAsciiCase(scheme, u"https"))
        return CWString(address);
    return {};
}

bool OpenBannerAddress(CWConstString address)
{
    const CWString target = WebAddressToOpen(address);
    // The shell is only called for a non-empty target.
    return !target.empty() && OpenWithShell(target);
}

CWString RewriteHelpTextForBrand(CWConstString helpText)
{
    CWString text = ReplaceSubstring(helpText, kMakerName, BrandName);
    text = ReplaceSubstring(text, kMakerContactNumber, BrandContactNumber);
    // The whole line holding "softhelp.htm" becomes the brand's tutorial line.
    ChengFengZhengZeBiaoDaShiLei expression;
    expression.PrepareRegExp(u"^.*softhelp.htm.*$");
    // The tutorial address goes in as it stands, whatever "$" it holds.
    text = expression.ReplaceByRegExp(text, LiteralReplacement(u"使用教程 " + BrandTutorialAddress + u"\r\n"));
    // The maker's e-mail becomes the brand's contact number at the messenger's mail domain, so the
    // contact number replacement above leaves it alone.
    text = ReplaceSubstring(text, kMakerEmailAddress, BrandContactNumber + u"@" + CWString(kMessengerMailDomain));
    text = ReplaceSubstring(text, kMakerWebHost, BrandHomepage);
    return ReplaceSubstring(text, kMakerDomainName, BrandHomepage);
}

void PlaceFormOver(WindowForm& form, const WindowControl& over)
{
    if (form.HasWindow())
        return; // an open window stays where the user has it
    // The placement goes by the top window, not by the control itself.
    const WindowControl* window = &over;
    while (window->GetParentControl() != nullptr)
        window = window->GetParentControl();
    const JuXingLei area = window->GetWindowScreenRect();
    if (area.Width() <= 0 || area.Height() <= 0)
        return; // no window to go by: the window system's own placement
    // The outer size the form's window will have: the size it is created with, in a frame like
    // that of the window it opens over.
    const int width = (form.GetControlWidth() > 0 ? form.GetControlWidth() : form.DefaultWidth())
                    + area.Width() - window->GetClientWidth();
    const int height = (form.GetControlHeight() > 0 ? form.GetControlHeight() : form.DefaultHeight())
                     + area.Height() - window->GetClientHeight();
    const ScreenPoint corner = CentredOver(area.left, area.top, area.Width(), area.Height(), width, height);
    // Only the position changes; the form keeps the size it will be created with.
    form.MoveControl(corner.left, corner.top, kKeepSize, kKeepSize);
}

void ShowExplanationBox(const WindowControl& over)
{
    // Placing happens before showing, while the input box has no window, since PlaceFormOver
    // leaves a form with a window alone.
    PlaceFormOver(AppInputBox, over);
    // The read-only form of the input box shows AppHelpText.
    AppInputBox.ShowInputBox(u"", kExplanationCaption, nullptr, u"", u"", u"");
}

// ---- Construction and destruction

ChengFengPinPaiHengFuLei1::ChengFengPinPaiHengFuLei1() { ConstructBanner(); }

void ChengFengPinPaiHengFuLei1::ConstructBanner()
{
    SetUpLink(homepageLink, u"软件主页", kHomepageTip, kLinkColour, kLinkHoverColour);
    SetUpLink(explanationLink, u"疑点说明", kExplanationTip, kExplanationColour, kExplanationHoverColour);
    // The contact link's text is the maker's number; ApplyOemBranding swaps it in a branded build.
    SetUpLink(contactLink, kMakerContactNumber, kContactTip, kLinkColour, kLinkHoverColour);
    contactLink.SetLinkAddress(MakerContactPage());
    SetUpLink(newsLink, u"最新推荐", kNewsTip, kLinkColour, kLinkHoverColour);
    newsLink.SetLinkAddress(MakerNewsPage());
    // The timer is armed before the window exists; SlideLogo rests it until the banner is seen.
    logoTimer.SetTimerInterval(kLogoSlideInterval);
    slideLeftMarker.SetControlVisible(false);
    SetUpPictureButton(logoButton, u"点击进入官网首页");
    SetUpPictureButton(homepageButton, kHomepageTip);
    SetUpPictureButton(contactButton, kContactTip);
    SetUpPictureButton(explanationButton, kExplanationTip);
    SetUpPictureButton(newsButton, kNewsTip);
    newsButton.iconWidth = kNewsIconDesignSize;
    newsButton.iconHeight = kNewsIconDesignSize;
    newsButton.iconBackground = kNewsIconBackground;
    // The built-in news picture, shown until FetchNewsIcon takes a fetched one.
    newsButton.svgSources[kButtonNormal] = LoadResourceBytes(kNewsPictureResource);
    bottomLine.SetBackgroundColour(kWhite);
    bottomLine.SetStaticEdge(true);
    // Cleared before filling, so a second ConstructBanner leaves 20 ids, 528 to 547, not 40.
    pictureIds.clear();
    for (int32_t id = 0; id < static_cast<int32_t>(kPictureSizes.size()); ++id)
        pictureIds.push_back(kFirstBannerPictureResource + id);
    SetBackgroundColour(kWhite);
    // Runs after pictureIds is filled, since StepPictureId reads it and finds 0 in an empty list.
    RenderBannerPicturesAhead();
}

ChengFengPinPaiHengFuLei1& ChengFengPinPaiHengFuLei1::operator=(const ChengFengPinPaiHengFuLei1& other)
{
    // Copying a banner keeps this banner's LifeToken and receiver; see LifeToken's copy rules.
    CopyBanner(other);
    return *this;
}

ChengFengPinPaiHengFuLei1::~ChengFengPinPaiHengFuLei1() { DestroyBanner(); }

void ChengFengPinPaiHengFuLei1::DestroyBanner()
{
    // Detached first so no handler holding `this` runs while the children go away.
    receiver.Detach();
    // The news timer stops before the news controls it would touch are destroyed.
    newsTimer.SetTimerInterval(0);
    newsButton.DestroyButton();
    newsLink.DestroyControlWindow();
    bottomLine.DestroyControlWindow();
    for (ChengFengAnNiu1* button : {&explanationButton, &contactButton, &homepageButton, &logoButton})
        button->DestroyButton();
    slideLeftMarker.DestroyControlWindow();
    logoTimer.SetTimerInterval(0);
    for (ChaoJiLianJieKuang* link : {&contactLink, &explanationLink, &homepageLink})
        link->DestroyControlWindow();
}

void ChengFengPinPaiHengFuLei1::CopyBanner(const ChengFengPinPaiHengFuLei1& source)
{
    // Self-assignment and a failed AssignObject both leave this banner unchanged.
    if (this == &source || !AssignObject(source))
        return;
    // The buttons fit their canvases to their own windows.
    logoButton.CopyButtonProperties(source.logoButton);
    homepageButton.CopyButtonProperties(source.homepageButton);
    contactButton.CopyButtonProperties(source.contactButton);
    explanationButton.CopyButtonProperties(source.explanationButton);
    newsButton.CopyButtonProperties(source.newsButton);
    // The source's pictures came with its buttons, or come at this banner's own first showing.
    picturesPending = source.picturesPending;
}

int ChengFengPinPaiHengFuLei1::DefaultWidth() const { return DesignToPixels(kBannerDesignWidth); }
int ChengFengPinPaiHengFuLei1::DefaultHeight() const { return DesignToPixels(kBannerDesignHeight); }

int32_t ChengFengPinPaiHengFuLei1::StepPictureId(int group) const
{
    // A group outside 0 to 3 or a short pictureIds gives an index past the end, and so 0.
    const size_t index = static_cast<size_t>(group * kBannerPictureSteps + BannerPictureStep(DpiScale));
    return index < pictureIds.size() ? pictureIds[index] : 0;
}

void ChengFengPinPaiHengFuLei1::RenderBannerPicturesAhead()
{
    // The news picture first: the news button's window draws it soonest.
    newsButton.RenderIconsAhead();
    for (const int group : kBannerPictureGroups)
        if (const int32_t id = StepPictureId(group))
            RenderBannerPictureAhead(id);
    // Makes the first showing, or ApplyOemBranding, put the step's pictures on their buttons.
    picturesPending = true;
}

void ChengFengPinPaiHengFuLei1::PickBannerPictures()
{
    // Cleared before rendering, so PickBannerPictures runs at most once per pending request.
    picturesPending = false;
    ChengFengAnNiu1* const buttons[] = {&logoButton, &explanationButton, &homepageButton, &contactButton};
    for (const int group : kBannerPictureGroups)
        if (const int32_t id = StepPictureId(group))
            buttons[group]->SetButtonImageData(RenderBannerPicture(id));
}

// ---- Window

void ChengFengPinPaiHengFuLei1::CreateChildren()
{
    // Everything is bound through receiver, so DestroyBanner's Detach cuts every handler at once.
    BindBannerEvents();
    // Design coordinates: four 96-wide columns at left 9, 112, 212 and 314, a button at top 1 and
    // its link at top 66 under it.
    AddChildControl(homepageLink, 212, 66, 96, 22);
    AddChildControl(explanationLink, 9, 66, 96, 22);
    AddChildControl(contactLink, 112, 66, 96, 22);
    AddChildControl(logoTimer, 0, 0, 0, 0);
    // The slide's left limit, just right of the news column.
    AddChildControl(slideLeftMarker, 413, 0, 13, 96);
    AddChildControl(logoButton, 467, 8, 210, 70);
    AddChildControl(homepageButton, 212, 1, 96, 64);
    AddChildControl(contactButton, 112, 1, 96, 64);
    AddChildControl(explanationButton, 9, 1, 96, 64);
    // Top and width are set again once the window exists: top by OnBannerWindowCreated, width to
    // the client width by OnBannerResized.
    AddChildControl(bottomLine, 0, 90, 1677, 2);
    AddChildControl(newsLink, 314, 66, 96, 22);
    AddChildControl(newsButton, 314, 1, 96, 64);
    AddChildControl(newsTimer, 0, 0, 0, 0);
}

void ChengFengPinPaiHengFuLei1::BindBannerEvents()
{
    BindThrough(LeftButtonDown, receiver, [this](WindowControl&, int, int, int) { BannerClicked.Raise(*this); });
    for (ChaoJiLianJieKuang* link : {&homepageLink, &explanationLink, &contactLink, &newsLink}) {
        // The handler's result is returned, and OnBannerLinkPressed always returns 1, so no link
        // opens anything by itself.
        BindThrough(link->LeftButtonDown, receiver,
                    [this, link](WindowControl&, int, int, int) { return OnBannerLinkPressed(*link); });
        BindThrough(link->RightButtonDown, receiver,
                    [this](WindowControl&, int, int, int) { BannerRightClicked.Raise(*this); });
    }
    // Both timers share one handler, which tells them apart by address.
    for (timer1* timer : {&logoTimer, &newsTimer})
        BindThrough(timer->TimerElapsed, receiver, [this](timer1& sender) { OnBannerTimer(sender); });
    for (ChengFengAnNiu1* button : {&logoButton, &homepageButton, &contactButton, &explanationButton, &newsButton}) {
        BindThrough(button->Clicked, receiver, [this](ChengFengAnNiu1& sender) { OnBannerButtonClicked(sender); });
        BindThrough(button->MouseReleased, receiver, [this](ChengFengAnNiu1& sender) { OnBannerButtonReleased(sender); });
    }
}

void ChengFengPinPaiHengFuLei1::RaiseCreated()
{
    // The banner's own handler runs before the base raises the event to others.
    if (receiver.IsAttached())
        OnBannerWindowCreated();
    ZuJianBuJuQi::RaiseCreated();
}

void ChengFengPinPaiHengFuLei1::RaiseResized(int clientWidth, int clientHeight)
{
    if (receiver.IsAttached())
        OnBannerResized();
    ZuJianBuJuQi::RaiseResized(clientWidth, clientHeight);
}

void ChengFengPinPaiHengFuLei1::RaiseShownOrHidden(bool shown)
{
    // The pictures go on before the logo is woken, so the first visible frame already has them.
    if (shown && picturesPending)
        PickBannerPictures();
    if (receiver.IsAttached()) {
        if (shown)
            WakeLogo();
        else
            RestLogo();
    }
    ZuJianBuJuQi::RaiseShownOrHidden(shown);
}

void ChengFengPinPaiHengFuLei1::OnBannerWindowCreated()
{
    // A BannerCreated handler may destroy the banner or its window; the token tells afterwards.
    const std::weak_ptr<int> alive = life.token;
    BannerCreated.Raise(*this);
    if (alive.expired() || !HasWindow())
        return;
    // The version goes into the title before ApplyOemBranding rewrites the maker's name there.
    if (WindowControl* parent = GetParentControl())
        ShowVersionInTitle(*parent);
    bottomLine.SetControlTop(ScaleByDpi(kBannerDesignHeight));
    ApplyOemBranding();
    // Worked in 64 bits: the default 2 gives 2000 ms; 3,000,000 seconds gives 3e9, clamped to
    // INT32_MAX; a negative value gives 0. FetchNewsIcon zeroes the interval, so the fetch runs
    // once.
    const int64_t delay = static_cast<int64_t>(newsDelaySeconds) * 1000;
    newsTimer.SetTimerInterval(static_cast<int>(std::clamp<int64_t>(delay, 0, INT32_MAX)));
}

void ChengFengPinPaiHengFuLei1::OnBannerResized()
{
    bottomLine.SetControlWidth(GetClientWidth());
    // The height is the scaled design height plus the 2 pixels of the bottom line placed at that
    // top.
    const int wantedHeight = ScaleByDpi(kBannerDesignHeight) + 2;
    // Moving only on a difference means the resize this causes finds the height right and stops.
    if (GetControlHeight() != wantedHeight)
        MoveControl(kKeepPosition, kKeepPosition, kKeepSize, wantedHeight);
}

// ---- Title, homepage and brand

CWString ChengFengPinPaiHengFuLei1::ReadWindowText(const WindowControl& window) { return window.GetControlText(); }

void ChengFengPinPaiHengFuLei1::ShowVersionInTitle(WindowControl& window)
{
    const CWString title = ReadWindowText(window);
    if (FindText(title, kVersionPlaceholder) < 0)
        return;
    window.SetControlText(ReplaceSubstring(title, kVersionPlaceholder, kLauncherVersionText));
}

void ChengFengPinPaiHengFuLei1::SetHomepageAddress(CWConstString address)
{
    if (IsBrandedBuild())
        return;
    // The link's address is set even for "-1", and the homepage button opens whatever the link
    // holds.
    const bool hasHomepage = address != u"-1";
    homepageLink.SetControlVisible(hasHomepage);
    homepageButton.SetControlVisible(hasHomepage);
    homepageLink.SetLinkAddress(address);
    homepageAddress = CWString(address);
    // Before the window exists the children keep their design positions.
    if (!homepageButton.HasWindow())
        return;
    const ChengFengAnNiu1& lastShown = hasHomepage ? homepageButton : contactButton;
    // The logo's left turn moves to 20 pixels past the last visible button, homepage or contact.
    slideLeftMarker.SetControlLeft(lastShown.GetControlLeft() + lastShown.GetControlWidth() + 20);
}

void ChengFengPinPaiHengFuLei1::ApplyOemBranding()
{
    if (!IsBrandedBuild())
        return;
    // Picked now, with the flag cleared, so a later first showing cannot cover the brand's logo
    // with the step's.
    if (picturesPending)
        PickBannerPictures(); // the brand's logo replaces the step's, never the other way round
    if (WindowControl* parent = GetParentControl())
        parent->SetControlText(ReplaceSubstring(ReadWindowText(*parent), kMakerName, BrandName));
    contactLink.SetControlText(BrandContactNumber);
    ApplyBrandContactLink();
    ApplyBrandHomepage();
    newsButton.SetControlVisible(false);
    newsLink.SetControlVisible(false);
    // With the news column hidden, the left limit moves to 3 scaled pixels past the homepage
    // button.
    slideLeftMarker.SetControlLeft(homepageButton.GetControlLeft() + homepageButton.GetControlWidth() + ScaleByDpi(3));
    if (!BrandLogo.empty()) {
        logoButton.SetButtonImageData(BrandLogo);
        logoButton.pictures[kButtonHover] = WeiTuDuiXiangLei::FromBytes(BrandLogoHover);
        logoButton.RedrawButton();
    } else {
        // Without a brand logo the logo button is hidden rather than left showing the maker's.
        logoButton.SetControlVisible(false);
    }
    // Rewrites the shared global text in place; every later explanation box shows the rewritten
    // one.
    AppHelpText = RewriteHelpTextForBrand(AppHelpText);
}

void ChengFengPinPaiHengFuLei1::ApplyBrandContactLink()
{
    // A brand with its own number gets the messenger's contact page for that number; otherwise the
    // maker's redirect page stays.
    if (BrandContactNumber != kMakerContactNumber)
        contactLink.SetLinkAddress(u"http://" + CWString(kMessengerContactHost) + u"/msgrd?v=3&uin=" + BrandContactNumber
                                   + u"&site=qq&menu=yes");
    else
        contactLink.SetLinkAddress(MakerContactPage());
}

void ChengFengPinPaiHengFuLei1::ApplyBrandHomepage() { homepageLink.SetLinkAddress(BrandWebAddress); }

// ---- Sliding logo

void ChengFengPinPaiHengFuLei1::SlideLogo()
{
    // The window is created before it is first shown, and the timer starts with it.
    if (!IsBannerSeen()) {
        // An unseen banner stops the timer instead of stepping.
        RestLogo();
        return;
    }
    const int left = logoButton.GetControlLeft();
    if (logoMovingLeft) {
        logoButton.SetControlLeft(left - 1);
        // With the marker at 413, the logo steps to 413 and goes on; at 412 it is left of the
        // marker and turns, so it ends one pixel past the limit.
        if (left - 1 < slideLeftMarker.GetControlLeft())
            logoMovingLeft = false;
    } else {
        logoButton.SetControlLeft(left + 1);
        // Turns once the logo's right edge passes the bound.
        if (left + 1 + logoButton.GetControlWidth() > GetSlideRightBound())
            logoMovingLeft = true;
    }
}

void ChengFengPinPaiHengFuLei1::RestLogo()
{
    // Interval 0 means stopped; logoResting keeps a rest apart from a user stop.
    if (logoTimer.GetTimerInterval() == 0)
        return; // stopped by the user, or resting already
    logoTimer.SetTimerInterval(0);
    logoResting = true;
}

void ChengFengPinPaiHengFuLei1::WakeLogo()
{
    // A logo the user stopped is not woken, since only RestLogo sets logoResting.
    if (!logoResting)
        return;
    logoResting = false;
    logoTimer.SetTimerInterval(kLogoSlideInterval);
}

bool ChengFengPinPaiHengFuLei1::IsBannerSeen() const
{
    if (!HasWindow())
        return false;
    const WindowControl* control = this;
    // Every control up to the top window must be visible; the top window is checked after the
    // loop.
    while (control->GetParentControl() != nullptr) {
        if (!control->IsControlVisible())
            return false;
        control = control->GetParentControl();
    }
    const auto* form = dynamic_cast<const WindowForm*>(control);
    // A top control that is not a form counts as seen when visible.
    return control->IsControlVisible() && (form == nullptr || form->GetWindowShowState() != 2);
}

int ChengFengPinPaiHengFuLei1::GetSlideRightBound() const
{
    // The bound keeps 10 scaled pixels clear of the limit control, or of the banner's right edge
    // when none is set or it is gone.
    if (const WindowControl* limit = slideLimitControl.Get())
        return limit->GetControlLeft() - ScaleByDpi(10);
    return GetClientWidth() - ScaleByDpi(10);
}

// ---- Timers, clicks and presses

void ChengFengPinPaiHengFuLei1::OnBannerTimer(timer1& timer)
{
    if (&timer == &newsTimer) {
        // The fetch needs the window, which may be gone by the time the timer fires.
        if (HasWindow())
            FetchNewsIcon();
    } else if (&timer == &logoTimer) {
        SlideLogo();
    }
}

void ChengFengPinPaiHengFuLei1::OnBannerButtonClicked(ChengFengAnNiu1& button)
{
    // A button opens what its link holds, so button and link always go to the same place; the logo
    // opens the brand's homepage or the maker's.
    if (&button == &logoButton)
        OpenBannerAddress(IsBrandedBuild() ? BrandHomepage : MakerHomePage());
    else if (&button == &homepageButton)
        OpenBannerAddress(homepageLink.GetLinkAddress());
    else if (&button == &contactButton)
        OpenBannerAddress(contactLink.GetLinkAddress());
    else if (&button == &newsButton)
        OpenBannerAddress(newsLink.GetLinkAddress());
    else if (&button == &explanationButton)
        OnBannerLinkPressed(explanationLink);
}

int64_t ChengFengPinPaiHengFuLei1::OnBannerLinkPressed(ChaoJiLianJieKuang& link)
{
    if (&link == &explanationLink) {
        // A result of 0 means no handler took the request, so the default read-only box shows.
        if (ExplanationRequested.Raise(*this, link) == 0)
            ShowExplanationBox(*this);
        return 1;
    }
    // Opened here rather than by the link itself, so that only web addresses are ever opened.
    OpenBannerAddress(link.GetLinkAddress());
    return 1;
}

void ChengFengPinPaiHengFuLei1::OnBannerButtonReleased(ChengFengAnNiu1& button)
{
    if (&button == &logoButton) {
        // A release toggles the logo: running stops with interval 0, stopped restarts; clearing
        // logoResting keeps WakeLogo from restarting a logo the user stopped.
        logoResting = false;
        logoTimer.SetTimerInterval(logoTimer.GetTimerInterval() == 0 ? kLogoSlideInterval : 0);
    } else if (&button == &contactButton)
        BannerRightClicked.Raise(*this);
}

// The explicit instantiation that the header's extern template declaration refers to.
template class Object<ChengFengPinPaiHengFuLei1, ZuJianBuJuQi>;
