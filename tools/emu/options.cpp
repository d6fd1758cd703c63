/*
 * Turns the command line into an Options value, or into one error message for the caller to print.
 * ParseOptions walks the arguments once, passes values to small strict parsers and lets its need
 * helper step over a value that was accepted. The parsers write their result only as far as they
 * get, and nothing is rolled back, so opts is fit for use only after a true return. Whether a
 * drive folder exists is not checked here.
 */
#include "tools/emu/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace emu {

namespace {

// Reads a whole decimal number no greater than max; out keeps its old value on failure. Empty text
// is refused up front because strtoull would give 0 with end already at the terminator, which
// looks like success. A leading minus is refused because strtoull would wrap it: "-1" would become
// the largest value.
bool ParseUnsigned(const char* text, unsigned long long max, unsigned long long& out) {
    if (!text || !*text || *text == '-')
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // fail a good number. The check matters most when max is the largest value, which is also what
    // an overflow returns.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > max)
        return false;
    out = v;
    return true;
}

// Takes a probability from 0 to 1, both ends included, and leaves out alone on failure.
bool ParseRate(const char* text, double& out) {
    if (!text || !*text)
        return false;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // Written as a negated range test so that "nan", which strtod accepts, is refused too: its
    // comparisons are all false.
    if (*end != '\0' || !(v >= 0.0 && v <= 1.0))
        return false;
    out = v;
    return true;
}

// "b=VALUE" with a drive letter b or c.
bool SplitDrive(const char* text, char& letter, const char*& value) {
    // Three characters are the least that can hold a letter, "=" and a value, so "b=" fails here.
    if (!text || std::strlen(text) < 3 || text[1] != '=')
        return false;
    // Setting this bit lowers an ASCII capital, so "B=dir" and "b=dir" name the same drive.
    letter = static_cast<char>(text[0] | 0x20);
    // Points into text rather than copying, so it is good only as long as the argument itself.
    value = text + 2;
    return letter == 'b' || letter == 'c';
}

// "K,K,..." of numbers from 1.
bool ParseList(const char* text, std::set<long>& out) {
    // For "2,5" the first pass stores 2 and leaves "5", the second stores 5 and finds no comma.
    // Numbers already stored stay in out when a later one is bad, and repeats collapse in the set.
    if (!text || !*text)
        return false;
    std::string_view rest = text;
    while (true) {
        size_t comma = rest.find(',');
        // Without a comma the count is npos, which takes all the rest. The copy gives
        // ParseUnsigned the terminated string it needs.
        std::string item(rest.substr(0, comma));
        unsigned long long v = 0;
        if (!ParseUnsigned(item.c_str(), 1L << 30, v) || v == 0)
            return false;
        out.insert(static_cast<long>(v));
        if (comma == std::string_view::npos)
            return true;
        // After a trailing comma, as in "3,", the rest is empty and the next pass refuses it.
        rest.remove_prefix(comma + 1);
    }
}

} // namespace

// A string literal, so the caller must not free it. The default sizes in the text are written out
// by hand and have to change together with kDefaultMainSize and kDefaultCardSize.
const char* HelpText() {
    return "Usage: trellan-emu --drive b=DIR [options]\n"
           "Emulates the Trellan 100 transfer application (PC-connect mode) on a\n"
           "pseudo-terminal. Prints one line \"PTY /dev/pts/N\" and serves until\n"
           "SIGTERM or SIGINT.\n"
           "\n"
           "Drives:\n"
           "  --drive b=DIR            main memory b: served from host folder DIR (required)\n"
           "  --drive c=DIR            the card c: served from DIR (none: no card)\n"
           "  --size b=BYTES           drive size for the free-space answer\n"
           "                           (default b: 2097152, c: 8388608)\n"
           "  --no-card                no card in the slot, even with --drive c\n"
           "  --card-write-protected   the card refuses every write\n"
           "\n"
           "Link:\n"
           "  --link PATH              also make PATH a symbolic link to the pty (removed on "
           "exit)\n"
           "  --baud N                 pace both directions at N baud, 10 bits a byte (0: "
           "unpaced)\n"
           "  --opening full|ack|echo  handshake answer that reaches the program: both lines\n"
           "                           (default), only the acknowledgement of \"AKon\", or\n"
           "                           only \"Echoback = on\"\n"
           "  --echoback-off           answer \"Echoback = off\" (the program must refuse)\n"
           "  --bare-ack               send command acknowledgements without CR LF\n"
           "\n"
           "Faults (bytes counted as they cross the pty):\n"
           "  --lose-rate R            drop each byte with probability R (0..1)\n"
           "  --corrupt-rate R         change each byte with probability R (0..1)\n"
           "  --fault-direction in|out|both  which direction the two rates apply to (both)\n"
           "  --fault-blocks-only      apply the rates only while a file transfer runs\n"
           "  --silent-after N         ignore everything after N bytes received (the\n"
           "                           program's handshake is 12 bytes)\n"
           "  --refuse-blocks N        in every upload accept N blocks (the filename block\n"
           "                           counts), answer the next one 0x02 (refused)\n"
           "  --nak-blocks N           answer 0x01 (send again) to the first N blocks received\n"
           "                           (a block sent again counts again)\n"
           "  --nak-at K[,K...]        answer 0x01 to the K-th block received in the run (1 is\n"
           "                           the first; a block sent again counts anew)\n"
           "  --nak-after K            take the first K blocks received before --nak-blocks\n"
           "                           starts\n"
           "  --nak-each N             answer 0x01 to the first N sends of every block of every\n"
           "                           upload (3: every upload fails at its filename block)\n"
           "  --seed N                 seed of the fault generator (default 1)\n"
           "\n"
           "  --trace FILE             log bytes and exchanges to FILE (one line\n"
           "                           \"command NAME [ARGUMENT]\" per command received)\n"
           "  --help                   this text\n";
}

// Options may come in any order. A repeated one replaces the earlier value, except that --nak-at
// adds to its set and --drive and --size replace per letter.
bool ParseOptions(int argc, char** argv, Options& opts, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view opt = argv[i];
        // Only a look ahead: options without a value leave i alone, so the next argument is still
        // read as an option.
        const char* val = i + 1 < argc ? argv[i + 1] : nullptr;
        // Takes the result of a check that has already run. On success it moves i past the value,
        // which would otherwise be read as the next option; on failure i still points at the
        // option, so the message names it.
        auto need = [&](bool ok) {
            if (!ok)
                error = std::string("bad or missing value for ") + argv[i];
            else if (val)
                ++i;
            return ok;
        };
        unsigned long long n = 0;
        char letter = 0;
        const char* value = nullptr;
        if (opt == "--help" || opt == "-h") {
            // Parsing goes on after this, so a bad option later on the line is still reported
            // instead of the help.
            opts.help = true;
        } else if (opt == "--drive") {
            if (!need(SplitDrive(val, letter, value) && *value))
                return false;
            opts.drives[letter] = value;
        } else if (opt == "--size") {
            // SplitDrive has to succeed first, as it sets the value that ParseUnsigned reads:
            // "c=4096" gives letter c and n 4096.
            if (!need(SplitDrive(val, letter, value) && ParseUnsigned(value, 0x7FFFFFFF, n)))
                return false;
            opts.sizes[letter] = n;
        } else if (opt == "--link") {
            if (!need(val && *val))
                return false;
            opts.link = val;
        } else if (opt == "--baud") {
            // 0 is accepted and leaves the line unpaced, since Pacer then uses a byte time of
            // zero.
            if (!need(ParseUnsigned(val, 4000000, n)))
                return false;
            opts.baud = static_cast<unsigned>(n);
        } else if (opt == "--no-card") {
            opts.noCard = true;
        } else if (opt == "--card-write-protected") {
            opts.cardWriteProtected = true;
        } else if (opt == "--lose-rate") {
            if (!need(ParseRate(val, opts.loseRate)))
                return false;
        } else if (opt == "--corrupt-rate") {
            if (!need(ParseRate(val, opts.corruptRate)))
                return false;
        } else if (opt == "--silent-after") {
            // The limit keeps the cast below positive; a negative count would switch the silence
            // off. With 0 the very first byte received already makes Faults silent.
            if (!need(ParseUnsigned(val, 1ULL << 62, n)))
                return false;
            opts.silentAfter = static_cast<long long>(n);
        } else if (opt == "--refuse-blocks") {
            // This limit, used for the other block counts too, fits even a 32-bit long.
            if (!need(ParseUnsigned(val, 1L << 30, n)))
                return false;
            opts.refuseBlocks = static_cast<long>(n);
        } else if (opt == "--nak-blocks") {
            if (!need(ParseUnsigned(val, 1L << 30, n)))
                return false;
            opts.nakBlocks = static_cast<long>(n);
        } else if (opt == "--nak-at") {
            // Parsed straight into opts, so several --nak-at options add up: 2 and then 5 refuse
            // both places.
            if (!need(ParseList(val, opts.nakAt)))
                return false;
        } else if (opt == "--nak-after") {
            if (!need(ParseUnsigned(val, 1L << 30, n)))
                return false;
            opts.nakAfter = static_cast<long>(n);
        } else if (opt == "--nak-each") {
            if (!need(ParseUnsigned(val, 3, n)))
                return false;
            opts.nakEach = static_cast<int>(n);
        } else if (opt == "--seed") {
            // The full 64-bit range is allowed, so only overflow or malformed text is refused.
            if (!need(ParseUnsigned(val, ~0ULL, n)))
                return false;
            opts.seed = n;
        } else if (opt == "--trace") {
            if (!need(val && *val))
                return false;
            opts.trace = val;
        } else if (opt == "--opening") {
            // A string_view must not be built from a null pointer; a missing value becomes empty
            // text, which matches no choice and is reported by need.
            std::string_view v = val ? val : "";
            if (!need(v == "full" || v == "ack" || v == "echo"))
                return false;
            opts.opening = v == "full" ? Opening::Full : v == "ack" ? Opening::Ack : Opening::Echo;
        } else if (opt == "--echoback-off") {
            opts.echobackOff = true;
        } else if (opt == "--bare-ack") {
            opts.bareAck = true;
        } else if (opt == "--fault-direction") {
            std::string_view v = val ? val : "";
            if (!need(v == "in" || v == "out" || v == "both"))
                return false;
            // Faults switches a direction off only when the other one is named, so Both leaves the
            // two active.
            opts.faultDirection = v == "in"    ? FaultDirection::In
                                  : v == "out" ? FaultDirection::Out
                                               : FaultDirection::Both;
        } else if (opt == "--fault-blocks-only") {
            opts.faultBlocksOnly = true;
        } else {
            // Also reached by a stray word that is no option, as there are no positional
            // arguments.
            error = std::string("unknown option ") + argv[i];
            return false;
        }
    }
    // Checked after the loop because --drive may stand anywhere on the line; --help lifts the
    // requirement so that it works alone.
    if (!opts.help && opts.drives.find('b') == opts.drives.end()) {
        error = "--drive b=DIR is required";
        return false;
    }
    return true;
}

} // namespace emu
