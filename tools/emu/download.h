// Sending a file to the program: opening answers, the size, the blocks one at a time (each
// sent again on 0x01 or when no answer comes), the end exchange or the cancel. Like the
// device, it waits for the go and for the end's answer however long they take, and gives up
// only on a block three times unanswered.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "tools/emu/transfer.h"

namespace emu {

class Download : public Transfer {
  public:
    Download(Device& dev, std::string path, TimePoint now);
    void Receive(uint8_t b, TimePoint now) override;
    void Tick(TimePoint now) override;
    TimePoint Deadline() const override;

  private:
    enum class State { AwaitGo, AwaitAnswer, AwaitEnd };
    void SendNextBlock(TimePoint now);
    void SendBlock(TimePoint now);
    void BlockFailed(TimePoint now);

    std::string m_path;
    std::ifstream m_file;
    State m_state = State::AwaitGo;
    uint32_t m_size = 0;
    uint32_t m_sent = 0;
    std::string m_block; // data of the block waiting for its answer
    int m_failures = 0;
    TimePoint m_answerDue = TimePoint::max();
};

} // namespace emu
