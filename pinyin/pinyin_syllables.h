#pragma once
// The syllable lists that the entries of resource 512 index. Both are generated together with
// the resources by tools/generate_pinyin_tables.py (pinyin_syllable_tables.cpp).

#include "framework/core/containers.h"
#include "framework/core/text.h"

#include <array>
#include <cstddef>

inline constexpr size_t kPinyinSyllableCount = 431;

// The toneless syllables, indexed by the low half of an entry. Lower-case ASCII except index 419
// "mù"; indexes 407 to 430 are rare readings.
extern const std::array<CWString, kPinyinSyllableCount> PinyinSyllables;

// The syllables with their tone marks ("líng" first), indexed by the high half of an entry.
// Nothing reads them; they keep the high halves meaningful.
extern const WenBenShuZuLei PinyinSyllablesWithTones;
