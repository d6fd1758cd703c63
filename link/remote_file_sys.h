#pragma once
// The handheld's drives through the file-system interface, over the serial cable. The work
// is done by three parts it owns: the link (port, waits, bytes, lines, frames), the device's
// commands and transfers, and the cache of what the device listed.
#include "filesys/file_sys_overrides.h"
#include "link/device_commands.h"
#include "link/link_port.h"
#include "link/listing_cache.h"

#include <cstdint>

class CRemoteFileSys : public CFileSys {
  public:
    // No run-time class of its own: asked for its class, it answers CFileSys.
    CRemoteFileSys() = default;
    ~CRemoteFileSys() override = default;

    // --- the file-system primitives
    QEVO_FILE_SYS_OVERRIDES

    // --- the link as the program's windows and front ends use it; nothing listed before a
    // connection, or after it ends, is trusted.
    bool Connect(int32_t* plElapsed, int32_t* plTotal);
    void Disconnect(bool bSendExit);
    bool CheckLink(int16_t* pPort, int16_t* pBaud);
    void SetPortAndBaud(int16_t port, int16_t baud) { m_link.SetPortAndBaud(port, baud); }
    void ClearDirCache() { m_cache.Clear(); }
    // What the program knows of the device, as a stamp: it changes whenever the link goes
    // down or comes up, is checked, or anything leaves the device's state unknown (a failed
    // exchange, a transfer cut short). A check made at one stamp holds while it stays.
    uint32_t StateStamp() const { return m_cache.Drops(); }
    bool StillAsAt(uint32_t stamp) const {
        return m_link.IsConnected() && m_cache.Drops() == stamp;
    }

    // --- the parts
    wexon::CLinkPort& Link() { return m_link; }
    wexon::CDeviceCommands& Commands() { return m_commands; }
    const wexon::CListingCache& Cache() const { return m_cache; }

  private:
    // Declared in this order so that the commands go first and the link, closing the port,
    // last.
    wexon::CLinkPort m_link;
    wexon::CListingCache m_cache;
    wexon::CDeviceCommands m_commands{m_link, m_cache};

    // The entry a path names, from its folder's listing; NULL for a drive alone.
    const CDirInfo* FindListedEntry(const char* path);
};
