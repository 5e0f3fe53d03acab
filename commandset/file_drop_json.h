#pragma once
// Small records other classes hold as members: the file-drop object ChengFengWenJianTuoFangLei,
// the JSON node ChengFengJSONJieDian and document ChengFengJSONLei, and the file reader/writer
// ChengFengWenJianDouXieLei. Beyond the file drop's delivery they have only their fields and the
// generated operations; no JSON text is read or written.

#include "framework/core/containers.h"
#include "framework/core/event_binding.h"
#include "framework/system/file_reader_writer.h"
#include "framework/core/object_base.h"

#include <cstdint>

class ChengFengWenJianTuoFangLei : public Object<ChengFengWenJianTuoFangLei> {
public:
    static constexpr char kClassName[] = "ChengFengWenJianTuoFangLei";

    int32_t userValue = 0;
    // Raised once per file of one drop, index 0 first: (sender, file count, file index, file name).
    EventBinding<ObjectBase&, int32_t, int32_t, CWString> DroppedFileReceived;

    // Hands the files of one drop to DroppedFileReceived, in order.
    void DeliverDroppedFiles(const WenBenShuZuLei& fileNames);

    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(ChengFengWenJianTuoFangLei, userValue),
                          CF_FIELD(ChengFengWenJianTuoFangLei, DroppedFileReceived)};
    }
};
extern template class Object<ChengFengWenJianTuoFangLei>;

// The file reader/writer of the JSON document; copies share the open file.
class ChengFengWenJianDouXieLei : public Object<ChengFengWenJianDouXieLei, WenJianDouXieLei> {
public:
    static constexpr char kClassName[] = "ChengFengWenJianDouXieLei";

    // No fields of its own (without this the base's list would be taken a second time).
    static constexpr auto Fields() { return std::tuple<>{}; }
};
extern template class Object<ChengFengWenJianDouXieLei, WenJianDouXieLei>;

// One node of a JSON tree; copies hold their own clones of the children.
class ChengFengJSONJieDian : public Object<ChengFengJSONJieDian> {
public:
    static constexpr char kClassName[] = "ChengFengJSONJieDian";

    int32_t nodeKind = 0;
    CWString nodeName;
    CWString nodeValue;
    ObjectArray<ChengFengJSONJieDian> children;
    int32_t childIndex = 0;
    int32_t depth = 0;

    static constexpr auto Fields()
    {
        using C = ChengFengJSONJieDian;
        return std::tuple{CF_FIELD(C, nodeKind), CF_FIELD(C, nodeName), CF_FIELD(C, nodeValue),
                          CF_FIELD(C, children), CF_FIELD(C, childIndex), CF_FIELD(C, depth)};
    }

protected:
    // Each level of a read tree is read into a fresh node; moving it keeps the read linear in the
    // tree's size where a copy would copy every subtree once per level above it.
    void AdoptReadFields(ObjectBase& fresh) override { MoveFieldsFrom(static_cast<ChengFengJSONJieDian&>(fresh)); }
};
extern template class Object<ChengFengJSONJieDian>;

// A JSON document record: its node tree, a file and the reading and writing state around it.
class ChengFengJSONLei : public Object<ChengFengJSONLei> {
public:
    static constexpr char kClassName[] = "ChengFengJSONLei";

    CWString sourceText;
    ChengFengJSONJieDian node;
    ChengFengWenJianDouXieLei file;
    int64_t filePosition = 0;
    int32_t state = 0;
    ByteBuffer readBuffer;
    int32_t blockSize = 10240;
    int32_t readCount = 0;
    ByteBuffer writeBuffer;
    int32_t writeCount = 0;
    CWString errorText;
    int32_t errorCode = 0;

    static constexpr auto Fields()
    {
        using C = ChengFengJSONLei;
        return std::tuple{CF_FIELD(C, sourceText),  CF_FIELD(C, node),       CF_FIELD(C, file),
                          CF_FIELD(C, filePosition), CF_FIELD(C, state),      CF_FIELD(C, readBuffer),
                          CF_FIELD(C, blockSize),    CF_FIELD(C, readCount),  CF_FIELD(C, writeBuffer),
                          CF_FIELD(C, writeCount),   CF_FIELD(C, errorText),  CF_FIELD(C, errorCode)};
    }
};
extern template class Object<ChengFengJSONLei>;
