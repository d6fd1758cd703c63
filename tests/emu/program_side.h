// The program's half of the transfer exchanges, written out byte by byte for the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tests/emu/raw_client.h"

namespace emutest {

// Opens an upload; the opening answer byte (0xFF when accepted).
std::optional<uint8_t> StartUpload(RawClient& c, const std::string& name);
// Announces the total and sends the filename block; its answer.
std::optional<uint8_t> SendFilename(RawClient& c, const std::string& name, uint32_t size);
// One block with the device's answer.
std::optional<uint8_t> SendBlock(RawClient& c, const std::string& data, uint16_t add = 0);
// The whole upload, answers checked; true when the device confirmed the end.
bool Upload(RawClient& c, const std::string& name, const std::string& data);

// Opens a download up to the size; nothing when the device does not have the file.
std::optional<uint32_t> StartDownload(RawClient& c, const std::string& name);
// Reads one block (skipping bytes before its start); nothing on timeout.
std::optional<std::string> ReadBlock(RawClient& c, bool* checkOk = nullptr);
// The whole download with every block accepted and the end exchange.
std::optional<std::string> Download(RawClient& c, const std::string& name);

// Reads lines until one begins with ESC "ACK", ESC "NAK" or ESC "EX"; returns that line.
std::string WaitAck(RawClient& c);

std::string Le32(uint32_t v);

} // namespace emutest
