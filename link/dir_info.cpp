/*
 * Starts a listing entry out empty, with every field zero.
 */
#include "link/dir_info.h"

CDirInfo::CDirInfo()
    : m_szName{}, m_time(0), m_lSize(0), m_bDir(0), m_bAttr1(0), m_bAttr3(0), m_bAttr4(0),
      m_bAttr5(0), m_bReadOnly(0) {}
