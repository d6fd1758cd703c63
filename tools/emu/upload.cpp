/*
 * Takes one uploaded file off the line byte by byte and writes it to the drive store. Receive
 * drives the states: four length bytes, then blocks gathered by the BlockReader, then two zero
 * bytes that close the file. A complete block goes to BlockArrived, which treats the first
 * accepted one as the filename block and appends later ones to the file that block created. Each
 * accepted block is answered 0xff and each failed one 0x01, while Tick fails a block whose bytes
 * stop coming.
 */
#include "tools/emu/upload.h"

#include <algorithm>
#include <cctype>
#include <unistd.h>

#include "tools/emu/device.h"

namespace emu {

namespace {

constexpr char kFilenameText[] = "!Wexon File Transfer Filename Block! ";
constexpr size_t kFilenameTextLen = sizeof kFilenameText - 1; // 37
constexpr int kAttempts = 3;
// A block whose bytes stop coming for this long is answered "send again".
constexpr std::chrono::seconds kBlockStall{1};

// The caller must have checked that four bytes exist at pos. The cast to uint8_t keeps a char
// above 0x7f from sign-extending into the higher bytes. Bytes 00 04 00 00 give 1024.
uint32_t ReadLe32(const std::string& s, size_t pos) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(s[pos + static_cast<size_t>(i)]);
    return v;
}

} // namespace

// A refused path ends the transfer here, before any byte is received; otherwise 0xff invites the
// total length.
Upload::Upload(Device& dev, std::string path, TimePoint now)
    : Transfer(dev), m_path(std::move(path)), m_lastByte(now) {
    StoreResult res = m_dev.Store().CheckUploadPath(m_path);
    if (res != StoreResult::Ok) {
        m_dev.Log().Event("upload refused: no such folder or not a file name");
        EndWith(0x00, Device::kNakLine);
        return;
    }
    m_dev.Send("\xff");
}

Upload::~Upload() {
    if (m_file >= 0)
        close(m_file);
}

void Upload::Refuse(const char* ackLine) {
    m_dev.Log().Event("upload refused with 0x02");
    EndWith(0x02, ackLine);
}

void Upload::Receive(uint8_t b, TimePoint now) {
    m_lastByte = now;
    switch (m_state) {
    case State::TotalLength:
        m_total |= static_cast<uint32_t>(b) << (8 * m_totalBytes);
        if (++m_totalBytes == 4)
            m_state = State::AwaitBlock;
        return;
    case State::AwaitBlock:
        if (b == kBlockStart) {
            m_reader.Begin();
            m_state = State::InBlock;
        } else if (b == 0x00) {
            // m_stored and m_size both start at 0, so without m_haveName an end marker before the
            // filename block would pass with no file open.
            if (m_haveName && m_stored == m_size) {
                m_state = State::EndMarker;
            } else {
                m_dev.Log().Event("upload: end marker before all announced bytes came");
                EndWith(0x01, Device::kNakLine);
            }
        } else if (b == 0x02) {
            m_dev.Log().Event("upload cancelled");
            EndWith(0x02, Device::kAckLine);
        }
        // Anything else is line noise, a new program's commands too: the device waits for a
        // block, the end marker or the cancel, however long it takes.
        return;
    case State::InBlock:
        if (m_reader.Feed(b))
            BlockArrived();
        return;
    case State::EndMarker:
        if (b == 0x00) {
            int file = m_file;
            // Cleared before the close, so that the destructor cannot close the same descriptor
            // again, even when close fails.
            m_file = -1;
            if (close(file) == 0) {
                m_dev.Log().Event("upload stored " + m_path);
                EndWith(0x00, Device::kAckLine);
            } else {
                m_dev.Log().Event("upload could not be stored");
                EndWith(0x01, Device::kNakLine);
            }
        } else if (b == 0x02) {
            m_dev.Log().Event("upload cancelled");
            EndWith(0x02, Device::kAckLine);
        } else {
            EndWith(0x01, Device::kNakLine);
        }
        return;
    }
}

// Each block has three sends: a block that comes through resets the count for the next.
void Upload::BlockFailed() {
    ++m_failures;
    m_dev.Send("\x01");
    m_state = State::AwaitBlock;
    if (m_failures >= kAttempts) {
        m_dev.Log().Event("upload: a block failed three times in a row, giving up");
        EndWith(0x02, Device::kNakLine);
    }
}

void Upload::BlockArrived() {
    // Asked for every block that arrives, ahead of the nakEach test, so that short-circuiting
    // cannot skip the call. With nakEach 2, sends one and two fail and the third can be taken; 3
    // or more uses up kAttempts.
    bool forcedNak = m_dev.GetFaults().NakThisBlock();
    forcedNak = m_failures < m_dev.Opts().nakEach || forcedNak;
    if (forcedNak || !m_reader.Valid(m_haveName ? 0 : 1)) {
        m_dev.Log().Event(forcedNak ? "block answered 0x01 (fault)" : "block check failed");
        BlockFailed();
        return;
    }
    long refuseAfter = m_dev.Opts().refuseBlocks;
    // m_accepted includes the filename block: 0 refuses that block itself, 1 takes it and refuses
    // the first data block.
    if (refuseAfter >= 0 && m_accepted == refuseAfter) {
        Refuse(Device::kNakLine);
        return;
    }
    const std::string& data = m_reader.Data();
    if (!m_haveName) {
        if (!AcceptFilenameBlock(data))
            return;
    } else {
        // The sum is 64 bits wide, so it cannot wrap for sizes near 4 GiB.
        if (m_stored + data.size() > m_size) {
            m_dev.Log().Event("upload: more bytes than announced");
            Refuse(Device::kNakLine);
            return;
        }
        if (DriveStore::Append(m_file, data) != StoreResult::Ok) {
            m_dev.Log().Event("upload: the drive could not take the block");
            Refuse(Device::kNakLine);
            return;
        }
        m_stored += data.size();
    }
    m_failures = 0;
    ++m_accepted;
    m_state = State::AwaitBlock;
    m_dev.Send("\xff");
}

bool Upload::AcceptFilenameBlock(const std::string& data) {
    // Text, name, NUL, size as 4 bytes least significant first.
    size_t nul = data.find('\0', kFilenameTextLen);
    // The name ends at the first NUL, so zeros among the size bytes do no harm. For "a.txt" the
    // NUL is at 42 and the block must hold exactly 47 bytes.
    bool ok = data.size() > kFilenameTextLen &&
              data.compare(0, kFilenameTextLen, kFilenameText) == 0 && nul != std::string::npos &&
              data.size() == nul + 5;
    if (!ok) {
        m_dev.Log().Event("upload: malformed filename block");
        Refuse(Device::kNakLine);
        return false;
    }
    std::string name = data.substr(kFilenameTextLen, nul - kFilenameTextLen);
    m_size = ReadLe32(data, nul + 1);
    // A different name is only logged; the file is still created under m_path.
    if (!SameNameIgnoringCase(name, m_path)) {
        m_dev.Log().Event("upload: filename block names " + name);
    }
    // The announced total covers the filename block's data as well as the file: 47 + 1000 bytes
    // must be announced as 1047.
    if (static_cast<uint64_t>(m_total) != data.size() + static_cast<uint64_t>(m_size)) {
        m_dev.Log().Event("upload: total length does not match the filename block");
        Refuse(Device::kNakLine);
        return false;
    }
    StoreResult res = m_dev.Store().CreateFile(m_path, m_size, m_file);
    if (res == StoreResult::WriteProtected) {
        Refuse(Device::kExitLine);
        return false;
    }
    if (res != StoreResult::Ok) {
        Refuse(Device::kNakLine); // no room, or the name cannot be written
        return false;
    }
    m_haveName = true;
    return true;
}

void Upload::Tick(TimePoint now) {
    // Refuse leaves m_state at InBlock, so without this test a refused upload would later count as
    // stalled and answer again.
    if (m_finished)
        return;
    if (m_state == State::InBlock && now - m_lastByte >= kBlockStall) {
        m_dev.Log().Event("block stalled");
        m_lastByte = now;
        BlockFailed();
    }
}

Transfer::TimePoint Upload::Deadline() const {
    return m_state == State::InBlock ? m_lastByte + kBlockStall : TimePoint::max();
}

} // namespace emu
