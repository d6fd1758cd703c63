// Framed blocks over the link: sending with the device's answers, receiving with ours.
#include "feedback/app_exception.h"
#include "link/block_frame.h"
#include "link/link_constants.h"
#include "link/link_errors.h"
#include "link/link_port.h"
#include "platform/run_state.h"

#include <algorithm>

namespace wexon {

uint16_t CLinkPort::Crc16(const uint8_t* data, int16_t count) {
    return count > 0 ? wexon::Crc16(data, static_cast<size_t>(count)) : 0;
}

uint32_t CLinkPort::SendBlocks(const uint8_t* data, int32_t count, bool bFilenameBlock) {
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

void CLinkPort::ReceiveBlock(size_t expected) {
    expected = std::min(expected, static_cast<size_t>(kMaxBlock));
    for (int attempts = 3;;) {
        m_decoder.Reset();
        GatherFrame(expected);
        if (m_decoder.CheckMatches()) {
            PutByte(kBlockAccepted);
            return;
        }
        PutByte(kBlockAgain);
        if (--attempts == 0) {
            WaitAck();
            g_error.ThrowError(kErrProtocol);
        }
    }
}

} // namespace wexon
