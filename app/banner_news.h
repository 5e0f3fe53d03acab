#pragma once
// The banner's news: a picture and a tooltip that the maker puts on his file storage
// ("/NewsInfo/icon.svg" and "/NewsInfo/icon.txt", plain HTTP), fetched once per run by
// ChengFengPinPaiHengFuLei1::FetchNewsIcon.

#include "framework/core/byte_buffer.h"
#include "framework/core/text.h"

#include <optional>

// The largest news file (picture or tip text): a larger one fails its fetch while it arrives.
inline constexpr size_t kLargestNewsPicture = 1024 * 1024;
inline constexpr int kNewsRequestTimeout = 60000;

// True when the fetched bytes may become the news picture: at most 1 MB and closed by "</svg>"
// (any letter case) somewhere. Whether they render is found out when they are drawn.
bool IsNewsPictureCandidate(const ByteBuffer& bytes);
// The news button's tooltip after a fetched tip text: "**" + T gives T, "*" + T gives
// currentTip + T; nothing (no change) for an empty text, a lone "*" or a text without the mark.
std::optional<CWString> NewsTipFrom(CWConstString fetched, CWConstString currentTip);
