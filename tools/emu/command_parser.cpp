/*
 * Builds Command values from a stream of single bytes. Feed gathers what follows an ESC in m_body,
 * Finish packs it when the end byte comes and resets the parser, and SplitCommand divides a text
 * body into name and argument.
 */
#include "tools/emu/command_parser.h"

#include <array>
#include <string_view>

namespace emu {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kTerminator = '!';

// Mode switches are whole words; every other command is two letters and its argument.
constexpr std::array<std::string_view, 6> kWords = {"AKon", "AKoff", "AK", "EBon", "EBoff", "EB"};

} // namespace

Command SplitCommand(const std::string& body) {
    Command cmd;
    // The whole words are tried before the two-letter split, otherwise "AKon" would become "AK"
    // with the argument "on". A body such as "LMb:\games" matches none and becomes "LM" and
    // "b:\games".
    for (std::string_view word : kWords) {
        if (body == word) {
            cmd.name = body;
            return cmd;
        }
    }
    cmd.name = body.substr(0, 2);
    if (body.size() > 2)
        cmd.arg = body.substr(2);
    return cmd;
}

void CommandParser::Reset() {
    m_state = State::Idle;
    m_body.clear();
    m_overlong = false;
}

std::optional<Command> CommandParser::Finish() {
    Command cmd;
    if (m_kind == Command::Kind::Text) {
        cmd = SplitCommand(m_body);
    } else {
        cmd.kind = m_kind;
        cmd.name = "XF";
        cmd.arg = m_body;
    }
    cmd.overlong = m_overlong;
    Reset();
    return cmd;
}

std::optional<Command> CommandParser::Feed(uint8_t b) {
    if (b == kEsc) {
        // A new command starts; whatever was collected was broken (no name holds an ESC).
        m_state = State::Body;
        m_kind = Command::Kind::Text;
        m_body.clear();
        m_overlong = false;
        return std::nullopt;
    }
    switch (m_state) {
    case State::Idle:
        return std::nullopt; // noise between commands
    case State::Body:
        // The marker byte counts only directly after "XF". From then on '!' is an ordinary
        // character of the file name.
        if (m_body == "XF" && (b == 0x01 || b == 0x04)) {
            m_kind = b == 0x01 ? Command::Kind::Upload : Command::Kind::Download;
            m_body.clear();
            m_state = State::FileName;
            return std::nullopt;
        }
        if (b == kTerminator)
            return Finish();
        break;
    case State::FileName:
        if (b == 0x00)
            return Finish();
        break;
    }
    // Bytes beyond kMaxBody are dropped, but collecting goes on so that the end byte is still
    // recognised.
    if (m_body.size() < kMaxBody)
        m_body.push_back(static_cast<char>(b));
    else
        m_overlong = true;
    return std::nullopt;
}

} // namespace emu
