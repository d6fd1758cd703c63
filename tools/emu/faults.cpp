/*
 * Decides which bytes are lost or altered on the line and which blocks get a "send again" answer.
 * Outgoing and Incoming both end in Apply and draw from one random generator, so draws made for
 * one direction shift those for the other. The block counters run on for the object's whole life.
 */
#include "tools/emu/faults.h"

namespace emu {

Faults::Faults(const Options& opts)
    : m_lose(opts.loseRate), m_corrupt(opts.corruptRate),
      m_in(opts.faultDirection != FaultDirection::Out),
      m_out(opts.faultDirection != FaultDirection::In), m_blocksOnly(opts.faultBlocksOnly),
      m_silentAfter(opts.silentAfter), m_naksLeft(opts.nakBlocks), m_nakAt(opts.nakAt),
      m_takeFirst(opts.nakAfter), m_rng(opts.seed) {}

std::optional<uint8_t> Faults::Apply(uint8_t b, bool direction, bool inTransfer) {
    if (!direction || (m_blocksOnly && !inTransfer) || (m_lose <= 0 && m_corrupt <= 0))
        return b;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    if (m_lose > 0 && chance(m_rng) < m_lose)
        return std::nullopt;
    if (m_corrupt > 0 && chance(m_rng) < m_corrupt) {
        // Starts at 1 because XOR with 0 would leave the byte as it was.
        std::uniform_int_distribution<int> flip(1, 255);
        return static_cast<uint8_t>(b ^ flip(m_rng));
    }
    return b;
}

std::optional<uint8_t> Faults::Outgoing(uint8_t b, bool inTransfer) {
    return Apply(b, m_out, inTransfer);
}

std::optional<uint8_t> Faults::Incoming(uint8_t b, bool inTransfer) {
    // Counted before any loss, so a byte dropped by Apply still moves the silence nearer.
    ++m_received;
    if (Silent())
        return std::nullopt;
    return Apply(b, m_in, inTransfer);
}

bool Faults::NakThisBlock() {
    ++m_blocks;
    if (m_nakAt.count(m_blocks))
        return true;
    // With nakAfter 2 and nakBlocks 1, blocks 1 and 2 pass and block 3 is refused.
    if (m_takeFirst > 0) {
        --m_takeFirst;
        return false;
    }
    if (m_naksLeft <= 0)
        return false;
    --m_naksLeft;
    return true;
}

} // namespace emu
