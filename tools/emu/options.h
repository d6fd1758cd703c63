// Command line of trellan-emu.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace emu {

enum class Opening { Full, Ack, Echo };
enum class FaultDirection { In, Out, Both };

struct Options {
    std::map<char, std::string> drives; // 'b' main memory, 'c' the card
    std::map<char, uint64_t> sizes;
    std::string link;
    unsigned baud = 0;
    bool noCard = false;
    bool cardWriteProtected = false;
    double loseRate = 0;
    double corruptRate = 0;
    long long silentAfter = -1;
    long refuseBlocks = -1;
    long nakBlocks = 0;
    std::set<long> nakAt; // places in the run's blocks received (1 the first) answered 0x01
    long nakAfter = 0; // blocks answered normally before the nakBlocks ones
    int nakEach = 0;   // sends of every block answered 0x01 before it is taken
    uint64_t seed = 1;
    std::string trace;
    Opening opening = Opening::Full;
    bool echobackOff = false;
    bool bareAck = false;
    FaultDirection faultDirection = FaultDirection::Both;
    bool faultBlocksOnly = false;
    bool help = false;
};

constexpr uint64_t kDefaultMainSize = 2 * 1024 * 1024;
constexpr uint64_t kDefaultCardSize = 8 * 1024 * 1024;

// Fills opts; false with a message in error for a bad command line.
bool ParseOptions(int argc, char** argv, Options& opts, std::string& error);
const char* HelpText();

} // namespace emu
