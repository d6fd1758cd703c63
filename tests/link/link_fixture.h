#pragma once
// Opens a remote file system's link on a given tty without the handshake, for the tests of
// the layers below it.
#include "feedback/app_exception.h"
#include "link/remote_file_sys.h"
#include "platform/serial_port.h"
#include "tests/support/error_code.h"
#include "tests/link/remote_probe.h"

#include <gtest/gtest.h>

inline void OpenRawLink(CRemoteFileSys& fs, const std::string& path) {
    Probe(fs).m_idComDev = platform::OpenComm(path.c_str(), 8192, 8192);
    ASSERT_GE(Probe(fs).m_idComDev, 0);
    ASSERT_EQ(platform::BuildCommDcb("COM2:9600,n,8,1", &Probe(fs).m_dcb), 0);
    ASSERT_EQ(platform::SetCommState(Probe(fs).m_idComDev, &Probe(fs).m_dcb), 0);
}

