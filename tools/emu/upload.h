// Receiving a file from the program: opening answer, total length, the filename block
// (check value plus 1), the data blocks, the end marker or the cancel.
#pragma once

#include <cstdint>
#include <string>

#include "tools/emu/frame.h"
#include "tools/emu/transfer.h"

namespace emu {

class Upload : public Transfer {
  public:
    Upload(Device& dev, std::string path, TimePoint now);
    ~Upload() override;
    void Receive(uint8_t b, TimePoint now) override;
    void Tick(TimePoint now) override;
    TimePoint Deadline() const override;

  private:
    enum class State { TotalLength, AwaitBlock, InBlock, EndMarker };
    void BlockArrived();
    void BlockFailed();
    bool AcceptFilenameBlock(const std::string& data);
    void Refuse(const char* ackLine);

    std::string m_path;
    State m_state = State::TotalLength;
    uint32_t m_total = 0;
    int m_totalBytes = 0;
    bool m_haveName = false;
    uint32_t m_size = 0;
    uint64_t m_stored = 0; // data bytes written to the file so far
    int m_file = -1;       // the file on the drive, open from the filename block on
    int m_failures = 0;    // failed sends of the current block, in a row
    long m_accepted = 0;
    BlockReader m_reader;
    TimePoint m_lastByte;
};

} // namespace emu
