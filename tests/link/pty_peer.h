#pragma once
// A scripted device on the far end of a pseudo-terminal: the test writes what the device
// says and reads what the program sent, on a thread of its own.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class PtyPeer {
  public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const std::string& Path() const { return m_path; }
    int SlaveFd() const { return m_slave; } // held open by the peer, never read

    // Runs the script on the peer's thread; Join waits for it.
    void Run(std::function<void(PtyPeer&)> script);
    void Join();

    // --- for scripts
    // Reads exactly n bytes; false when they do not come within the time.
    bool Read(std::vector<uint8_t>& out, size_t n, int timeoutMs = 5000);
    // Reads until what came ends with `end`; the bytes read, without a timeout match "".
    std::string ReadUntil(const std::string& end, int timeoutMs = 5000);
    void Write(const std::string& bytes);
    void Write(const std::vector<uint8_t>& bytes);
    // What the program sent, everything the script has read so far.
    std::string m_received;

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::thread m_thread;
};
