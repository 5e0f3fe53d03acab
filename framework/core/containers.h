#pragma once
// The framework's arrays and maps. Maps are ordered by key; texts compare by UTF-16 code units.
// Indexing a missing key inserts it with a zero or empty value, as std::map does.

#include "framework/core/text.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

using WenBenShuZuLei = std::vector<CWString>;
using ZhengShuShuZuLei = std::vector<int32_t>;
using WenBenDaoZhengShuHaXiBiao = std::map<CWString, int32_t>;
using WenBenDaoWenBenHaXiBiao = std::map<CWString, CWString>;
using ZhengShuDaoZhengShuHaXiBiao = std::map<int32_t, int32_t>;
// Unordered: indexing a missing key inserts it; use find() to look up only.
using ZhengShuDaoZhengShuMoXuHaXiBiao = std::unordered_map<uint32_t, uint32_t>;
// An array that owns its elements outright (values, copied whole).
template <class T>
using ObjectArray = std::vector<T>;
