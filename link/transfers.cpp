// Uploads and downloads of one file, their ends and the cancel exchange.
#include "feedback/app_exception.h"
#include "link/block_frame.h"
#include "link/command_argument.h"
#include "link/device_commands.h"
#include "link/link_constants.h"
#include "link/link_errors.h"
#include "link/link_port.h"
#include "link/listing_cache.h"
#include "platform/run_state.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace wexon {

namespace {

constexpr uint32_t kMaxUpload = 0x7FFF0000; // the byte counts travel as signed 32 bits

void PutLittleEndian(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

// The first answer to a transfer opening. The line end that follows the acknowledgement of
// the previous exchange is still on its way when that line is taken as complete (the queue
// ran dry behind the ESC "ACK"); at the pace of the line it arrives after the opening's
// flush, just before this answer, and is not the answer.
uint8_t CDeviceCommands::GetOpeningAnswer() {
    uint8_t c = m_link.GetByte();
    for (int i = 0; i < 2 && (c == '\r' || c == '\n'); ++i)
        c = m_link.GetByte();
    return c;
}

void CDeviceCommands::AfterOpenFailed() {
    m_uploadPath.clear();
    m_cache.AfterOpenFailed(g_error.GetCode());
}

void CDeviceCommands::AfterTransfer(bool completed) {
    if (completed && !m_uploadPath.empty())
        m_cache.Upload(m_uploadPath.c_str(), m_uploadSize);
    else if (!completed)
        m_cache.Clear(); // a file cut short, or a link that failed: the device's state is unknown
    m_uploadPath.clear();
}

uint32_t CDeviceCommands::OpenFile(const char* path, bool forWrite, uint32_t size) {
    // The name the opening and the filename block carry; refused before anything is sent, which
    // leaves the link and what was listed as they were.
    const std::string name = CommandArgument(path);
    uint32_t handle = 0;
    // A download changes nothing on the device: the free space it told before still holds,
    // also when the device has no such file.
    const bool freeHeld = !forWrite && FreeAnswerHolds();
    const bool ok = ErrorScope([&] {
        if (forWrite) {
            if (size > kMaxUpload)
                g_error.ThrowError(kErrProtocol);
            m_lFileRemaining = static_cast<int32_t>(size);
            m_link.PutString("\x1b"
                             "XF\x01");
            m_link.PutString(name.c_str());
            m_link.PutByte(0x00);
            // Two answers, the start of the name block, the name and its end.
            m_link.ExpectBytes(static_cast<int>(3 + name.size() + 1));
            if (GetOpeningAnswer() != 0xFF) {
                m_link.WaitAck();
                g_error.ThrowError(kErrProtocol);
            }
            const size_t textLength = std::strlen(kFilenameBlockText);
            const uint32_t blockLength = static_cast<uint32_t>(textLength + name.size() + 1 + 4);
            uint8_t total[4];
            PutLittleEndian(total, blockLength + size);
            m_link.SendRun(total, sizeof total);
            // The filename block: text, name, NUL, size; at most 37 + 260 + 5 bytes.
            uint8_t block[kMaxBlock];
            std::memcpy(block, kFilenameBlockText, textLength);
            std::memcpy(block + textLength, name.data(), name.size());
            block[textLength + name.size()] = 0;
            PutLittleEndian(block + textLength + name.size() + 1, size);
            WriteFile(0, block, blockLength);
            m_bWriting = true;
            m_uploadPath = name;
            m_uploadSize = size;
        } else {
            m_lFileRemaining = -1;
            m_bWriting = false;
            m_link.PutString("\x1b"
                             "XF\x04");
            m_link.PutString(name.c_str());
            m_link.PutByte(0x00);
            // Two answers, the start of the name block, the name and its end.
            m_link.ExpectBytes(static_cast<int>(3 + name.size() + 1));
            if (GetOpeningAnswer() != 0xFF) {
                m_link.WaitAck();
                g_error.ThrowError(kErrProtocol);
            }
            if (m_link.GetByte() != 0xFF) {
                m_link.WaitAck();
                g_error.ThrowError(kErrFileNotFound);
            }
            if (m_link.GetByte() != 0x01) {
                m_link.WaitAck();
                g_error.ThrowError(kErrDownloadNotStarted);
            }
            char line[kLineBufferSize];
            m_link.GetLine(line);
            m_link.PutByte(0xFF);
            m_link.ExpectBytes(4);
            uint32_t fileSize = 0;
            for (int i = 0; i < 4; ++i)
                fileSize |= static_cast<uint32_t>(m_link.GetByte()) << (8 * i);
            if (fileSize > kMaxUpload)
                g_error.ThrowError(kErrProtocol);
            // The download ends where the device's own listing says the file ends: a device
            // announcing more is not read past it (what it sends beyond is refused as data
            // past the end, and the close cancels the rest).
            uint32_t listed = 0;
            if (m_cache.ListedFileSize(name, &listed) && listed < fileSize)
                fileSize = listed;
            m_lFileRemaining = static_cast<int32_t>(fileSize);
            m_pBlockData = nullptr;
            m_lBlockAvail = 0;
        }
        handle = 1;
    });
    const uint32_t code = g_error.GetCode();
    if (freeHeld && (ok || code == kErrFileNotFound || code == kErrDownloadNotStarted))
        KeepFreeAnswer();
    if (!ok) {
        m_bWriting = false;
        m_lFileRemaining = -1;
        AfterOpenFailed();
        g_error.ThrowIfError();
    }
    return handle;
}

uint32_t CDeviceCommands::WriteFile(uint32_t handle, const void* buffer, uint32_t count) {
    // More than was announced would leave the device with a different file.
    if (handle != 0 && (m_lFileRemaining < 0 || count > static_cast<uint32_t>(m_lFileRemaining)))
        g_error.ThrowError(kErrProtocol);
    if (count > kMaxUpload)
        g_error.ThrowError(kErrProtocol);
    const uint32_t delivered = m_link.SendBlocks(static_cast<const uint8_t*>(buffer),
                                                 static_cast<int32_t>(count), handle == 0);
    if (handle != 0 && !platform::g_run.IsCancelRequested())
        m_lFileRemaining -= static_cast<int32_t>(delivered);
    return delivered;
}

uint32_t CDeviceCommands::ReadFile(void* buffer, uint32_t count) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    int emptyBlocks = 0;
    for (;;) {
        const uint32_t wanted = count - total;
        if (m_pBlockData != nullptr && m_lBlockAvail > 0) {
            const uint32_t avail = static_cast<uint32_t>(m_lBlockAvail);
            if (avail < wanted) {
                std::memcpy(out + total, m_pBlockData, avail);
                total += avail;
                m_pBlockData = nullptr;
                m_lBlockAvail = 0;
            } else {
                std::memcpy(out + total, m_pBlockData, wanted);
                total += wanted;
                m_pBlockData += wanted;
                m_lBlockAvail -= static_cast<int32_t>(wanted);
                break;
            }
        }
        if (total < count && m_lFileRemaining > 0) {
            // The device fills every block but the file's last.
            m_link.ReceiveBlock(
                static_cast<size_t>(std::min<int32_t>(m_lFileRemaining, kMaxBlock)));
            m_pBlockData = m_link.BlockData();
            m_lBlockAvail = static_cast<int32_t>(m_link.BlockSize());
            // Data beyond the announced size, or blocks that never carry any, are not a
            // file the device meant to send.
            if (m_lBlockAvail > m_lFileRemaining)
                g_error.ThrowError(kErrProtocol);
            if (m_lBlockAvail == 0 && ++emptyBlocks > 3)
                g_error.ThrowError(kErrProtocol);
            m_lFileRemaining -= m_lBlockAvail;
            continue;
        }
        break;
    }
    return total;
}

void CDeviceCommands::EndUpload() {
    const uint8_t end[2] = {0x00, 0x00};
    m_link.SendRun(end, sizeof end);
    if (m_link.GetByte() != 0x00) {
        m_link.WaitAck();
        g_error.ThrowError(kErrProtocol);
    }
    m_link.WaitAck();
}

void CDeviceCommands::EndDownload() {
    m_link.ExpectBytes(2);
    if (m_link.GetByte() != 0x00 || m_link.GetByte() != 0x00)
        g_error.ThrowError(kErrProtocol);
    m_link.PutByte(0x00);
    // The answer and the acknowledgement behind the line end before it.
    m_link.ExpectBytes(1 + 2 + 4);
    if (m_link.GetByte() != 0x02) {
        m_link.WaitAck();
        g_error.ThrowError(kErrProtocol);
    }
    m_link.WaitAck();
}

void CDeviceCommands::CancelTransfer() {
    // The device answers 0x02 once it has given up the transfer; what it was still sending
    // comes first, but never more than a few blocks' worth.
    for (int i = 0;; ++i) {
        if (i == kMaxCancelBytes)
            g_error.ThrowError(kErrProtocol);
        m_link.PutByte(0x02);
        if (m_link.GetByte() == 0x02)
            break;
    }
    m_link.WaitAck();
}

void CDeviceCommands::CloseFile() {
    if (m_lFileRemaining == -1)
        return; // nothing open
    const bool complete = m_lFileRemaining == 0;
    const bool ok = ErrorScope([&] {
        if (m_lFileRemaining != 0)
            CancelTransfer();
        else if (m_bWriting)
            EndUpload();
        else
            EndDownload();
    });
    m_lFileRemaining = -1;
    AfterTransfer(ok && complete);
    g_error.ThrowIfError();
}

} // namespace wexon
