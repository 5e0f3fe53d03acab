/*
 * Built-in constant tables: a list of code pages, a browser user-agent string, a sample string and
 * date-time templates.
 */
#include "pinyin/builtin_tables.h"

// Records are separated by CRLF and the text opens with an empty record; each record holds three
// comma-separated fields, number, name and description, e.g. "936,gbk,简体中文 (GB2312)".
const CWString CodePageTable =
    u"\r\n"
    u"708,ASMO-708,阿拉伯字符 (ASMO 708)\r\n"
    u"720,DOS-720,阿拉伯字符 (DOS)\r\n"
    u"28596,iso-8859-6,阿拉伯字符 (ISO)\r\n"
    u"1256,windows-1256,阿拉伯字符 (Windows)\r\n"
    u"1257,windows-1257,波罗的海字符 (Windows)\r\n"
    u"852,ibm852,中欧字符 (DOS)\r\n"
    u"28592,iso-8859-2,中欧字符 (ISO)\r\n"
    u"1250,windows-1250,中欧字符 (Windows)\r\n"
    u"936,gbk,简体中文 (GB2312)\r\n"
    u"950,big5,繁体中文 (Big5)\r\n"
    u"862,DOS-862,希伯来字符 (DOS)\r\n"
    u"866,cp866,西里尔字符 (DOS)\r\n"
    u"874,windows-874,泰语 (Windows)\r\n"
    u"932,shift_jis,日语 (Shift-JIS)\r\n"
    u"949,ks_c_5601-1987,朝鲜语\r\n"
    u"1251,windows-1251,西里尔字符 (Windows)\r\n"
    u"1252,iso-8859-1,西欧字符\r\n"
    u"1253,windows-1253,希腊字符 (Windows)\r\n"
    u"1254,iso-8859-9,土耳其字符 (Windows)\r\n"
    u"1255,windows-1255,希伯来字符 (Windows)\r\n"
    u"1258,windows-1258,越南字符 (Windows)\r\n"
    u"20866,koi8-r,西里尔字符 (KOI8-R)\r\n"
    u"21866,koi8-ru,西里尔字符 (KOI8-U)\r\n"
    u"28595,iso-8859-5,西里尔字符 (ISO)\r\n"
    u"28597,iso-8859-7,希腊字符 (ISO)\r\n"
    u"28598,iso-8859-8,希伯来字符 (ISO-Visual)\r\n"
    u"38598,iso-8859-8-i,希伯来字符 (ISO-Logical)\r\n"
    u"50932,_autodetect,日语 (自动选择)\r\n"
    u"51932,euc-jp,日语 (EUC)\r\n"
    u"52936,hz-gb-2312,简体中文 (HZ)\r\n"
    // The last description ends with a space.
    u"65001,utf-8,Unicode (UTF-8) \r\n";

const CWString EdgeUserAgent =
    u"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    u"Chrome/106.0.0.0 Safari/537.36 Edg/106.0.1370.52";

// Mixes an ideograph with a Latin capital and a lowercase letter.
const CWString TextHeightSample = u"澄aA枫";

// Bracketed words are placeholders for the year, month, day, hour, minute and second; text outside
// the brackets is kept literally.
const WenBenShuZuLei DateTimeTemplates = {
    u"[年]年[月]月[日]日",
    u"[年]-[月]-[日] [时]:[分]:[秒]",
    u"[时]:[分]:[秒]",
};
