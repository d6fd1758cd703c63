#pragma once
// The remote file system's own state as the tests read and set it. CRemoteFileSys keeps its
// fields private and names this class its friend; Probe(fs).m_nPort is fs's m_nPort.
#include "link/remote_file_sys.h"

#include <cstdint>
#include <vector>

class CRemoteFileSysProbe {
  public:
    explicit CRemoteFileSysProbe(CRemoteFileSys& fs)
        : m_idComDev(fs.m_idComDev), m_nPort(fs.m_nPort), m_nBaud(fs.m_nBaud),
          m_bConnected(fs.m_bConnected), m_dcb(fs.m_dcb), m_szAckLine(fs.m_szAckLine),
          m_szCachedDir(fs.m_szCachedDir), m_entries(fs.m_entries),
          m_otherListings(fs.m_otherListings), m_lFileRemaining(fs.m_lFileRemaining),
          m_pBlockData(fs.m_pBlockData), m_lBlockAvail(fs.m_lBlockAvail),
          m_plElapsed(fs.m_plElapsed), m_plTotal(fs.m_plTotal) {}

    int16_t& m_idComDev;
    int16_t& m_nPort;
    uint16_t& m_nBaud;
    int16_t& m_bConnected;
    platform::CommDcb& m_dcb;
    char (&m_szAckLine)[256];
    char (&m_szCachedDir)[261];
    std::vector<CDirInfo*>& m_entries;
    std::vector<CRemoteFileSys::CachedListing>& m_otherListings;
    int32_t& m_lFileRemaining;
    uint8_t*& m_pBlockData;
    int32_t& m_lBlockAvail;
    int32_t*& m_plElapsed;
    int32_t*& m_plTotal;
};

inline CRemoteFileSysProbe Probe(CRemoteFileSys& fs) {
    return CRemoteFileSysProbe(fs);
}
