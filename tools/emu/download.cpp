/*
 * Runs the sending side of one file transfer as a state machine driven by incoming bytes and by
 * the clock. The constructor opens the file and sends the opening; the first 0xFF that comes back
 * releases the size and the first block, and further ones move on block by block until two zero
 * bytes mark the end. Receive and Tick share m_block, the unencoded data in flight, so a refusal
 * and a timeout lead to the same resend.
 */
#include "tools/emu/download.h"

#include "tools/emu/device.h"
#include "tools/emu/frame.h"

namespace emu {

namespace {

constexpr int kAttempts = 3;
// How long a block waits for its answer once it is on the wire.
constexpr std::chrono::seconds kAnswerWait{3};

} // namespace

Download::Download(Device& dev, std::string path, TimePoint)
    : Transfer(dev), m_path(std::move(path)) {
    m_dev.Send("\xff");
    std::filesystem::path host;
    uint64_t size = 0;
    // The limit keeps the cast to m_size lossless: the largest size accepted is 2147483647 bytes.
    if (m_dev.Store().FindFile(m_path, host, size) != StoreResult::Ok || size > 0x7FFFFFFF) {
        m_dev.Log().Event("download: no such file " + m_path);
        EndWith(0x00, Device::kNakLine);
        return;
    }
    m_file.open(host, std::ios::binary);
    if (!m_file) {
        EndWith(0x00, Device::kNakLine);
        return;
    }
    m_size = static_cast<uint32_t>(size);
    m_dev.Send("\xff\x01");
    m_dev.Send(m_path);
    m_dev.Send(std::string(1, '\0'));
}

void Download::SendBlock(TimePoint now) {
    auto* p = reinterpret_cast<const uint8_t*>(m_block.data());
    m_dev.Send(EncodeBlock(p, m_block.size(), 0));
    // The block takes its time on a paced line before the answer can come.
    double perByte = m_dev.Opts().baud ? 10.0 / m_dev.Opts().baud : 0.0;
    // Worst case of an encoded block: every data byte doubled by escaping, plus two marks and two
    // check bytes. At 9600 baud, 1000 data bytes allow 2004 * 10 / 9600, about 2.09 seconds, on
    // top of kAnswerWait.
    auto onWire = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(perByte * static_cast<double>(m_block.size() * 2 + 4)));
    m_answerDue = now + kAnswerWait + onWire;
    m_state = State::AwaitAnswer;
}

void Download::SendNextBlock(TimePoint now) {
    // True at once for an empty file: its four size bytes are followed directly by the end mark.
    if (m_sent == m_size) {
        m_dev.Send(std::string(2, '\0')); // end of the file
        m_state = State::AwaitEnd;
        m_answerDue = TimePoint::max();
        return;
    }
    size_t n = std::min<size_t>(kMaxBlockData, m_size - m_sent);
    m_block.assign(n, '\0');
    m_file.read(m_block.data(), static_cast<std::streamsize>(n));
    // The size is already announced, so a short read can't pass as a shorter file.
    if (static_cast<size_t>(m_file.gcount()) != n) {
        m_dev.Log().Event("download: the file shrank while it was being sent");
        EndWithLine(Device::kNakLine);
        return;
    }
    m_failures = 0;
    SendBlock(now);
}

void Download::BlockFailed(TimePoint now) {
    // Refusals and timeouts count together, from zero for each new block. A block goes out three
    // times at most: the third failure ends the transfer.
    if (++m_failures >= kAttempts) {
        m_dev.Log().Event("download: three failed blocks, giving up");
        EndWithLine(Device::kNakLine);
        return;
    }
    SendBlock(now);
}

void Download::Receive(uint8_t b, TimePoint now) {
    // Anything but the answers below is line noise, a new program's commands too.
    switch (m_state) {
    case State::AwaitGo:
        if (b == 0xFF) {
            std::string size;
            // Low byte first: a size of 0x00012345 goes out as 45 23 01 00.
            for (int i = 0; i < 4; ++i)
                size.push_back(static_cast<char>((m_size >> (8 * i)) & 0xFF));
            m_dev.Send(size);
            SendNextBlock(now);
        }
        break;
    case State::AwaitAnswer:
        if (b == 0xFF) {
            m_sent += static_cast<uint32_t>(m_block.size());
            SendNextBlock(now);
        } else if (b == 0x01) {
            m_dev.Log().Event("download: block asked for again");
            BlockFailed(now);
        } else if (b == 0x02) {
            m_dev.Log().Event("download cancelled");
            EndWith(0x02, Device::kAckLine);
        }
        break;
    case State::AwaitEnd:
        if (b == 0x00) {
            m_dev.Log().Event("download complete " + m_path);
            EndWith(0x02, Device::kAckLine);
        } else if (b == 0x02) {
            m_dev.Log().Event("download cancelled");
            EndWith(0x02, Device::kAckLine);
        }
        break;
    }
}

void Download::Tick(TimePoint now) {
    if (m_finished)
        return;
    if (m_state == State::AwaitAnswer && now >= m_answerDue) {
        m_dev.Log().Event("download: no answer to the block");
        BlockFailed(now);
    }
}

Transfer::TimePoint Download::Deadline() const {
    return m_state == State::AwaitAnswer ? m_answerDue : TimePoint::max();
}

} // namespace emu
