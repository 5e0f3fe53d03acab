/*
 * Hands one drop's file names to DroppedFileReceived, each with the total count and its index, and
 * instantiates the Object bases of the four records.
 */
#include "commandset/file_drop_json.h"

void ChengFengWenJianTuoFangLei::DeliverDroppedFiles(const WenBenShuZuLei& fileNames)
{
    const auto count = static_cast<int32_t>(fileNames.size());
    for (int32_t index = 0; index < count; ++index)
        DroppedFileReceived.Raise(*this, count, index, fileNames[static_cast<size_t>(index)]);
}

template class Object<ChengFengWenJianTuoFangLei>;
template class Object<ChengFengWenJianDouXieLei, WenJianDouXieLei>;
template class Object<ChengFengJSONJieDian>;
template class Object<ChengFengJSONLei>;
