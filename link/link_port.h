#pragma once
// The cable itself: the port and its settings, the waits, bytes and reply lines, the
// handshake, and framed blocks. It knows no command beyond the handshake and the exit line,
// and nothing of what the device holds.
#include "link/block_frame.h"
#include "link/link_constants.h"
#include "platform/serial_port.h"

#include <cstddef>
#include <cstdint>

namespace wexon {

class CLinkPort {
  public:
    CLinkPort();
    // Says goodbye to a connected device and closes the port; the error record stays as it
    // was.
    ~CLinkPort();
    CLinkPort(const CLinkPort&) = delete;
    CLinkPort& operator=(const CLinkPort&) = delete;

    // --- the port
    void SetPortAndBaud(int16_t port, int16_t baud);
    int16_t Port() const { return m_nPort; }
    // No port chosen: the next Connect takes the default one.
    void ForgetPort() { m_nPort = 0; }
    uint16_t Baud() const { return m_nBaud; }
    // Opens the port (COM2 at 9600 when none was set), shakes hands and, while it does,
    // shows the wait in *plElapsed of *plTotal (tenths of a second; both may be NULL).
    bool Connect(int32_t* plElapsed, int32_t* plTotal);
    // Opens the device path and sets it to the port's speed, without the handshake; raises
    // with the port's own messages, naming shownName (the device path when NULL).
    void Open(const char* devicePath, const char* shownName = nullptr);
    // A port opened by Open taken as a device that answered: the exit line goes out when it
    // closes, and CheckLink shakes hands.
    void TakeAsUp() { m_bConnected = m_idComDev >= 0 ? 1 : 0; }
    void Disconnect(bool bSendExit);
    // The port and speed in use, and whether the device still answers the handshake (a
    // device that does not is disconnected).
    bool CheckLink(int16_t* pPort, int16_t* pBaud);
    bool IsConnected() const { return m_bConnected != 0; }
    int16_t PortId() const { return m_idComDev; }
    // devicePath is what the port name reaches; message 55 names it.
    static void CheckOpenResult(int16_t id, const char* devicePath);
    bool Handshake();

    // --- waits
    uint32_t SetTimeout(uint32_t milliseconds);
    uint32_t Timeout() const { return m_dwTimeout; }
    void StartTimer();
    bool TimeLeft();
    // Where the current waits show their progress (tenths of a second); NULL for none.
    void SetProgress(int32_t* plElapsed, int32_t* plTotal);
    bool ShowsProgress() const { return m_plElapsed != nullptr || m_plTotal != nullptr; }

    // --- bytes and lines
    bool RefreshStatus();
    void FlushInput();
    bool PutByte(uint8_t c);
    // A command's text: the input queue is emptied first, and it counts as a command sent.
    bool PutString(const char* text);
    // Sends bytes under the transmit-queue rule in as few writes as it allows. Bytes from
    // cancelFrom to dataEnd are a block's escaped data: once a cancel is requested the rest
    // of them is skipped (a started escape pair is finished) and the send goes on at dataEnd.
    void SendRun(const uint8_t* bytes, size_t count, size_t cancelFrom = 0, size_t dataEnd = 0);
    // The device's answer now under way will most likely bring count bytes: on a line that
    // brings them at its speed, the reads of them wait for them all at once. A hint only:
    // what is read, and every time-out, stay as they are. Anything sent ends it.
    void ExpectBytes(int count);
    uint8_t GetByte();
    bool GetLine(char* buffer);   // kLineBufferSize bytes
    bool ReadReply(char* buffer); // kReplySize bytes
    void WaitAck();
    // WaitAck whose own failure leaves the error record as it was: after a device error, or
    // where no failure counts.
    void WaitAckKeepingError();
    // The last line read while waiting for an acknowledgement.
    const char* AckLine() const { return m_szAckLine; }
    // Bytes received since the start, wrapping.
    uint32_t BytesIn() const { return m_dwBytesIn; }
    // Texts sent since the start (PutString), wrapping: an answer taken at one count holds
    // while the count stays.
    uint32_t CommandsSent() const { return m_commandsSent; }

    // --- framed blocks
    uint16_t Crc16(const uint8_t* data, int16_t count);
    uint32_t SendBlocks(const uint8_t* data, int32_t count, bool bFilenameBlock);
    // One block, answered; its data stays in BlockData() until the next one. expected is how
    // many data bytes the block will most likely carry: on a line that brings its bytes at
    // its speed the wait lets about that many gather, whatever the block then holds.
    void ReceiveBlock(size_t expected = kMaxBlock);
    const uint8_t* BlockData() const { return m_decoder.Data(); }
    size_t BlockSize() const { return m_decoder.Size(); }

  private:
    int16_t m_idComDev = -1;
    int16_t m_nPort = 0;
    uint16_t m_nBaud = 0;
    int16_t m_bConnected = 0;
    platform::CommDcb m_dcb{};
    char m_szReply[kReplySize] = {};
    char m_szAckLine[kReplySize] = {};
    uint32_t m_dwTimeout = 0;
    uint32_t m_dwDeadline = 0;
    uint32_t m_dwBytesIn = 0;
    uint32_t m_commandsSent = 0;
    platform::CommStat m_comStat{};
    int32_t* m_plElapsed = nullptr;
    int32_t* m_plTotal = nullptr;
    // A connection attempt shows its progress as one whole: tenths of a second since it
    // began, of the whole attempt.
    bool m_bAttempt = false;
    uint32_t m_dwAttemptStart = 0;
    CFrameDecoder m_decoder;

    // Blocks until the port is ready or the current wait ends; never spins.
    void WaitForPort(bool forWrite);
    // One byte if one has come (1), none yet (0), or a failed line (-1, after a short pause).
    int ReadAvailable(uint8_t* c);
    void ReadLine(char* buffer, bool flushBehindAck);
    // Feeds bytes to the decoder until its frame is complete, each byte with its own wait as
    // GetByte gives it; raises as GetByte does, and on noise or an overlong frame.
    void GatherFrame(size_t expected);
    // The fewest bytes the frame being read can still take before it is complete, with as
    // many escapes in its data as the frames before it carried.
    int FrameBytesDue(size_t expected) const;
    void WaitAckLine(bool flushBehindAck);
    uint32_t HandshakeOnce();
    void EndStrayTransfer();
    bool CancelStrayTransfer(bool untilQuiet);
    // Reads in a row that found fewer than kTrickleBytes bytes come (see WaitForPort); once
    // kTrickleRun of them came, only a read of kBurstBytes or more ends the run.
    static constexpr int kTrickleBytes = 8;
    static constexpr int kTrickleRun = 32;
    static constexpr int kBurstBytes = 64;
    static constexpr int kTrickleWait = 8; // milliseconds
    int m_nTrickle = 0;
    // Bytes the device's answer will most likely still bring (0: not known); on a line
    // judged to bring them at its speed, a wait sleeps for them (see WaitForPort).
    int m_nExpect = 0;
    bool m_bPaced = false;
    bool m_bSlept = false;           // the last wait slept for expected bytes
    bool m_bSleptForNothing = false; // and none came: the next wait watches the line
    // Escape bytes and data bytes of the frames received so far.
    uint64_t m_frameEscapes = 0;
    uint64_t m_frameData = 0;
};

} // namespace wexon
