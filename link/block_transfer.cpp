// Framed blocks over the link: sending with the device's answers, receiving with ours.
#include "feedback/app_exception.h"
#include "link/block_frame.h"
#include "link/link_constants.h"
#include "link/link_errors.h"
#include "link/remote_file_sys.h"
#include "platform/run_state.h"

#include <algorithm>

using namespace wexon;

uint16_t CRemoteFileSys::Crc16(const uint8_t* data, int16_t count) {
    return count > 0 ? wexon::Crc16(data, static_cast<size_t>(count)) : 0;
}

uint32_t CRemoteFileSys::SendBlocks(const uint8_t* data, int32_t count, bool bFilenameBlock) {
    uint32_t delivered = 0;
    const uint8_t* position = data;
    int32_t remaining = count;
    uint8_t frame[kMaxFrame];
    while (remaining > 0 && !platform::g_run.IsCancelRequested()) {
        const int32_t length = std::min<int32_t>(remaining, kMaxBlock);
        uint16_t check = wexon::Crc16(position, static_cast<size_t>(length));
        if (bFilenameBlock)
            check = static_cast<uint16_t>(check + 1);
        const size_t frameLength = EncodeFrame(position, static_cast<size_t>(length), check, frame);
        // Each block has three sends of its own, as the device counts them, whatever the
        // size of the request.
        for (int attempts = 3;;) {
            platform::g_run.PumpMessages();
            if (platform::g_run.IsCancelRequested())
                return delivered;
            // The whole frame in as few writes as the queue allows; a cancel skips the rest
            // of the data but still sends the end and the check.
            SendRun(frame, frameLength, 1, frameLength - 3);
            platform::g_run.PumpMessages();
            if (platform::g_run.IsCancelRequested())
                return delivered;
            const uint8_t answer = GetByte();
            if (answer == kBlockAccepted) {
                delivered += static_cast<uint32_t>(length);
                position += length;
                remaining -= length;
                break;
            }
            if (platform::g_run.IsCancelRequested())
                return delivered;
            if (answer == kBlockRefused) {
                WaitAck();
                g_error.ThrowError(kErrDeviceRefused);
            }
            if (--attempts == 0) {
                GetByte();
                WaitAck();
                g_error.ThrowError(kErrProtocol);
            }
        }
    }
    return delivered;
}

void CRemoteFileSys::ReceiveBlock() {
    for (int attempts = 3;;) {
        int32_t length = 0;
        int noise = 0;
        auto next = [&] {
            // A device that sends endless bytes without a frame cannot hold us.
            if (++noise > kMaxBlockNoise)
                g_error.ThrowError(kErrProtocol);
            return GetByte();
        };
        while (next() != kBlockStart) {
        }
        for (;;) {
            uint8_t c = next();
            if (c == kBlockStart) {
                length = 0; // a new block starts
                continue;
            }
            if (c == kBlockEnd)
                break;
            if (c == kBlockEscape)
                c = static_cast<uint8_t>(next() - 3);
            if (length == kMaxBlock)
                g_error.ThrowError(kErrProtocol);
            m_blockBuf[length++] = c;
        }
        const uint8_t low = next();
        const uint8_t high = next();
        const uint16_t check = static_cast<uint16_t>(low | (high << 8));
        if (check == wexon::Crc16(m_blockBuf, static_cast<size_t>(length))) {
            PutByte(kBlockAccepted);
            m_pBlockData = m_blockBuf;
            m_lBlockAvail = length;
            return;
        }
        PutByte(kBlockAgain);
        if (--attempts == 0) {
            WaitAck();
            g_error.ThrowError(kErrProtocol);
        }
    }
}
