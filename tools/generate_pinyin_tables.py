#!/usr/bin/env python3
"""Builds the pinyin tables of the launcher from Unicode's Unihan readings.

Writes, relative to the source tree:
  resources/511-pinyin-characters.bin  one little-endian UTF-16 unit per character
  resources/512-pinyin-indexes.bin     one little-endian 32-bit value per character, parallel to 511:
                                       low 16 bits = index into the toneless syllables,
                                       high 16 bits = index into the toned syllables
  pinyin/pinyin_syllable_tables.cpp    PinyinSyllables and PinyinSyllablesWithTones

Each character of U+3007 and U+3400..U+FA1E takes the first of its readings whose toneless
syllable is one of the 431, the readings listed in this order: kMandarin, kHanyuPinyin, kTGHZ2013,
kXHC1983, kHanyuPinlu (谁 reads shéi first, which is not one of them, and so takes shuí). A
character none of whose readings is one of them is left out. Every syllable is lower-case.
The output depends only on the Unihan file, so running the script twice gives the same bytes.

Usage: generate_pinyin_tables.py [--unihan PATH] [--root SOURCE_TREE]
PATH may be Unihan_Readings.txt, its .bz2 form, or Unihan.zip (default: found under
/usr/share/unicode, Debian package unicode-data).
"""

import argparse
import bz2
import glob
import io
import os
import struct
import sys
import unicodedata
import zipfile

# The toneless syllables, in the order the lookup indexes them. Indexes 407 to 430 are rare
# readings, most of them not Mandarin ("mù" keeps its accent).
TONELESS_SYLLABLES = """
    ling qiu tian xi wu yin jiu ru ding shi
    tu yi zhao wen nu dong ke xiang ye lao
    mi dou you chou ju qi fei nuo fu ku
    chu xu xing xiong liu lin xin zhen mian qian
    zhong nei zheng yuan tai pang ao zuo zhou su
    qiong lei nao zhu lan shen jie yong long ying
    peng miao li ji yu luo chai hui rao zha
    jun ma tang yao yun zhuo er ran yan han
    se tan xun kui pu ta shu ou diao wa
    niao xie she quan meng cai liang gu mao xuan
    dian man wang kou huo gong qin jiong lu nan
    bie pi qia bai ci lang he hua tou pian
    ruan e qie rui jian chong chi qing xiao zan
    po dan shui xian jia bo jue yang xue bei
    heng lou le sun zou que zhi hu la ai
    kun wei huan can shua shuang nou fan zhang fang
    song bi ne chen ng fa hao si hou qu
    ti hong tun nie wai shou sou guo lun fen
    chun rou mou zei sheng kai ya lve gou xiu
    cu kuo sai xia ruo leng rong weng jing bu
    zang na dui bao duo kuai men gun liao da
    kan zhan rang zong gao tao shan lai ban chuo
    nai qiao pao sao suo tong beng qiang sha mang
    mu lian cao an mo yue mei dang huai zi
    hai wan run luan ning ming zui kang cui de
    bian jin zhui tui nian pa zhe cen dai min
    huang sui zu cuo tuo tiao zhai pou gang biao
    dao jiao wo ni cuan lv ren ge kua zhun
    chuang ben chan cha jiang juan di pei ceng hang
    lie kuang san te die shun dun hun ze feng
    mai zai guai gui bing ce shai den tuan piao
    mie chui qun chuai shao duan gen che reng bang
    pai ang guan kuan shuo hen chuan nen zao pin
    du cheng neng ping deng cang ba nang chao nong
    zuan kao kong ting niu zen cong sa gan geng
    pen gai tie pan en zeng zhuan nin cun bin
    teng ri gua zun za niang nve chang ka zhuang
    sang keng shuai pie shuan chua fou shang dei ca
    diu fo guang seng cou kei suan m ha yo
    o hng ken a re hei dia ga me nuan
    nv zhua zhuai sen ei miu eng hol chal bun
    ppun mas keos phos ram yixi phas gi eos mù
    saeng kasei myeong ceon ceok kweok neus sal fiao phdeng
    nun
""".split()

# Readings the table has always given that Unihan's Mandarin fields do not: U+3007 has no
# Mandarin reading there, and U+4E72 and U+6730 carry rare readings of their own.
# character -> (toneless syllable, toned syllable)
FIXED_READINGS = {
    0x3007: ("ling", "líng"),
    0x4E72: ("chal", "chal"),
    0x6730: ("mù", "mù"),
}

FIRST_TONED = "líng"
TONE_MARKS = {"\u0300", "\u0301", "\u0304", "\u030C"}
DIAERESIS = "\u0308"


def in_table_range(code):
    return code == 0x3007 or 0x3400 <= code <= 0xFA1E


def find_unihan():
    for pattern in ("Unihan_Readings.txt", "Unihan_Readings.txt.bz2", "Unihan.zip"):
        found = sorted(glob.glob(os.path.join("/usr/share/unicode", "**", pattern), recursive=True))
        if found:
            return found[0]
    sys.exit("Unihan_Readings.txt not found: install unicode-data or pass --unihan")


def open_readings(path):
    if path.endswith(".bz2"):
        return bz2.open(path, "rt", encoding="utf-8")
    if path.endswith(".zip"):
        archive = zipfile.ZipFile(path)
        return io.TextIOWrapper(archive.open("Unihan_Readings.txt"), encoding="utf-8")
    return open(path, encoding="utf-8")


# The Unihan fields that give Mandarin readings, in the order their readings are tried.
READING_FIELDS = ("kMandarin", "kHanyuPinyin", "kTGHZ2013", "kXHC1983", "kHanyuPinlu")


def listed_readings(value):
    """The readings of a field's value, in listed order, lower-case and precomposed:
    "zhāo cháo", "10001.010:yī,yí", "0700.120*:liǎ 0709.040:liǎng", "shuí(1065)"."""
    readings = []
    for item in value.split():
        item = item.rsplit(":", 1)[-1].split("(", 1)[0]
        readings.extend(unicodedata.normalize("NFC", reading.lower()) for reading in item.split(","))
    return readings


def read_readings(path):
    """character -> its toned readings, in the order of READING_FIELDS and of each field."""
    fields = {}
    with open_readings(path) as lines:
        for line in lines:
            if line.startswith("#") or not line.strip():
                continue
            code_text, field, value = line.rstrip("\n").split("\t", 2)
            code = int(code_text[2:], 16)
            if in_table_range(code) and field in READING_FIELDS:
                fields.setdefault(code, {})[field] = listed_readings(value)
    return {code: [reading for field in READING_FIELDS for reading in found.get(field, [])]
            for code, found in fields.items()}


def toneless(toned):
    """"lǘ" -> "lv", "zhōng" -> "zhong": tone marks dropped, ü written v."""
    letters = []
    for unit in unicodedata.normalize("NFD", toned):
        if unit in TONE_MARKS:
            continue
        if unit == DIAERESIS and letters and letters[-1] == "u":
            letters[-1] = "v"
            continue
        letters.append(unit)
    return "".join(letters)


def first_known_reading(readings, syllable_index):
    """(toneless, toned) of the first reading whose toneless syllable is one of the 431, or None."""
    for toned in readings:
        if toneless(toned) in syllable_index:
            return toneless(toned), toned
    return None


def build_entries(readings):
    """[(character, toneless index, toned index)] in stored order, and the toned list."""
    syllable_index = {syllable: i for i, syllable in enumerate(TONELESS_SYLLABLES)}
    pairs = {code: first_known_reading(listed, syllable_index) for code, listed in readings.items()}
    pairs = {code: pair for code, pair in pairs.items() if pair}
    pairs.update(FIXED_READINGS)
    toned_list, toned_index = [FIRST_TONED], {FIRST_TONED: 0}
    entries = []
    # U+3007 first, then the rest in ascending order (the lookup does not depend on the order).
    for code in sorted(pairs, key=lambda c: (c != 0x3007, c)):
        plain, toned = pairs[code]
        if toned not in toned_index:
            toned_index[toned] = len(toned_list)
            toned_list.append(toned)
        entries.append((code, syllable_index[plain], toned_index[toned]))
    return entries, toned_list


def cpp_literal(text):
    return 'u"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def cpp_rows(texts, per_row):
    rows = []
    for start in range(0, len(texts), per_row):
        rows.append("    " + ", ".join(cpp_literal(t) for t in texts[start:start + per_row]) + ",")
    return "\n".join(rows)


def write_if_changed(path, data):
    old = None
    if os.path.exists(path):
        with open(path, "rb") as existing:
            old = existing.read()
    if old != data:
        with open(path, "wb") as target:
            target.write(data)


def write_outputs(root, entries, toned_list):
    characters = b"".join(struct.pack("<H", code) for code, _, _ in entries)
    indexes = b"".join(struct.pack("<I", (toned << 16) | plain) for _, plain, toned in entries)
    write_if_changed(os.path.join(root, "resources", "511-pinyin-characters.bin"), characters)
    write_if_changed(os.path.join(root, "resources", "512-pinyin-indexes.bin"), indexes)
    source = f"""// Generated by tools/generate_pinyin_tables.py from Unihan_Readings.txt; do not edit.
// The high halves of resource 512 index PinyinSyllablesWithTones, so both change together.

#include "pinyin/pinyin_syllables.h"

const std::array<CWString, kPinyinSyllableCount> PinyinSyllables = {{
{cpp_rows(TONELESS_SYLLABLES, 10)}
}};

const WenBenShuZuLei PinyinSyllablesWithTones = {{
{cpp_rows(toned_list, 10)}
}};
"""
    write_if_changed(os.path.join(root, "pinyin", "pinyin_syllable_tables.cpp"), source.encode("utf-8"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--unihan", help="Unihan_Readings.txt, .txt.bz2 or Unihan.zip")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args = parser.parse_args()
    assert len(TONELESS_SYLLABLES) == 431 and len(set(TONELESS_SYLLABLES)) == 431
    assert all(syllable == syllable.lower() for syllable in TONELESS_SYLLABLES)
    entries, toned_list = build_entries(read_readings(args.unihan or find_unihan()))
    assert len(toned_list) <= 0xFFFF
    write_outputs(args.root, entries, toned_list)
    print(f"{len(entries)} characters, {len(toned_list)} toned syllables")


if __name__ == "__main__":
    main()
