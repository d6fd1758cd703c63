// Splits the byte stream of command mode into commands: ESC, letters and argument, then '!';
// the transfer commands ESC "XF" 0x01/0x04 carry a file name ended by a NUL instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace emu {

struct Command {
    enum class Kind { Text, Upload, Download };
    Kind kind = Kind::Text;
    std::string name; // "AKon", "LM", ... ("XF" for transfers)
    std::string arg;  // path or other argument; the file name for transfers
    bool overlong = false;
};

class CommandParser {
  public:
    static constexpr size_t kMaxBody = 1024;

    // A completed command, or nothing while one is still coming (or the byte is noise).
    std::optional<Command> Feed(uint8_t b);
    void Reset();
    bool Collecting() const { return m_state != State::Idle; }

  private:
    enum class State { Idle, Body, FileName };
    std::optional<Command> Finish();

    State m_state = State::Idle;
    Command::Kind m_kind = Command::Kind::Text;
    std::string m_body;
    bool m_overlong = false;
};

// Splits a command body into its name and argument.
Command SplitCommand(const std::string& body);

} // namespace emu
