// The pseudo-terminal the program opens as its serial port: the emulator keeps the master
// (and a handle on the slave, so the line stays raw and never hangs up between clients).
#pragma once

#include <string>

namespace emu {

class PtyPort {
  public:
    PtyPort() = default;
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;
    ~PtyPort();

    // False with the system's message on failure.
    bool Open(std::string& error);
    // Makes linkPath a symbolic link to the slave; it is removed again by the destructor.
    bool Link(const std::string& linkPath, std::string& error);

    int Master() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_link;
};

} // namespace emu
