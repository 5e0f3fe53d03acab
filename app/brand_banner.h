#pragma once
// ChengFengPinPaiHengFuLei1: the brand banner, the white strip along the top of the main window.
// From left to right: four picture buttons with a link under each (usage notes, messenger
// contact, homepage, latest news), the maker's logo sliding to and fro between the link group
// and the control handed over as slideLimitControl (the main window's search box), and a thin
// line along the bottom edge.
//
// When its window has been created it raises BannerCreated, writes the launcher's version into
// the parent window's title, applies the brand of a branded build and starts the one-shot news
// fetch (banner_news.cpp). The banner is 1086 x 91 design pixels; it keeps its own height at
// 91 scaled + 2 whatever its owner makes it.
//
// Main thread only. Every handler may be re-entered while a news request dispatches messages.
// The banner holds its handlers through one event receiver that is detached first thing on
// destruction, and the news fetch tests the banner's life after each request, so a request that
// ends after the banner went away touches nothing. A banner with a window lives in stable
// storage (its handlers hold `this`).

#include "components/drawn_button.h"
#include "framework/ui/container.h"
#include "framework/core/event_receiver.h"
#include "framework/ui/hyperlink.h"
#include "framework/ui/label.h"
#include "framework/ui/window_timer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class WindowForm;

// A reference to another control has no stream form: copies refer to the same control.
template <>
struct CustomFieldTraits<WeakControlRef> {
    static constexpr bool enabled = true;
    static void Write(ByteStreamWriter&, const WeakControlRef&) {}
    static bool Read(ByteStreamReader&, WeakControlRef&) { return true; }
    static bool Equal(const WeakControlRef& a, const WeakControlRef& b) { return a == b; }
    static CWString Dump(const WeakControlRef& control) { return control.IsSet() ? u"(control)" : u"(none)"; }
};

inline constexpr int kBannerDesignWidth = 1086;
inline constexpr int kBannerDesignHeight = 91;
inline constexpr int kLogoSlideInterval = 20;    // milliseconds between two steps of the logo
inline constexpr int kDefaultNewsDelaySeconds = 2;
inline constexpr int kBannerPictureSteps = 5;
inline constexpr int32_t kNewsPictureResource = 527;
inline constexpr int32_t kFirstBannerPictureResource = 528;

// The slide direction of the logo: one flag for the whole process, false at start.
extern bool logoMovingLeft;

class ChengFengPinPaiHengFuLei1 : public Object<ChengFengPinPaiHengFuLei1, ZuJianBuJuQi> {
public:
    static constexpr char kClassName[] = "ChengFengPinPaiHengFuLei1";

    // ---- Construction: ConstructBanner; no window yet.
    ChengFengPinPaiHengFuLei1();
    ChengFengPinPaiHengFuLei1(const ChengFengPinPaiHengFuLei1&) = default;
    ChengFengPinPaiHengFuLei1& operator=(const ChengFengPinPaiHengFuLei1& other);
    ~ChengFengPinPaiHengFuLei1() override;

    // The children's settings and the values as below. The pictures of the scale step that
    // DpiScale asks for, and the news picture, start rendering on the SVG renderer's thread; the
    // step's pictures go on their buttons when the banner is first shown (PickBannerPictures).
    void ConstructBanner();
    // Cuts the banner off from its events (a handler running now finishes first, later ones are
    // dropped), then destroys the children's windows in reverse order of construction. The
    // banner receives no event afterwards; the destructor runs it.
    void DestroyBanner();
    // Every child (drawn buttons through CopyButtonProperties) and every value of source.
    void CopyBanner(const ChengFengPinPaiHengFuLei1& source);

    int DefaultWidth() const override;
    int DefaultHeight() const override;

    // ---- Children and values, in declaration order
    ChaoJiLianJieKuang homepageLink;
    ChaoJiLianJieKuang explanationLink;
    ChaoJiLianJieKuang contactLink;
    timer1 logoTimer;
    label1 slideLeftMarker; // hidden; its left edge is the left limit of the slide
    ChengFengAnNiu1 logoButton;
    ChengFengAnNiu1 homepageButton;
    ChengFengAnNiu1 contactButton;
    ChengFengAnNiu1 explanationButton;
    label1 bottomLine;
    ChaoJiLianJieKuang newsLink;
    ChengFengAnNiu1 newsButton;
    timer1 newsTimer;
    int32_t newsDelaySeconds = kDefaultNewsDelaySeconds; // 0 or less: no news fetch
    // The control whose left edge limits the slide on the right; none: the banner's own width.
    WeakControlRef slideLimitControl;
    // Resources 528 to 547: five steps each of the logo, explanation, homepage and contact pictures.
    std::vector<int32_t> pictureIds;
    CWString homepageAddress;

    // ---- Events (sender first)
    EventBinding<ChengFengPinPaiHengFuLei1&> BannerCreated;  // first thing once the children exist
    EventBinding<ChengFengPinPaiHengFuLei1&> BannerClicked;  // left press on the banner's own surface
    // The explanation link pressed or its picture clicked; nonzero: handled, no explanation box.
    EventBinding<ChengFengPinPaiHengFuLei1&, ChaoJiLianJieKuang&> ExplanationRequested;
    // Right press on one of the four links, right release over the contact picture.
    EventBinding<ChengFengPinPaiHengFuLei1&> BannerRightClicked;

    // ---- Actions
    // The address of the launcher's page on the maker's site ("-1": none, the homepage link and
    // picture are hidden). Ignored in a branded build. Before the window exists it only records
    // what the children are created with.
    void SetHomepageAddress(CWConstString address);
    // The pictures of the scale step DpiScale asks for, on the four picture buttons (those asked
    // ahead at construction when they match).
    void PickBannerPictures();
    // Once, when the window is created: the brand of a branded build on title, links, logo and
    // help text. Nothing in an unbranded build.
    void ApplyOemBranding();
    void ApplyBrandContactLink();
    void ApplyBrandHomepage();
    // Replaces "[版本名称]" in the window's title by the launcher's version.
    void ShowVersionInTitle(WindowControl& window);
    static CWString ReadWindowText(const WindowControl& window);
    // One step of the logo: one device pixel in the current direction, turning at the limits.
    // It dispatches no messages, so a step never runs inside another one. While nobody can see
    // the banner the logo rests instead (RestLogo).
    void SlideLogo();
    // The logo stops where it is while the window is hidden or minimised (a timer that moves
    // nothing visible would keep the processor busy); WakeLogo sends it on when the banner shows
    // again, unless the user stopped it (a right click on it) before.
    void RestLogo();
    void WakeLogo();
    // Whether the banner can be seen: it and every window holding it are shown, and the top
    // window is not minimised.
    bool IsBannerSeen() const;
    bool logoResting = false; // stopped by RestLogo, not by the user
    int GetSlideRightBound() const;
    // Fetches the news picture and tip from the maker's file storage, once (banner_news.cpp).
    void FetchNewsIcon();

    // ---- Handlers (bound through the banner's receiver when its window is created)
    void OnBannerWindowCreated();
    void OnBannerResized();
    void OnBannerTimer(timer1& timer);
    void OnBannerButtonClicked(ChengFengAnNiu1& button);
    // Nonzero: the press is handled (the link opens nothing by itself).
    int64_t OnBannerLinkPressed(ChaoJiLianJieKuang& link);
    void OnBannerButtonReleased(ChengFengAnNiu1& button);

    static constexpr auto Fields()
    {
        using B = ChengFengPinPaiHengFuLei1;
        return std::tuple{CF_FIELD(B, homepageLink),      CF_FIELD(B, explanationLink),  CF_FIELD(B, contactLink),
                          CF_FIELD(B, logoTimer),         CF_FIELD(B, slideLeftMarker),  CF_FIELD(B, logoButton),
                          CF_FIELD(B, homepageButton),    CF_FIELD(B, contactButton),    CF_FIELD(B, explanationButton),
                          CF_FIELD(B, bottomLine),        CF_FIELD(B, newsLink),         CF_FIELD(B, newsButton),
                          CF_FIELD(B, newsTimer),         CF_FIELD(B, newsDelaySeconds), CF_FIELD(B, slideLimitControl),
                          CF_FIELD(B, pictureIds),        CF_FIELD(B, homepageAddress)};
    }

protected:
    void CreateChildren() override;
    void RaiseCreated() override;
    void RaiseResized(int clientWidth, int clientHeight) override;
    void RaiseShownOrHidden(bool shown) override;

private:
    // Lets the news fetch see, after a request, whether the banner still exists. A copy gets its own.
    struct LifeToken {
        std::shared_ptr<int> token = std::make_shared<int>(0);
        LifeToken() = default;
        LifeToken(const LifeToken&) {}
        LifeToken& operator=(const LifeToken&) { return *this; }
    };

    void BindBannerEvents();
    void TakeNewsPicture(const ByteBuffer& svg);
    // Asks the renderer's thread for the pictures that the construction's step and the news
    // button's window will draw, so that drawing them costs the window's creation nothing.
    void RenderBannerPicturesAhead();
    // The resource of group's picture (logo, explanation, homepage, contact) at DpiScale's step;
    // 0 when pictureIds has none there.
    int32_t StepPictureId(int group) const;

    bool picturesPending = false; // the step's pictures are not on their buttons yet

    EventReceiverRef receiver;
    LifeToken life;
};
extern template class Object<ChengFengPinPaiHengFuLei1, ZuJianBuJuQi>;

// ---- Helpers of the banner

// The pixel size of banner picture resource id (528 to 547); 0 x 0 for other numbers.
struct PictureSize {
    int width = 0;
    int height = 0;
};
PictureSize BannerPictureSize(int32_t id);
// The size step (0 to 4) of the banner pictures for a scale factor.
int BannerPictureStep(double scale);
// The address as it is opened: "http://" in front when it names no scheme; empty (nothing is
// opened) when its scheme is not http or https.
CWString WebAddressToOpen(CWConstString address);
// Opens the address in the browser when WebAddressToOpen allows it; false otherwise.
bool OpenBannerAddress(CWConstString address);
// The help text with the maker's names, numbers and addresses replaced by the brand's.
CWString RewriteHelpTextForBrand(CWConstString helpText);
// Puts form (before its window is created) centred over the window that holds `over`, kept on
// the screen; its window then opens there. A form with a window stays where it is.
void PlaceFormOver(WindowForm& form, const WindowControl& over);
// Shows AppHelpText read-only under the caption "疑点说明", centred over the window that holds
// `over` (the banner: the main window).
void ShowExplanationBox(const WindowControl& over);
