// Fault injection: lost and changed bytes at a seeded rate, silence after n bytes received,
// and the blocks the device answers "send again".
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <set>

#include "tools/emu/options.h"

namespace emu {

class Faults {
  public:
    explicit Faults(const Options& opts);

    // A byte the device sends, or nothing when it is lost on the way.
    std::optional<uint8_t> Outgoing(uint8_t b, bool inTransfer);
    // A byte from the program, or nothing when lost; counts toward the silence.
    std::optional<uint8_t> Incoming(uint8_t b, bool inTransfer);
    // True once more than silentAfter bytes have come in: the device ignores all input.
    bool Silent() const { return m_silentAfter >= 0 && m_received > m_silentAfter; }
    // True for each block at the places of nakAt, and for each of the nakBlocks blocks
    // received after the first nakAfter.
    bool NakThisBlock();

  private:
    std::optional<uint8_t> Apply(uint8_t b, bool direction, bool inTransfer);

    double m_lose;
    double m_corrupt;
    bool m_in;
    bool m_out;
    bool m_blocksOnly;
    long long m_silentAfter;
    long long m_received = 0;
    long m_naksLeft;
    std::set<long> m_nakAt;
    long m_blocks = 0;
    long m_takeFirst;
    std::mt19937_64 m_rng;
};

} // namespace emu
