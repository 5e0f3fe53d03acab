#pragma once
// ChengFengShiJianCeLiangLei: elapsed-time lines ("用时 " and a readable duration) measured from
// a start tick, optionally appended to a log edit box. ChengFengRiJiShiJianLei: the six parts of
// a date and time, filled from a date number and written into the date template.

#include "framework/core/clock.h"
#include "framework/ui/edit_box.h"
#include "framework/core/object_base.h"

#include <cstdint>

class ChengFengShiJianCeLiangLei : public Object<ChengFengShiJianCeLiangLei> {
public:
    static constexpr char kClassName[] = "ChengFengShiJianCeLiangLei";

    ChengFengShiJianCeLiangLei() : startTick(GetTickCount64Ms()) {}

    // label + "用时 " + the time since the start (or the previous call); measures from now on.
    // With a log box window the line and "\r\n" are appended to its text.
    CWString LogElapsedTime(CWConstString label);

    edit_box logBox;
    uint64_t startTick = 0;

    static constexpr auto Fields()
    {
        return std::tuple{CF_FIELD(ChengFengShiJianCeLiangLei, logBox), CF_FIELD(ChengFengShiJianCeLiangLei, startTick)};
    }

protected:
    // Two measurements are equal only when they are the same object.
    bool FieldsEqual(const ObjectBase&) const override { return false; }
};
extern template class Object<ChengFengShiJianCeLiangLei>;

// The process-wide measurement, started at process start; nothing reads it.
extern ChengFengShiJianCeLiangLei AppTimeMeasurement;

class ChengFengRiJiShiJianLei : public Object<ChengFengRiJiShiJianLei> {
public:
    static constexpr char kClassName[] = "ChengFengRiJiShiJianLei";

    // Parts of a date number (clamped to years 100 to 9999); all -1 when it cannot be converted.
    void SetFromDateTime(DateTimeValue date);
    // The date template "[年]年[月]月[日]日" with the parts filled in (TwoDigitText each).
    CWString FormatDateParts() const;

    int32_t year = -1;
    int32_t month = -1;
    int32_t day = -1;
    int32_t hour = -1;
    int32_t minute = -1;
    int32_t second = -1;

    static constexpr auto Fields()
    {
        using C = ChengFengRiJiShiJianLei;
        return std::tuple{CF_FIELD(C, year), CF_FIELD(C, month), CF_FIELD(C, day),
                          CF_FIELD(C, hour), CF_FIELD(C, minute), CF_FIELD(C, second)};
    }
};
extern template class Object<ChengFengRiJiShiJianLei>;

// "x" below 0, the number for 10 and above, else "0" and the digit.
CWString TwoDigitText(int32_t n);
