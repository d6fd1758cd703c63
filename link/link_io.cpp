// The link's waits and its byte and line traffic. Every wait keeps its deadline on the
// 32-bit tick but blocks in poll() meanwhile, so a transfer does not spin a core.
#include "feedback/app_exception.h"
#include "link/block_frame.h"
#include "link/link_constants.h"
#include "link/link_errors.h"
#include "link/link_port.h"
#include "platform/run_state.h"
#include "platform/tick.h"
#include "platform/ui_hooks.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <thread>

namespace wexon {

uint32_t CLinkPort::SetTimeout(uint32_t milliseconds) {
    uint32_t old = m_dwTimeout;
    m_dwTimeout = milliseconds;
    m_dwDeadline = 0;
    return old;
}

void CLinkPort::StartTimer() {
    if (m_plTotal != nullptr && !m_bAttempt)
        *m_plTotal = static_cast<int32_t>(m_dwTimeout / 100);
    m_dwDeadline = m_dwTimeout == 0 ? 0 : platform::GetTickCount() + m_dwTimeout;
}

bool CLinkPort::TimeLeft() {
    const uint32_t now = platform::GetTickCount();
    const bool running = m_dwTimeout != 0 && platform::TickBefore(now, m_dwDeadline);
    if (m_plElapsed != nullptr && m_plTotal != nullptr) {
        // A connection attempt as a whole, not each of its waits, so its bar never runs
        // back; one that runs longer than planned keeps it full. Past a wait's deadline the
        // whole wait has elapsed (the unsigned difference would not say so).
        const uint32_t left = running ? m_dwDeadline - now : 0;
        const int32_t elapsed =
            m_bAttempt ? std::min(*m_plTotal, static_cast<int32_t>((now - m_dwAttemptStart) / 100))
                       : *m_plTotal - static_cast<int32_t>(left / 100);
        if (elapsed != *m_plElapsed) {
            *m_plElapsed = elapsed;
            ui::Broadcast(g_msgUpdateStatus);
        }
    }
    return running;
}

void CLinkPort::WaitForPort(bool forWrite) {
    const uint32_t now = platform::GetTickCount();
    int32_t left = static_cast<int32_t>(m_dwDeadline - now);
    if (left < 0)
        left = 0;
    // The progress shown while connecting moves in tenths of a second.
    if (m_plElapsed != nullptr && m_plTotal != nullptr && left > 100)
        left = 100;
    if (!forWrite && m_bPaced && !m_bSleptForNothing && m_nExpect > 1 &&
        platform::CommReadAhead(m_idComDev) == 0) {
        // A line that brings its bytes at its speed, and an answer whose length is known: one
        // sleep for the bytes still due, so that one read takes them all.
        if (platform::WaitCommBytes(m_idComDev, m_nExpect, left + 1) == 1) {
            m_bSlept = true;
            return;
        }
    }
    if (!forWrite && m_nTrickle >= kTrickleRun && !m_bSleptForNothing && left > kTrickleWait &&
        platform::CommReadAhead(m_idComDev) == 0) {
        // Bytes trickling in one at a time: waking for each would cost more than the wire
        // saves; the time of a few at the line's speed gathers them for one read.
        if (platform::WaitCommBytes(m_idComDev, kTrickleBytes, kTrickleWait) == 1) {
            m_bSlept = true;
            return;
        }
    }
    // One millisecond more than what is left, so the wait ends past the deadline, not on it.
    const int wait = left + 1;
    if (platform::WaitComm(m_idComDev, forWrite, wait) < 0) {
        // A hung-up or failed line: let the deadline end the wait without spinning on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, 20)));
    }
}

bool CLinkPort::RefreshStatus() {
    if (platform::GetCommError(m_idComDev, &m_comStat) != 0)
        m_comStat = platform::CommStat{};
    return true;
}

void CLinkPort::FlushInput() {
    if (platform::FlushComm(m_idComDev, 1) != 0)
        RefreshStatus();
}

void CLinkPort::SendRun(const uint8_t* bytes, size_t count, size_t cancelFrom, size_t dataEnd) {
    size_t sent = 0;
    while (sent < count) {
        // Once a cancel is requested the rest of the data is skipped, but a started escape
        // pair is finished (0x03 appears in block data only as the first byte of a pair).
        if (sent > cancelFrom && sent < dataEnd && bytes[sent - 1] != kBlockEscape &&
            platform::g_run.IsCancelRequested())
            sent = dataEnd;
        else if (sent == cancelFrom && sent < dataEnd && platform::g_run.IsCancelRequested())
            sent = dataEnd;
        if (sent >= count)
            break;
        // Each byte has its own wait for queue room, as a single byte write would.
        StartTimer();
        for (;;) {
            RefreshStatus();
            const int room = kQueueSize - static_cast<int>(m_comStat.cbOutQue);
            if (room >= kMinQueueRoom) {
                // room - 9 bytes keep at least 10 free before each of them.
                size_t chunk = std::min(count - sent, static_cast<size_t>(room - 9));
                if (platform::g_run.IsCancelRequested()) {
                    // Only up to the next point where a cancel takes effect.
                    if (sent < cancelFrom)
                        chunk = std::min(chunk, cancelFrom - sent);
                    else if (sent < dataEnd)
                        chunk = 1;
                }
                const int n =
                    platform::WriteComm(m_idComDev, bytes + sent, static_cast<int>(chunk));
                if (n < 0) {
                    RefreshStatus();
                    g_error.ThrowError(kErrProtocol);
                }
                if (n > 0) {
                    sent += static_cast<size_t>(n);
                    break;
                }
            }
            if (!TimeLeft())
                g_error.ThrowError(kErrNotResponding);
            WaitForPort(true);
        }
    }
}

bool CLinkPort::PutByte(uint8_t c) {
    m_nTrickle = 0; // an answer to this starts afresh
    m_nExpect = 0;
    SendRun(&c, 1);
    return true;
}

bool CLinkPort::PutString(const char* text) {
    ++m_commandsSent; // a command goes out: answers taken before may no longer hold
    m_nTrickle = 0;
    m_nExpect = 0;
    m_bPaced = false; // each exchange judges its line afresh
    FlushInput();
    const size_t length = std::strlen(text);
    if (length == 0)
        return true;
    // One write as a rule; the line's buffer may take it in parts.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    int n = platform::WriteComm(m_idComDev, bytes, static_cast<int>(length));
    if (n < 0) {
        RefreshStatus();
        g_error.ThrowError(kErrProtocol);
    }
    if (static_cast<size_t>(n) < length)
        SendRun(bytes + n, length - static_cast<size_t>(n));
    return true;
}

// The receive path asks the port for no queue figures: a read takes whatever has arrived (up
// to the port's read-ahead) in one call, and a byte already read ahead costs no call at all.
// Callers wait first (poll() returns at once when bytes are there, and is not called at all
// for bytes read ahead), so a byte that trickles in costs one poll and one read.
int CLinkPort::ReadAvailable(uint8_t* c) {
    const bool fetch = platform::CommReadAhead(m_idComDev) == 0;
    const int expected = m_nExpect;
    const int n = platform::ReadComm(m_idComDev, c, 1);
    if (n == 1) {
        ++m_dwBytesIn;
        if (m_nExpect > 0)
            --m_nExpect;
    }
    if (fetch) {
        const int fetched = n == 1 ? 1 + platform::CommReadAhead(m_idComDev) : 0;
        if (n == 1 && !m_bSlept) {
            // Woken by the first bytes of an answer: only a few of them while more are due
            // is a line at its speed; a burst is a line faster than that.
            if (fetched >= kBurstBytes)
                m_bPaced = false;
            else if (fetched < kTrickleBytes && fetched < expected)
                m_bPaced = true;
        }
        m_bSleptForNothing = m_bSlept && n != 1; // then the next wait watches the line
        m_bSlept = false;
        if (n == 1) {
            // A line that delivers a byte or two at each wake-up is a device sending at the
            // pace of the wire; after a run of such reads the next wait lets a few gather.
            if (fetched >= kBurstBytes)
                m_nTrickle = 0; // a line that delivers in bursts
            else if (fetched < kTrickleBytes || m_nTrickle >= kTrickleRun)
                ++m_nTrickle;
            else
                m_nTrickle = 0;
        }
    }
    if (n < 0) {
        // A hung-up line reads as an error at once; the wait's deadline decides, without
        // spinning on it.
        const uint32_t now = platform::GetTickCount();
        const int32_t left = static_cast<int32_t>(m_dwDeadline - now);
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 20)));
    }
    return n;
}

uint8_t CLinkPort::GetByte() {
    StartTimer();
    for (;;) {
        WaitForPort(false); // at once when a byte is there
        uint8_t c = 0;
        if (ReadAvailable(&c) == 1)
            return c;
        if (!TimeLeft())
            g_error.ThrowError(kErrNotResponding);
    }
}

int CLinkPort::FrameBytesDue(size_t expected) const {
    const size_t size = m_decoder.Size();
    size_t data = expected > size ? expected - size : 0;
    int more = 0; // start, end and check bytes still to come
    switch (m_decoder.GetState()) {
    case CFrameDecoder::State::hunting:
        more = 4;
        break;
    case CFrameDecoder::State::data:
        more = 3;
        break;
    case CFrameDecoder::State::escaped:
        more = 4;
        data = data > 0 ? data - 1 : 0;
        break;
    case CFrameDecoder::State::checkLow:
        return 2;
    default:
        return 1;
    }
    // Until frames have come, the share of random data: 3 bytes in 256 go out as pairs.
    const uint64_t escapes = data * (m_frameEscapes + 3) / (m_frameData + 256);
    return static_cast<int>(data + escapes) + more;
}

void CLinkPort::GatherFrame(size_t expected) {
    int noise = 0;
    int frameBytes = 0;
    // One byte to the decoder; true once the frame is complete.
    auto feed = [&](uint8_t c) {
        ++frameBytes;
        // A device that sends endless bytes without a frame cannot hold us.
        if (noise++ == kMaxBlockNoise)
            g_error.ThrowError(kErrProtocol);
        if (m_decoder.Feed(c) == CFrameDecoder::State::overflow)
            g_error.ThrowError(kErrProtocol);
        if (!m_decoder.Complete())
            return false;
        // What the frames carry beyond their data, start, end and check.
        const int plain = static_cast<int>(m_decoder.Size()) + 4;
        if (frameBytes > plain)
            m_frameEscapes += static_cast<uint64_t>(frameBytes - plain);
        m_frameData += m_decoder.Size();
        m_nExpect = 0;
        return true;
    };
    StartTimer();
    for (;;) {
        m_nExpect = FrameBytesDue(expected);
        WaitForPort(false); // at once when bytes are read ahead
        uint8_t c = 0;
        if (ReadAvailable(&c) == 1) {
            // All that came in one read; bytes read ahead cost no call. Each byte has its
            // own wait, as GetByte gives it.
            do {
                if (feed(c))
                    return;
            } while (platform::CommReadAhead(m_idComDev) > 0 && ReadAvailable(&c) == 1);
            StartTimer();
            continue;
        }
        if (!TimeLeft())
            g_error.ThrowError(kErrNotResponding);
    }
}

bool CLinkPort::GetLine(char* buffer) {
    for (int i = 0; i < kLineBufferSize; ++i) {
        const uint8_t c = GetByte();
        if (c == '\r' || c == '\n' || c == '\0' || i == kLineBufferSize - 1) {
            // The last byte of the buffer ends the line and holds its NUL.
            buffer[i] = '\0';
            return true;
        }
        buffer[i] = static_cast<char>(c);
    }
    return true;
}

namespace {
bool IsEndLine(std::string_view line) {
    return line.starts_with(kAckLine) || line.starts_with(kNakLine) || line.starts_with(kExitLine);
}
} // namespace

void CLinkPort::ReadLine(char* buffer, bool flushBehindAck) {
    // 255 characters are kept; the rest of a longer line is dropped. A ';' that ends a line
    // stays its last character even then, as the callers judge lines by it.
    constexpr size_t kKeep = kReplySize - 1;
    size_t length = 0;
    buffer[0] = '\0';
    StartTimer();
    for (;;) {
        WaitForPort(false); // at once when bytes are there
        for (unsigned count = 1;; ++count) {
            // A flood without a line end must not outlast the line's wait either.
            if (count % 256 == 0 && !TimeLeft())
                g_error.ThrowError(kErrNotResponding);
            // One read a wake-up takes all that has come; once it is used up the queue has
            // run dry for now (asking the line again at once would find nothing).
            if (count > 1 && platform::CommReadAhead(m_idComDev) == 0)
                break;
            uint8_t c = 0;
            if (ReadAvailable(&c) != 1)
                break; // the queue ran dry (or the read failed): wait again
            if (c == '\n') {
                if (length > 0)
                    return;
                continue;
            }
            if (c == '\r')
                continue;
            if (length < kKeep)
                buffer[length++] = static_cast<char>(c);
            else if (c == ';')
                buffer[kKeep - 1] = ';';
            buffer[length] = '\0';
            if (c == ';')
                return;
        }
        if (length > 0 && IsEndLine(buffer)) {
            if (flushBehindAck)
                FlushInput();
            return;
        }
        if (!TimeLeft())
            g_error.ThrowError(kErrNotResponding);
    }
}

void CLinkPort::ExpectBytes(int count) {
    m_nExpect = count;
}

bool CLinkPort::ReadReply(char* buffer) {
    ReadLine(buffer, true);
    return true;
}

void CLinkPort::WaitAckLine(bool flushBehindAck) {
    // A device that keeps sending other lines cannot hold the wait forever.
    for (int skipped = 0; skipped < kMaxSkippedLines; ++skipped) {
        if (m_nExpect == 0)
            ExpectBytes(static_cast<int>(std::strlen(kAckLine)) + 2); // and its line end
        ReadLine(m_szAckLine, flushBehindAck);
        const std::string_view line = m_szAckLine;
        if (line.starts_with(kAckLine) || line.starts_with(kNakLine))
            return;
        if (line.starts_with(kExitLine))
            g_error.ThrowError(kErrDeviceRefused);
    }
    g_error.ThrowError(kErrProtocol);
}

void CLinkPort::WaitAck() {
    WaitAckLine(true);
}

} // namespace wexon
