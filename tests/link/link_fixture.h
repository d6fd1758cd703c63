#pragma once
// Opens a remote file system's link on a given tty without the handshake, for the tests of
// the layers below it.
#include "feedback/app_exception.h"
#include "link/remote_file_sys.h"
#include "platform/serial_port.h"
#include "tests/support/error_code.h"

#include <gtest/gtest.h>

inline void OpenRawLink(CRemoteFileSys& fs, const std::string& path) {
    fs.Link().SetPortAndBaud(2, 9600);
    ASSERT_NO_THROW(fs.Link().Open(path.c_str()));
    ASSERT_GE(fs.Link().PortId(), 0);
    ASSERT_EQ(fs.Link().Baud(), 9600);
}
