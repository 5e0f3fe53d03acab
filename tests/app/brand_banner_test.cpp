// The brand banner: its children at each scale step, the sliding logo and its limits, the right
// click on the logo, resizes, the homepage address, a branded build, the addresses it opens, its
// events, and screenshots of the banner unbranded, branded and mid-slide.
#include "banner_test_form.h"

#include "app/maker_hosts.h"
#include "dialogs/input_box.h"
#include "components/component_helpers.h"
#include "framework/ui/notice_window.h"
#include "framework/core/qt_text.h"
#include "framework/ui/resources.h"
#include "framework/ui/svg_render.h"
#include "tests/support/screenshots.h"

#include <QImage>
#include <QTimer>
#include <QTest>

namespace {
// The built-in tip that newsLink and newsButton carry before any news is fetched.
constexpr char16_t kNewsTip[] = u"最新推荐包括官方新出软件、升级记录等信息。";

// Clicks go to the button's display canvas, the widget that actually receives mouse events, not to
// the button object.
QWidget* FaceOf(ChengFengAnNiu1& button) { return button.displayCanvas.Widget(); }

// The left edge a design position lands on at the current scale.
int Px(int design) { return DesignToPixels(design); }

// PNG bytes of a picture filled with one colour, used below as the brand's hover picture.
ByteBuffer SolidPng(int width, int height, ColorRef colour) { return WeiTuDuiXiangLei::Filled(width, height, colour).ToPngBytes(); }

// A stand-in for a reseller's logo: its name on a green leaf.
ByteBuffer BrandLogoPng(int width, int height)
{
    // The SVG is rendered to PNG at the asked size on a white background, giving a real logo
    // picture for a branded build.
    const ByteBuffer svg(std::string(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"209\" height=\"70\" viewBox=\"0 0 209 70\">"
        "<ellipse cx=\"34\" cy=\"35\" rx=\"22\" ry=\"30\" fill=\"#2E9E4F\" transform=\"rotate(30 34 35)\"/>"
        "<text x=\"66\" y=\"45\" font-family=\"WenQuanYi Micro Hei\" font-size=\"30\" fill=\"#2E7D32\">青松软件</text></svg>"));
    return RenderSvgToImage(svg, width, height, 0xFFFFFF, kImageFormatPng);
}

// Sets the globals that make a build branded. BannerTest's SetUp and TearDown clear them again
// through ClearBrandValues. With withLogo true it also sets a 209 x 70 logo and an all-green hover
// picture.
void SetBrand(bool withLogo)
{
    BrandName = u"青松";
    BrandContactNumber = u"123456789";
    BrandHomepage = u"www.qingsong.example";
    BrandWebAddress = u"http://www.qingsong.example/box.html";
    BrandTutorialAddress = u"http://t.qingsong.example/help";
    if (withLogo) {
        BrandLogo = BrandLogoPng(209, 70);
        BrandLogoHover = SolidPng(209, 70, 0x00FF00);
    }
}

// Whether any pixel of the rectangle differs from white.
bool HasInk(const QImage& image, const QRect& area)
{
    // Both bounds are inclusive, as QRect's bottom() and right() are. valid() skips points outside
    // the image, and the mask ignores alpha, so only colour counts as ink.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                return true;
    return false;
}

QImage SaveShot(ChengFengPinPaiHengFuLei1& banner, const char* name)
{
    // grab() paints the banner widget into a pixmap, so the screenshot holds the banner alone and
    // not the form around it.
    const QImage shot = banner.Widget()->grab().toImage();
    EXPECT_TRUE(SaveScreenshot(shot, name)) << name;
    return shot;
}

// ---- Children, texts and places

TEST_F(BannerTest, ChildrenTextsLinksAndPlacesAtScaleOne)
{
    // At scale 1.0 design pixels equal device pixels, so the positions in the table below can be
    // compared directly.
    ScaleGuard scale(1.0);
    BannerHostForm form;
    ASSERT_TRUE(ShowBannerForm(form));
    ChengFengPinPaiHengFuLei1& b = form.banner;
    struct Child {
        const char* name;
        WindowControl* control;
        int id, left, top, width, height;
    } children[] = {
        {"homepageLink", &b.homepageLink, 101, 212, 66, 96, 22},  {"explanationLink", &b.explanationLink, 102, 9, 66, 96, 22},
        {"contactLink", &b.contactLink, 103, 112, 66, 96, 22},    {"logoTimer", &b.logoTimer, 104, -1, -1, -1, -1},
        {"slideLeftMarker", &b.slideLeftMarker, 105, 413, 0, 13, 96}, {"logoButton", &b.logoButton, 106, 467, 8, 210, 70},
        {"homepageButton", &b.homepageButton, 107, 212, 1, 96, 64}, {"contactButton", &b.contactButton, 108, 112, 1, 96, 64},
        {"explanationButton", &b.explanationButton, 109, 9, 1, 96, 64}, {"bottomLine", &b.bottomLine, 110, 0, 91, 1086, 2},
        {"newsLink", &b.newsLink, 111, 314, 66, 96, 22},           {"newsButton", &b.newsButton, 112, 314, 1, 96, 64},
        {"newsTimer", &b.newsTimer, 113, -1, -1, -1, -1},
    };
    // The two timers have no geometry; a left of -1 marks them, and for those only the id is
    // checked.
    for (const Child& c : children) {
        EXPECT_EQ(c.control->GetControlId(), c.id) << c.name;
        if (c.left < 0)
            continue;
        EXPECT_EQ(c.control->GetControlLeft(), c.left) << c.name;
        EXPECT_EQ(c.control->GetControlTop(), c.top) << c.name;
        EXPECT_EQ(c.control->GetControlWidth(), c.width) << c.name;
        EXPECT_EQ(c.control->GetControlHeight(), c.height) << c.name;
    }
    EXPECT_EQ(b.GetControlWidth(), 1086);
    // The banner's design height of 91 is scaled, then 2 is added for the bottom line at top 91.
    EXPECT_EQ(b.GetControlHeight(), 93) << "91 scaled, plus 2";
    // The [版本名称] placeholder in kHostTitle is replaced by the version during the showing.
    EXPECT_EQ(form.GetControlText(), u"澄枫·软件匣舟 v2.53.0.0");
    EXPECT_FALSE(b.slideLeftMarker.IsControlVisible());

    struct Link {
        ChaoJiLianJieKuang* link;
        CWString text, tip, address;
        ColorRef colour;
    } links[] = {
        {&b.homepageLink, u"软件主页", u"进入软件主页可以查看最新版本", u"", 0xFF8800},
        {&b.explanationLink, u"疑点说明", u"显示有关软件的使用说明", u"", 0x00A800},
        {&b.contactLink, kMakerContactNumber, u"使用QQ联系客服", u"http://www.chengfengsoft.example/go.html?qq", 0xFF8800},
        {&b.newsLink, u"最新推荐", kNewsTip, u"https://www.chengfengsoft.example/NewsInfo/", 0xFF8800},
    };
    for (const Link& l : links) {
        EXPECT_EQ(l.link->GetControlText(), l.text);
        EXPECT_EQ(l.link->GetControlTip(), l.tip);
        EXPECT_EQ(l.link->GetLinkAddress(), l.address);
        EXPECT_EQ(l.link->GetTextColour(), l.colour);
        EXPECT_EQ(l.link->GetControlFont(), u"微软雅黑, 12, 0, 0, 0, 0, 0");
        EXPECT_EQ(l.link->GetBackgroundColour(), 0xFFFFFFu);
    }
    struct Button {
        ChengFengAnNiu1* button;
        CWString tip;
    } buttons[] = {{&b.logoButton, u"点击进入官网首页"}, {&b.homepageButton, u"进入软件主页可以查看最新版本"},
                   {&b.contactButton, u"使用QQ联系客服"}, {&b.explanationButton, u"显示有关软件的使用说明"},
                   {&b.newsButton, kNewsTip}};
    for (const Button& button : buttons) {
        EXPECT_EQ(button.button->GetButtonToolTip(), button.tip);
        EXPECT_EQ(button.button->GetControlCursor(), kCursorHand);
        EXPECT_EQ(button.button->margin, 0);
        EXPECT_EQ(button.button->hoverBrightness, 30);
        // Three white states plus kSameAsNormalState for the fourth.
        EXPECT_EQ(button.button->backgroundColours, (std::vector<ColorRef>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, kSameAsNormalState}));
        EXPECT_TRUE(button.button->GetButtonTitle().empty());
        EXPECT_FALSE(button.button->pictures[kButtonNormal].IsEmpty()) << ToQString(button.tip).toStdString();
    }
    // The news picture is drawn at a fixed 55 pixels wide, unlike the other buttons, whose
    // pictures follow the scale step.
    EXPECT_EQ(b.newsButton.pictures[kButtonNormal].GetWidth(), 55) << "the news picture is drawn at 55 x 55";
    EXPECT_EQ(b.newsButton.svgSources[kButtonNormal], LoadResourceBytes(kNewsPictureResource));
    EXPECT_EQ(b.logoTimer.GetTimerInterval(), 20);
    EXPECT_TRUE(b.logoTimer.IsTimerRunning());
    // The news timer itself is read where it cannot have fired yet (its delay test): two seconds
    // after the showing, a slow machine may be past them here.
    EXPECT_EQ(b.newsDelaySeconds, 2);
}

TEST(BannerPictures, EachScaleStepTakesItsOwnPictures)
{
    // These cases pin the step boundaries: up to 1.0 is step 0, above it up to 1.25 is step 1, up
    // to 1.5 is step 2, up to 1.75 is step 3, and anything above is step 4. So 1.26 gives 2, 1.76
    // gives 4, and 3.0 is capped at 4.
    struct Case {
        double scale;
        int step;
    } cases[] = {{1.0, 0}, {1.1, 1}, {1.25, 1}, {1.26, 2}, {1.5, 2}, {1.75, 3}, {1.76, 4}, {2.0, 4}, {3.0, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(BannerPictureStep(c.scale), c.step) << c.scale;
        ScaleGuard scale(c.scale);
        // Drawn ahead on the renderer's thread from the construction on, the pictures are on
        // their buttons by the banner's first showing.
        BannerHostForm form;
        ASSERT_TRUE(ShowBannerForm(form)) << c.scale;
        ChengFengPinPaiHengFuLei1& banner = form.banner;
        // Each button has five consecutive resource ids, one per step, starting at the number
        // shown. At scale 1.5 (step 2) the explanation button uses 533 + 2 = 535.
        const std::pair<ChengFengAnNiu1*, int> groups[] = {
            {&banner.logoButton, 528}, {&banner.explanationButton, 533}, {&banner.homepageButton, 538}, {&banner.contactButton, 543}};
        for (const auto& [button, first] : groups) {
            const PictureSize expected = BannerPictureSize(first + c.step);
            ASSERT_GT(expected.width, 0);
            EXPECT_EQ(button->pictures[kButtonNormal].GetWidth(), expected.width) << c.scale << " " << first;
            EXPECT_EQ(button->pictures[kButtonNormal].GetHeight(), expected.height) << c.scale << " " << first;
            // The same resource is rendered here at the expected size and compared pixel for pixel
            // with the button's picture.
            const ByteBuffer drawnHere = RenderSvgToImage(LoadResourceBytes(first + c.step), expected.width, expected.height, 0xFFFFFF, kImageFormatBmp);
            EXPECT_TRUE(button->pictures[kButtonNormal] == WeiTuDuiXiangLei::FromBytes(drawnHere)) << c.scale << " " << first;
        }
    }
    EXPECT_EQ(BannerPictureSize(529).width, 262);
    EXPECT_EQ(BannerPictureSize(530).width, 318);
    EXPECT_EQ(BannerPictureSize(547).height, 112);
    // An id past the last picture resource has no size and gives width 0.
    EXPECT_EQ(BannerPictureSize(548).width, 0);
    // Every picture resource from the news picture up to 547 must exist and must render.
    for (int id = kNewsPictureResource; id <= 547; ++id) {
        const ByteBuffer svg = LoadResourceBytes(id);
        ASSERT_FALSE(svg.empty()) << id;
        EXPECT_FALSE(RenderSvgToImage(svg, 40, 40, 0, kImageFormatPng).empty()) << id;
    }
}

// ---- The sliding logo

TEST_F(BannerTest, TheLogoTurnsTenDesignPixelsBeforeTheSearchBoxOrTheBannersEdge)
{
    struct Case {
        double scale;
        bool searchBox;
    } cases[] = {{1.0, false}, {1.0, true}, {1.5, false}, {1.5, true}};
    for (const Case& c : cases) {
        ScaleGuard scale(c.scale);
        logoMovingLeft = false;
        BannerHostForm form;
        form.withSearchBox = c.searchBox;
        ASSERT_TRUE(ShowBannerForm(form));
        ChengFengPinPaiHengFuLei1& b = form.banner;
        // With the interval at 0 the timer cannot move the logo, so only the explicit SlideLogo
        // calls below do.
        b.logoTimer.SetTimerInterval(0);
        // The turn point is 10 design pixels, scaled, before the search box or the banner's design
        // width. With the search box at scale 1.0 it is 820 - 10 = 810; without it at scale 1.5 it
        // is Px(kBannerDesignWidth) - 15.
        const int limit = (c.searchBox ? Px(form.searchBoxLeft) : Px(kBannerDesignWidth)) - static_cast<int>(10 * c.scale);
        EXPECT_EQ(b.GetSlideRightBound(), limit);
        const int start = b.logoButton.GetControlLeft();
        b.SlideLogo();
        EXPECT_EQ(b.logoButton.GetControlLeft(), start + 1) << "one device pixel, whatever the scale";
        // 5000 steps bound the loop, so a logo that never turns fails the test instead of hanging
        // it.
        for (int i = 0; i < 5000 && !logoMovingLeft; ++i)
            b.SlideLogo();
        ASSERT_TRUE(logoMovingLeft);
        // The direction flips on the step where the right edge first passes the limit, which
        // leaves the edge exactly one pixel beyond it.
        EXPECT_EQ(b.logoButton.GetControlLeft() + b.logoButton.GetControlWidth(), limit + 1) << c.scale << c.searchBox;
        for (int i = 0; i < 5000 && logoMovingLeft; ++i)
            b.SlideLogo();
        ASSERT_FALSE(logoMovingLeft);
        // At the left end the logo turns one pixel left of the hidden slide marker. The marker at
        // Px(413) is the left bound.
        EXPECT_EQ(b.logoButton.GetControlLeft(), b.slideLeftMarker.GetControlLeft() - 1) << c.scale << c.searchBox;
        EXPECT_EQ(b.slideLeftMarker.GetControlLeft(), Px(413));
    }
}

TEST_F(BannerTest, TheLogoSlidesOnPastBothEndsOfItsTrip)
{
    logoMovingLeft = false;
    BannerHostForm form;
    ASSERT_TRUE(ShowBannerForm(form));
    ChengFengPinPaiHengFuLei1& b = form.banner;
    ASSERT_TRUE(b.logoTimer.IsTimerRunning()) << "the slide starts with the banner";
    for (const bool towardsTheLeft : {true, false}) {
        SCOPED_TRACE(towardsTheLeft ? "turned at the right end" : "turned at the left end");
        // Steps by hand until the direction flips. logoMovingLeft is a global, which is why SetUp
        // and this test reset it.
        for (int i = 0; i < 5000 && logoMovingLeft != towardsTheLeft; ++i)
            b.SlideLogo();
        ASSERT_EQ(logoMovingLeft, towardsTheLeft);
        EXPECT_EQ(b.logoTimer.GetTimerInterval(), kLogoSlideInterval);
        // Turning does not stop the timer, and its interval stays kLogoSlideInterval at either
        // end.
        EXPECT_TRUE(b.logoTimer.IsTimerRunning()) << "the logo stops at the end of its trip";
        const int turnedAt = b.logoButton.GetControlLeft();
        // The running timer, not SlideLogo, must now carry the logo back past the point where it
        // turned.
        ASSERT_TRUE(WaitUntil([&] {
            const int left = b.logoButton.GetControlLeft();
            return towardsTheLeft ? left < turnedAt : left > turnedAt;
        })) << "the logo is not on its way back";
    }
}

// Nobody sees the banner while its window is hidden (to the tray) or minimised: the logo rests
// there, its timer stopped, and goes on from where it was once the window shows again. A logo the
// user stopped stays stopped.
TEST_F(BannerTest, TheLogoRestsWhileTheWindowIsHiddenOrMinimisedAndGoesOnWhenShownAgain)
{
    using Change = void (*)(BannerHostForm&);
    const struct Case {
        const char* name;
        Change hide;
        Change show;
    } cases[] = {
        {"hidden", [](BannerHostForm& form) { form.SetControlVisible(false); },
         [](BannerHostForm& form) { form.SetControlVisible(true); }},
        {"minimised", [](BannerHostForm& form) { form.MinimizeForm(); }, [](BannerHostForm& form) { form.ShowFormNormal(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BannerHostForm form;
        ASSERT_TRUE(ShowBannerForm(form));
        ChengFengPinPaiHengFuLei1& b = form.banner;
        ASSERT_TRUE(b.logoTimer.IsTimerRunning());
        c.hide(form);
        // Hiding or minimising the window stops the timer at once.
        EXPECT_FALSE(b.logoTimer.IsTimerRunning()) << "the logo slides where nobody sees it";
        const int restingAt = b.logoButton.GetControlLeft();
        // Settle runs the pending events; the logo must not have moved during them.
        Settle();
        EXPECT_EQ(b.logoButton.GetControlLeft(), restingAt);
        c.show(form);
        EXPECT_TRUE(b.logoTimer.IsTimerRunning());
        ASSERT_TRUE(WaitUntil([&] { return b.logoButton.GetControlLeft() != restingAt; })) << "the logo did not go on";

        // A right click stops the slide by the user. The hide and show that follow must not
        // restart it; only a second right click does.
        QTest::mouseClick(FaceOf(b.logoButton), Qt::RightButton, Qt::NoModifier, QPoint(30, 30));
        ASSERT_FALSE(b.logoTimer.IsTimerRunning());
        c.hide(form);
        c.show(form);
        Settle();
        EXPECT_FALSE(b.logoTimer.IsTimerRunning()) << "showing the window again undid the user's stop";
        QTest::mouseClick(FaceOf(b.logoButton), Qt::RightButton, Qt::NoModifier, QPoint(30, 30));
        EXPECT_TRUE(b.logoTimer.IsTimerRunning());
    }
}

// The timer starts with the banner's window, before the window is first shown: the logo rests
// until then.
TEST_F(BannerTest, TheLogoWaitsForTheWindowsFirstShowing)
{
    BannerHostForm form;
    // The form is created hidden. The timer may start with the window, but it must stop by itself
    // because the window is not shown.
    form.SetControlVisible(false);
    ASSERT_TRUE(form.CreateFormWindow());
    ChengFengPinPaiHengFuLei1& b = form.banner;
    ASSERT_TRUE(WaitUntil([&] { return !b.logoTimer.IsTimerRunning(); })) << "the logo slides in a window never shown";
    const int restingAt = b.logoButton.GetControlLeft();
    form.SetControlVisible(true);
    ASSERT_TRUE(WaitUntil([&] { return b.logoButton.GetControlLeft() != restingAt; })) << "the logo did not start";
}

TEST_F(BannerTest, ASlideStepDispatchesNoMessages)
{
    BannerHostForm form;
    ASSERT_TRUE(ShowBannerForm(form));
    form.banner.logoTimer.SetTimerInterval(0);
    bool ran = false;
    // The posted call can only run once the event loop gets control back. Finding it not yet run
    // after SlideLogo proves the step processed no events.
    PostToMainThread([&] { ran = true; });
    form.banner.SlideLogo();
    EXPECT_FALSE(ran) << "a posted call ran inside the step";
    EXPECT_TRUE(WaitUntil([&] { return ran; }));
}

TEST_F(BannerTest, ARightClickOnTheLogoStopsTheSlideAndASecondResumesItInTheSameDirection)
{
    BannerHostForm form;
    ASSERT_TRUE(ShowBannerForm(form));
    ChengFengPinPaiHengFuLei1& b = form.banner;
    const int start = b.logoButton.GetControlLeft();
    ASSERT_TRUE(WaitUntil([&] { return b.logoButton.GetControlLeft() > start + 2; })) << "the logo slides by itself";
    // Direction is set by hand before the stop, to check that resuming keeps it rather than
    // resetting it.
    logoMovingLeft = true;
    QTest::mouseClick(FaceOf(b.logoButton), Qt::RightButton, Qt::NoModifier, QPoint(30, 30));
    // Stopping sets the interval to 0 as well as stopping the timer.
    EXPECT_EQ(b.logoTimer.GetTimerInterval(), 0);
    EXPECT_FALSE(b.logoTimer.IsTimerRunning());
    const int stoppedAt = b.logoButton.GetControlLeft();
    Settle();
    EXPECT_EQ(b.logoButton.GetControlLeft(), stoppedAt);
    EXPECT_TRUE(logoMovingLeft);

    QTest::mouseClick(FaceOf(b.logoButton), Qt::RightButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_EQ(b.logoTimer.GetTimerInterval(), 20);
    ASSERT_TRUE(WaitUntil([&] { return b.logoButton.GetControlLeft() != stoppedAt; }));
    // One step of one pixel to the left confirms the direction was kept.
    EXPECT_EQ(b.logoButton.GetControlLeft(), stoppedAt - 1) << "resumed leftwards";
    EXPECT_TRUE(opened.empty()) << "a right click opens nothing";
}

// ---- Size and homepage

TEST_F(BannerTest, TheBannerKeepsItsHeightAndStretchesItsBottomLine)
{
    BannerHostForm form;
    ASSERT_TRUE(ShowBannerForm(form));
    ChengFengPinPaiHengFuLei1& b = form.banner;
    std::vector<std::pair<int, int>> sizes;
    // Records every ContainerResized the banner raises.
    BindHandler(b.ContainerResized, [&](ZuJianBuJuQi&, int width, int height) { sizes.emplace_back(width, height); });
    b.MoveControl(kKeepPosition, kKeepPosition, 900, 93);
    // A move to the banner's own height raises a single resize; the height is not applied a second
    // time.
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{900, 93}})) << "the right height is not set again";
    EXPECT_EQ(b.bottomLine.GetControlWidth(), 900);
    EXPECT_EQ(b.bottomLine.GetControlHeight(), 2);
    sizes.clear();
    // A height of 40 is refused. The banner ends at 93, and two resizes are raised.
    b.MoveControl(kKeepPosition, kKeepPosition, 1200, 40);
    EXPECT_EQ(b.GetControlHeight(), 93);
    EXPECT_EQ(b.GetControlWidth(), 1200);
    EXPECT_EQ(sizes.size(), 2u);
    EXPECT_EQ(b.bottomLine.GetControlWidth(), 1200);
}

TEST_F(BannerTest, TheHomepageAddressShowsOrHidesTheHomepagePictureAndMovesTheSlideLimit)
{
    BannerHostForm form;
    // "-1" means no homepage. It is set before the children exist, so they are created hidden.
    form.banner.SetHomepageAddress(u"-1");
    ASSERT_TRUE(ShowBannerForm(form));
    ChengFengPinPaiHengFuLei1& b = form.banner;
    EXPECT_FALSE(b.homepageLink.IsControlVisible()) << "created hidden";
    EXPECT_FALSE(b.homepageButton.IsControlVisible());
    EXPECT_EQ(b.slideLeftMarker.GetControlLeft(), 413) << "nothing moves before the children exist";

    b.SetHomepageAddress(u"http://www.chengfengsoft.example/box.html");
    EXPECT_TRUE(b.homepageLink.IsControlVisible());
    EXPECT_TRUE(b.homepageButton.IsControlVisible());
    EXPECT_EQ(b.homepageLink.GetLinkAddress(), u"http://www.chengfengsoft.example/box.html");
    EXPECT_EQ(b.homepageAddress, u"http://www.chengfengsoft.example/box.html");
    // With the homepage shown, the marker sits 20 pixels right of the homepage picture: 212 + 96 +
    // 20 = 328.
    EXPECT_EQ(b.slideLeftMarker.GetControlLeft(), 212 + 96 + 20);

    b.SetHomepageAddress(u"-1");
    EXPECT_FALSE(b.homepageButton.IsControlVisible());
    // Without the homepage, the contact picture is the rightmost: 112 + 96 + 20 = 228.
    EXPECT_EQ(b.slideLeftMarker.GetControlLeft(), 112 + 96 + 20);

    SetBrand(false);
    b.SetHomepageAddress(u"http://elsewhere.example/");
    // Once brand values are set, SetHomepageAddress stores "-1" whatever address it is given.
    EXPECT_EQ(b.homepageAddress, u"-1") << "a branded build keeps the brand's homepage";
}

// ---- Branded build

TEST(BannerHelpText, TheBrandReplacesTheMakersNamesAndTheTutorialAddressGoesInLiterally)
{
    ClearBrandValues();
    SetBrand(false);
    struct Case {
        CWString tutorial;
    } cases[] = {{u"http://t.qingsong.example/help"}, {u"http://t.example/a$&b$1$$\\1\\\\"}, {u"$`$'"}};
    for (const Case& c : cases) {
        BrandTutorialAddress = c.tutorial;
        const CWString text = RewriteHelpTextForBrand(
            u"澄枫软件(www.chengfengsoft.example)出品\r\nQQ: 285310794\r\n教程 http://www.chengfengsoft.example/SoftHelp.htm 在此\r\n"
            u"邮箱 service@chengfengsoft.example\r\n网站 chengfengsoft.example");
        // Expected rewrite: the maker's name becomes the brand's, the maker's host becomes the
        // brand homepage, and the QQ number becomes the brand number. The tutorial line becomes
        // "使用教程 " plus the address and a blank line, dropping the maker's address and the text
        // after it. The email becomes the number at qq.com, and the bare domain becomes the brand
        // homepage.
        EXPECT_EQ(text, u"青松软件(www.qingsong.example)出品\r\nQQ: 123456789\r\n使用教程 " + c.tutorial
                            + u"\r\n\r\n邮箱 123456789@qq.com\r\n网站 www.qingsong.example");
    }
    ClearBrandValues();
}

TEST_F(BannerTest, ABrandedBuildShowsTheBrandInTitleLinksLogoAndHelpTextAndNoNews)
{
    SetBrand(true);
    AppHelpText = u"澄枫软件(www.chengfengsoft.example) QQ 285310794";
    BannerHostForm form;
    ASSERT_TRUE(ShowBannerForm(form));
    ChengFengPinPaiHengFuLei1& b = form.banner;
    EXPECT_EQ(form.GetControlText(), u"青松·软件匣舟 v2.53.0.0");
    EXPECT_EQ(b.contactLink.GetControlText(), u"123456789");
    // A brand number that differs from the maker's turns the contact link into a QQ chat address
    // carrying that number as uin.
    EXPECT_EQ(b.contactLink.GetLinkAddress(), u"http://wpa.qq.com/msgrd?v=3&uin=123456789&site=qq&menu=yes");
    EXPECT_EQ(b.homepageLink.GetLinkAddress(), u"http://www.qingsong.example/box.html");
    EXPECT_FALSE(b.newsButton.IsControlVisible());
    EXPECT_FALSE(b.newsLink.IsControlVisible());
    // In a branded build the marker is 3 pixels, not 20, right of the homepage picture: 212 + 96 +
    // 3 = 311.
    EXPECT_EQ(b.slideLeftMarker.GetControlLeft(), 212 + 96 + 3) << "the logo slides from 3 pixels right of the homepage picture";
    EXPECT_TRUE(b.logoButton.IsControlVisible());
    EXPECT_EQ(b.logoButton.pictures[kButtonNormal].GetWidth(), 209);
    EXPECT_TRUE(b.logoButton.pictures[kButtonNormal] == WeiTuDuiXiangLei::FromBytes(BrandLogo))
        << "the brand's logo, not the maker's drawn for the scale step";
    // The hover picture comes from SolidPng's green, not from brightening the normal picture.
    EXPECT_EQ(b.logoButton.pictures[kButtonHover].GetPixelArgb(5, 5), 0xFF00FF00u) << "the brand's hover picture";
    EXPECT_EQ(AppHelpText, u"青松软件(www.qingsong.example) QQ 123456789");

    b.logoTimer.SetTimerInterval(0);
    logoMovingLeft = true;
    for (int i = 0; i < 5000 && logoMovingLeft; ++i)
        b.SlideLogo();
    // Sliding left until the turn leaves the logo one pixel left of the marker: 311 - 1 = 310.
    EXPECT_EQ(b.logoButton.GetControlLeft(), 212 + 96 + 3 - 1);
}

TEST_F(BannerTest, ABrandWithTheMakersNumberOrWithoutLogo)
{
    SetBrand(false);
    BrandContactNumber = kMakerContactNumber;
    BannerHostForm form;
    ASSERT_TRUE(ShowBannerForm(form));
    // A brand that uses the maker's own number keeps the maker's contact address instead of a QQ
    // chat address.
    EXPECT_EQ(form.banner.contactLink.GetLinkAddress(), u"http://www.chengfengsoft.example/go.html?qq");
    EXPECT_FALSE(form.banner.logoButton.IsControlVisible()) << "a brand without logo shows none";
}

TEST_F(BannerTest, AnUnbrandedBuildLeavesHelpTextAndTitleWithoutPlaceholderAlone)
{
    const CWString help = AppHelpText;
    BannerHostForm form;
    // A title without the version placeholder is left unchanged by the showing.
    form.SetControlText(u"澄枫 without version");
    ASSERT_TRUE(ShowBannerForm(form));
    EXPECT_EQ(form.GetControlText(), u"澄枫 without version");
    EXPECT_EQ(AppHelpText, help);
    EXPECT_TRUE(form.banner.newsButton.IsControlVisible());
    EXPECT_EQ(form.banner.contactLink.GetControlText(), kMakerContactNumber);
}

// ---- Addresses opened

TEST(BannerAddresses, OnlyWebAddressesAreOpenedAndASchemeIsAddedWhereNoneIsGiven)
{
    const std::pair<CWString, CWString> cases[] = {
        {u"www.qingsong.example", u"http://www.qingsong.example"},
        {u"qingsong.example/path?a=1", u"http://qingsong.example/path?a=1"},
        {u"https://www.qingsong.example/", u"https://www.qingsong.example/"},
        {u"HTTP://Upper.example", u"HTTP://Upper.example"},
        {u"www.qingsong.example/go?to=https://x.example", u"http://www.qingsong.example/go?to=https://x.example"},
        {u"file:///etc/passwd", u""},
        {u"ftp://files.example/a", u""},
        {u"javascript://x%0Aalert(1)", u""},
        {u"svn+ssh://host/repo", u""},
        {u"", u""},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(WebAddressToOpen(address), expected) << ToQString(address).toStdString();
}

TEST_F(BannerTest, TheLogoOpensTheHomePageOfTheMakerOrOfTheBrand)
{
    {
        BannerHostForm form;
        ASSERT_TRUE(ShowBannerForm(form));
        form.banner.logoTimer.SetTimerInterval(0);
        // With the timer stopped, the logo stays under the click point; a left click opens the
        // maker's home page.
        QTest::mouseClick(FaceOf(form.banner.logoButton), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
        EXPECT_EQ(opened, (std::vector<CWString>{u"http://www.chengfengsoft.example/"}));
    }
    const std::pair<CWString, std::vector<CWString>> homepages[] = {
        {u"www.qingsong.example", {u"http://www.qingsong.example"}},
        {u"https://www.qingsong.example/", {u"https://www.qingsong.example/"}},
        {u"file:///usr/bin/xterm", {}},
    };
    SetBrand(true);
    for (const auto& [homepage, expected] : homepages) {
        BrandHomepage = homepage;
        opened.clear();
        BannerHostForm form;
        ASSERT_TRUE(ShowBannerForm(form));
        // Calls the click handler directly rather than simulating the mouse.
        form.banner.OnBannerButtonClicked(form.banner.logoButton);
        EXPECT_EQ(opened, expected) << ToQString(homepage).toStdString();
    }
}

TEST_F(BannerTest, LinksAndPicturesOpenTheirAddressesAsWebAddressesOnly)
{
    BannerHostForm form;
    form.banner.SetHomepageAddress(u"www.chengfengsoft.example/box.html");
    ASSERT_TRUE(ShowBannerForm(form));
    ChengFengPinPaiHengFuLei1& b = form.banner;
    // Links react to a press, while picture buttons need a full click, hence mousePress here and
    // mouseClick below.
    QTest::mousePress(b.homepageLink.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseClick(FaceOf(b.contactButton), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mousePress(b.newsLink.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(opened, (std::vector<CWString>{u"http://www.chengfengsoft.example/box.html",
                                             u"http://www.chengfengsoft.example/go.html?qq",
                                             u"https://www.chengfengsoft.example/NewsInfo/"}));
    opened.clear();
    // A file address given to SetHomepageAddress is shown, but neither the link nor its picture
    // opens it.
    b.SetHomepageAddress(u"file:///bin/sh");
    QTest::mousePress(b.homepageLink.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseClick(FaceOf(b.homepageButton), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(opened.empty()) << "neither the link nor its picture opens a file address";
}

// ---- Events and the explanation

TEST_F(BannerTest, TheExplanationShowsTheHelpTextUnlessItsEventHandlesIt)
{
    BannerHostForm form;
    ASSERT_TRUE(ShowBannerForm(form));
    ChengFengPinPaiHengFuLei1& b = form.banner;
    // Each time the input box is open: what it shows, then it is closed.
    struct Shown {
        CWString title, text;
        bool readOnly;
    };
    std::vector<Shown> shown;
    // Schedules a zero-delay timer. It fires inside the input box's own wait, records what the box
    // shows and closes it, which lets the press or click below return. If no box is open, nothing
    // is recorded.
    auto closeWhenOpen = [&] {
        QTimer::singleShot(0, [&] {
            if (!AppInputBox.HasWindow())
                return;
            shown.push_back({AppInputBox.GetControlText(), AppInputBox.editor.GetRichEditText(),
                             AppInputBox.editor.IsReadOnly()});
            AppInputBox.DestroyInputBoxWindow();
        });
    };
    closeWhenOpen();
    QTest::mousePress(b.explanationLink.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    closeWhenOpen();
    QTest::mouseClick(FaceOf(b.explanationButton), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_EQ(shown.size(), 2u);
    for (const Shown& box : shown) {
        EXPECT_EQ(box.title, u"疑点说明");
        EXPECT_EQ(box.text, AppHelpText);
        EXPECT_TRUE(box.readOnly);
    }
    EXPECT_TRUE(boxes.empty());
    std::vector<ChaoJiLianJieKuang*> asked;
    // A handler that returns 1 takes over the explanation: no box opens. Both the link and the
    // picture pass explanationLink as the link.
    BindHandler(b.ExplanationRequested, [&](ChengFengPinPaiHengFuLei1&, ChaoJiLianJieKuang& link) {
        asked.push_back(&link);
        return 1;
    });
    closeWhenOpen();
    QTest::mousePress(b.explanationLink.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseClick(FaceOf(b.explanationButton), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    Settle();
    // The count is still 2, so neither press nor click opened a box once the handler was bound.
    EXPECT_EQ(shown.size(), 2u) << "handled by the event";
    EXPECT_EQ(asked, (std::vector<ChaoJiLianJieKuang*>{&b.explanationLink, &b.explanationLink}));
    EXPECT_TRUE(opened.empty());
}

TEST_F(BannerTest, RightClicksOnLinksAndContactPictureAndLeftPressesOnTheSurfaceRaiseTheirEvents)
{
    BannerHostForm form;
    ASSERT_TRUE(ShowBannerForm(form));
    ChengFengPinPaiHengFuLei1& b = form.banner;
    b.logoTimer.SetTimerInterval(0);
    int rightClicks = 0, surfaceClicks = 0;
    BindHandler(b.BannerRightClicked, [&](ChengFengPinPaiHengFuLei1&) { ++rightClicks; });
    BindHandler(b.BannerClicked, [&](ChengFengPinPaiHengFuLei1&) { ++surfaceClicks; });
    // A right press on each of the four links raises BannerRightClicked.
    for (ChaoJiLianJieKuang* link : {&b.homepageLink, &b.explanationLink, &b.contactLink, &b.newsLink})
        QTest::mousePress(link->Widget(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(rightClicks, 4);
    // Among the pictures, only the contact picture raises the right-click event.
    QTest::mouseClick(FaceOf(b.contactButton), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(rightClicks, 5);
    QTest::mouseClick(FaceOf(b.homepageButton), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseClick(FaceOf(b.newsButton), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(rightClicks, 5) << "other pictures raise nothing";

    // A press on the banner's own surface, away from its children, raises BannerClicked.
    QTest::mousePress(b.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(440, 40));
    EXPECT_EQ(surfaceClicks, 1);
    QTest::mouseClick(FaceOf(b.newsButton), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(surfaceClicks, 1) << "a press on a child is not on the banner";
    EXPECT_EQ(boxes.size(), 0u);
}

// The delays are long enough for the timer to be still running when it is read after the showing,
// however slow the machine (its firing: BannerNewsTest.TheTimerFetchesOnceAfterTheDelay).
TEST_F(BannerTest, TheNewsTimerWaitsTheDelayInSecondsAndNeverRunsForZeroOrLess)
{
    // The delay is turned into milliseconds: 600 seconds gives 600000. Zero or a negative delay
    // gives interval 0 with the timer stopped.
    const std::pair<int, int> cases[] = {{600, 600000}, {3600, 3600000}, {0, 0}, {-3, 0}};
    for (const auto& [seconds, interval] : cases) {
        BannerHostForm form;
        form.banner.newsDelaySeconds = seconds;
        ASSERT_TRUE(ShowBannerForm(form));
        EXPECT_EQ(form.banner.newsTimer.GetTimerInterval(), interval) << seconds;
        EXPECT_EQ(form.banner.newsTimer.IsTimerRunning(), interval > 0) << seconds;
    }
}

TEST_F(BannerTest, ACopyCarriesEveryValue)
{
    ChengFengPinPaiHengFuLei1 source;
    source.SetHomepageAddress(u"http://www.chengfengsoft.example/box.html");
    source.newsDelaySeconds = 7;
    ChengFengPinPaiHengFuLei1 copy;
    // Copy assignment must carry the homepage address into the copy's link and carry the news
    // delay too.
    copy = source;
    EXPECT_TRUE(copy.EqualsObject(source));
    EXPECT_EQ(copy.homepageAddress, source.homepageAddress);
    EXPECT_EQ(copy.newsDelaySeconds, 7);
    EXPECT_EQ(copy.homepageLink.GetLinkAddress(), u"http://www.chengfengsoft.example/box.html");
    // The copy holds all 20 picture ids.
    EXPECT_EQ(copy.pictureIds.size(), 20u);
    // CloneObject must produce an object equal to the source as well.
    const std::unique_ptr<ObjectBase> clone = source.CloneObject();
    EXPECT_TRUE(clone->EqualsObject(source));
}

// ---- Screenshots

TEST_F(BannerTest, ScreenshotsUnbrandedBrandedAndMidSlide)
{
    struct Case {
        bool branded;
        double scale;
        const char* file;
    } cases[] = {{false, 1.0, "banner_unbranded_1.0.png"},
                 {false, 2.0, "banner_unbranded_2.0.png"},
                 {true, 1.0, "banner_branded_1.0.png"},
                 {true, 2.0, "banner_branded_2.0.png"}};
    for (const Case& c : cases) {
        ScaleGuard scale(c.scale);
        ClearBrandValues();
        if (c.branded)
            SetBrand(true);
        BannerHostForm form;
        form.withSearchBox = true;
        form.banner.SetHomepageAddress(u"http://www.chengfengsoft.example/box.html");
        ASSERT_TRUE(ShowBannerForm(form));
        ChengFengPinPaiHengFuLei1& b = form.banner;
        b.logoTimer.SetTimerInterval(0);
        Settle();
        const QImage shot = SaveShot(b, c.file);
        ASSERT_EQ(shot.width(), b.GetClientWidth());
        // The shot's height is the scaled 91 plus the 2 unscaled pixels of the bottom line,
        // matching the banner's own height.
        ASSERT_EQ(shot.height(), ScaleByDpi(91) + 2);
        // A control's rectangle in the banner's coordinates, which are the screenshot's
        // coordinates.
        const auto inside = [&](const WindowControl& control) {
            return QRect(control.GetControlLeft(), control.GetControlTop(), control.GetControlWidth(), control.GetControlHeight());
        };
        EXPECT_TRUE(HasInk(shot, inside(b.logoButton))) << c.file;
        EXPECT_TRUE(HasInk(shot, inside(b.explanationButton))) << c.file;
        EXPECT_TRUE(HasInk(shot, inside(b.contactLink))) << c.file;
        // Only an unbranded build shows the news picture, so only then does its rectangle hold
        // ink.
        EXPECT_EQ(HasInk(shot, inside(b.newsButton)), !c.branded) << c.file;
        EXPECT_TRUE(HasInk(shot, QRect(0, ScaleByDpi(91), shot.width(), 2))) << "the bottom line " << c.file;
        // The top pixel row must be all white: the banner's background.
        EXPECT_FALSE(HasInk(shot, QRect(0, 0, shot.width(), 1))) << "a white banner " << c.file;
    }

    ClearBrandValues();
    BannerHostForm form;
    form.withSearchBox = true;
    ASSERT_TRUE(ShowBannerForm(form));
    ChengFengPinPaiHengFuLei1& b = form.banner;
    b.logoTimer.SetTimerInterval(0);
    // 80 manual steps of one pixel each move the logo from its starting left of 467 to 547.
    for (int i = 0; i < 80; ++i)
        b.SlideLogo();
    Settle();
    const QImage shot = SaveShot(b, "banner_mid_slide.png");
    EXPECT_EQ(b.logoButton.GetControlLeft(), 467 + 80);
    // The logo's starting rectangle must now be white, and the rectangle it moved to must hold
    // ink.
    EXPECT_FALSE(HasInk(shot, QRect(467, 10, 60, 60))) << "the logo left its place";
    EXPECT_TRUE(HasInk(shot, QRect(547, 8, 210, 70)));
}

} // namespace
