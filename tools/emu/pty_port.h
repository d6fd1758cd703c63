// The pseudo-terminal the program opens as its serial port. The emulator keeps the master and
// a handle on the slave, so the line stays raw and never hangs up between clients, and it
// watches the slave's opens and closes: when the last client has closed it, the exclusive
// flag a client set (TIOCEXCL outlives its descriptor while the master is open) is cleared
// and the line flushed, so that the next client can open the port.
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
    // Readable when clients opened or closed the slave; -1 when it cannot be watched.
    int WatchFd() const { return m_watch; }
    // Reads the open and close events; true when the last client has just closed the slave
    // (its exclusive flag is then cleared and the line flushed).
    bool ClientsLeft();
    const std::string& SlavePath() const { return m_slavePath; }

  private:
    int m_master = -1;
    int m_slave = -1;
    int m_watch = -1;
    long m_clients = 0;
    std::string m_slavePath;
    std::string m_link;
};

} // namespace emu
