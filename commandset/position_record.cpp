#include "commandset/position_record.h"

namespace {
// left + length - 1 with 32-bit wrap-around, as the record's users expect of plain integers.
int32_t LastCovered(int32_t first, int32_t length)
{
    return static_cast<int32_t>(static_cast<uint32_t>(first) + static_cast<uint32_t>(length) - 1u);
}
} // namespace

void ChengFengWeiZhiLei::SetWidth(int32_t value)
{
    width = value;
    if (deriveFlag)
        right = LastCovered(left, width);
}

void ChengFengWeiZhiLei::SetHeight(int32_t value)
{
    height = value;
    if (deriveFlag)
        bottom = LastCovered(top, height);
}

template class Object<ChengFengWeiZhiLei>;
template class Object<JieGouRECTJuXing, JieGouJiChuLei>;
template class Object<jgBITMAPINFOHEADERwtxxt, JieGouJiChuLei>;
