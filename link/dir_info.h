#pragma once
// One entry of a device listing.
#include "platform/object.h"

#include <cstdint>

class CDirInfo : public CObject {
  public:
    CDirInfo();
    ~CDirInfo() override = default;
    QEVO_DECLARE_RUNTIME_CLASS(CDirInfo)

    char m_szName[514];
    // Local time in seconds since 1970; 64 bits, so that the years up to 2069 a listing can
    // name still fit.
    int64_t m_time;
    int32_t m_lSize;
    int16_t m_bDir;
    int16_t m_bAttr1;
    int16_t m_bAttr3;
    int16_t m_bAttr4;
    int16_t m_bAttr5;
    int16_t m_bReadOnly;
};
