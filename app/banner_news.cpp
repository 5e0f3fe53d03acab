// The banner's news fetch.
#include "app/banner_news.h"

#include "app/maker_hosts.h"
#include "app/brand_banner.h"
#include "commandset/text_helpers.h"
#include "web/web_access.h"

#include <cstdlib>

namespace {
// One GET of a news file: no body, no cookie, no proxy, no Referer, default headers. A file
// larger than a news picture may be fails while it arrives.
ByteBuffer FetchNewsFile(ChengFengWangYeFangWenLei& web, CWConstString path)
{
    web.transfer.SetMaximumBodySize(static_cast<int64_t>(kLargestNewsPicture));
    CWString charsetName;
    return web.FetchWebData(u"http://" + FilesHost() + CWString(path), std::nullopt, 0, kNewsRequestTimeout, u"",
                            u"", u"-1", u"", u"", u"", charsetName, nullptr);
}
} // namespace

bool IsNewsPictureCandidate(const ByteBuffer& bytes)
{
    return !bytes.empty() && bytes.size() <= kLargestNewsPicture && FindText(TextFromUtf8(bytes.View()), u"</svg>", 0, true) >= 0;
}

std::optional<CWString> NewsTipFrom(CWConstString fetched, CWConstString currentTip)
{
    if (fetched.size() < 2 || fetched[0] != u'*')
        return std::nullopt;
    CWString tip(fetched);
    if (tip[1] == u'*') {
        RemoveTwoCharPrefix(tip, u"");
        return tip;
    }
    return CWString(currentTip) + tip.substr(1);
}

void ChengFengPinPaiHengFuLei1::FetchNewsIcon()
{
    newsTimer.SetTimerInterval(0);
    // Each request dispatches messages while it runs: the main window may close meanwhile (its
    // exit and close end the request at once), and then nothing of the banner may be touched.
    const std::weak_ptr<int> alive = life.token;
    ChengFengWangYeFangWenLei web;
    const ByteBuffer picture = FetchNewsFile(web, u"/NewsInfo/icon.svg");
    if (alive.expired() || !HasWindow())
        return;
    if (IsNewsPictureCandidate(picture))
        TakeNewsPicture(picture);
    const ByteBuffer tipBytes = FetchNewsFile(web, u"/NewsInfo/icon.txt");
    if (alive.expired() || !HasWindow())
        return;
    if (const std::optional<CWString> tip = NewsTipFrom(TextFromUtf8(tipBytes.View()), newsButton.GetButtonToolTip())) {
        newsButton.SetButtonToolTip(*tip);
        newsLink.SetControlTip(newsButton.GetButtonToolTip());
    }
}

void ChengFengPinPaiHengFuLei1::TakeNewsPicture(const ByteBuffer& svg)
{
    ByteBuffer& source = newsButton.svgSources[kButtonNormal];
    WeiTuDuiXiangLei& picture = newsButton.pictures[kButtonNormal];
    const ByteBuffer previousSource = source;
    const WeiTuDuiXiangLei previousPicture = picture;
    source = svg;
    newsButton.LoadButtonIcon(source, picture, true);
    if (picture.IsEmpty()) {
        // Not a picture after all (no SVG root, broken XML): the one shown so far stays.
        source = previousSource;
        picture = previousPicture;
    }
    newsButton.pictures[kButtonHover].Reset();
    newsButton.RedrawButton();
}
