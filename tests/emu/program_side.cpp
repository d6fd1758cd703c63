/*
 * Plays the program's part in uploads and downloads, one function for each step of the exchange.
 * Upload runs StartUpload, SendFilename and SendBlock in turn and gives up at the first answer
 * other than 0xFF. Download runs StartDownload and then ReadBlock until the announced size is
 * reached. Both close with their end bytes and WaitAck. Nothing here remembers how far a transfer
 * has come, so a test that calls the steps itself must keep their order.
 */
#include "tests/emu/program_side.h"

#include "tools/emu/frame.h"

namespace emutest {

namespace {

const std::string kFilenameText = "!Wexon File Transfer Filename Block! ";

} // namespace

std::string Le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

std::string WaitAck(RawClient& c) {
    std::string line;
    while (true) {
        auto b = c.Byte();
        if (!b)
            return "timeout:" + line;
        if (*b == '\r')
            continue;
        if (*b == '\n') {
            // rfind with position 0 tests for a prefix. Other lines are dropped, and the loop goes
            // on until an answer line or a timeout.
            if (line.rfind("\x1b"
                           "ACK",
                           0) == 0 ||
                line.rfind("\x1b"
                           "NAK",
                           0) == 0 ||
                line.rfind("\x1b"
                           "EX",
                           0) == 0)
                return line;
            line.clear();
            continue;
        }
        line.push_back(static_cast<char>(*b));
    }
}

std::optional<uint8_t> StartUpload(RawClient& c, const std::string& name) {
    c.Flush();
    c.Send(std::string("\x1b"
                       "XF\x01",
                       4));
    c.Flush();
    c.Send(name);
    c.Send(std::string(1, '\0'));
    return c.Byte();
}

std::optional<uint8_t> SendBlock(RawClient& c, const std::string& data, uint16_t add) {
    c.Send(emu::EncodeBlock(reinterpret_cast<const uint8_t*>(data.data()), data.size(), add));
    return c.Byte();
}

// The announced total covers the block itself and the data to come: for b:\e.dat and size 0 it is
// 50 + 0.
std::optional<uint8_t> SendFilename(RawClient& c, const std::string& name, uint32_t size) {
    std::string block = kFilenameText + name + std::string(1, '\0') + Le32(size);
    c.Send(Le32(static_cast<uint32_t>(block.size()) + size));
    return SendBlock(c, block, 1);
}

bool Upload(RawClient& c, const std::string& name, const std::string& data) {
    if (StartUpload(c, name) != 0xFF)
        return false;
    if (SendFilename(c, name, static_cast<uint32_t>(data.size())) != 0xFF)
        return false;
    // Empty data skips the loop, and the end bytes follow the filename block directly.
    for (size_t pos = 0; pos < data.size(); pos += emu::kMaxBlockData) {
        if (SendBlock(c, data.substr(pos, emu::kMaxBlockData)) != 0xFF)
            return false;
    }
    c.Send(std::string(2, '\0'));
    if (c.Byte() != 0x00)
        return false;
    return WaitAck(c) == "\x1b"
                         "ACK";
}

std::optional<uint32_t> StartDownload(RawClient& c, const std::string& name) {
    c.Flush();
    c.Send(std::string("\x1b"
                       "XF\x04",
                       4));
    c.Flush();
    c.Send(name);
    c.Send(std::string(1, '\0'));
    // The reads run from left to right and stop at the first wrong byte. A missing file answers
    // 0xFF, 0x00, so the second read ends it.
    if (c.Byte() != 0xFF || c.Byte() != 0xFF || c.Byte() != 0x01)
        return std::nullopt;
    while (true) { // the text after 0x01, up to NUL, CR or LF
        auto b = c.Byte();
        if (!b)
            return std::nullopt;
        if (*b == 0 || *b == '\r' || *b == '\n')
            break;
    }
    c.Send("\xff");
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
        auto b = c.Byte();
        if (!b)
            return std::nullopt;
        size |= static_cast<uint32_t>(*b) << (8 * i);
    }
    return size;
}

std::optional<std::string> ReadBlock(RawClient& c, bool* checkOk) {
    std::optional<uint8_t> b;
    // Bytes left over from before are skipped. The start byte itself is not fed, as Begin stands
    // for it.
    do {
        b = c.Byte();
        if (!b)
            return std::nullopt;
    } while (*b != emu::kBlockStart);
    emu::BlockReader reader;
    reader.Begin();
    while (true) {
        b = c.Byte();
        if (!b)
            return std::nullopt;
        if (reader.Feed(*b))
            break;
    }
    if (checkOk)
        *checkOk = reader.Valid(0);
    return reader.Data();
}

std::optional<std::string> Download(RawClient& c, const std::string& name) {
    auto size = StartDownload(c, name);
    if (!size)
        return std::nullopt;
    std::string data;
    while (data.size() < *size) {
        bool ok = false;
        auto block = ReadBlock(c, &ok);
        // A block with a wrong check fails the whole download; asking for it again is left to
        // tests that call ReadBlock themselves.
        if (!block || !ok)
            return std::nullopt;
        c.Send("\xff");
        data += *block;
    }
    // The device ends with two NUL bytes, gets one back, and confirms with 0x02 and the ACK line.
    if (c.Byte() != 0x00 || c.Byte() != 0x00)
        return std::nullopt;
    c.Send(std::string(1, '\0'));
    if (c.Byte() != 0x02 || WaitAck(c) != "\x1b"
                                          "ACK")
        return std::nullopt;
    return data;
}

} // namespace emutest
