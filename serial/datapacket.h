// Cuts "S" ... "P" frames out of the received byte stream.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

class TComPort;

class TComDataPacket {
public:
    // Called once per finished frame, in order of arrival, on the thread that handles the data
    // (a port's reader thread). The text is valid during the call only. Assign it before the
    // data comes.
    using TPacketEvent = std::function<void(TComDataPacket& Sender, std::string_view Str)>;

    TComDataPacket();
    ~TComDataPacket();
    TComDataPacket(const TComDataPacket&) = delete;
    TComDataPacket& operator=(const TComDataPacket&) = delete;

    TPacketEvent OnPacket;

    void SetStartString(std::string_view Value) { FStartString = Value; }
    void SetStopString(std::string_view Value) { FStopString = Value; }
    void SetSize(int Value) { FSize = Value; }
    const std::string& StartString() const { return FStartString; }
    const std::string& StopString() const { return FStopString; }
    int Size() const { return FSize; }

    // Attaches to a port (nullptr detaches); the port then feeds every received chunk.
    void SetComPort(TComPort* Value);
    TComPort* ComPort() const { return FComPort; }

    // Handles one chunk of received bytes.
    void HandleData(std::string_view Chunk);

    // Pending text and in-frame flag, kept between chunks. Any thread may look while another
    // hands over data: the text is a copy.
    std::string Pending() const;
    bool InFrame() const;
    // Forgets the pending text, as when the line it came from is lost.
    void DropPending();

    // Pending text of this length or more is dropped after a chunk.
    static constexpr std::size_t DropLimit = 1024;

private:
    std::string_view PendingText() const;
    void Compact();
    // Cuts the frames out of Text; returns how much of it was used up.
    std::size_t Cut(std::string_view Text);
    // With text pending, handles the start of a chunk without copying all of it; false when the
    // chunk has to be appended to the pending text instead.
    bool ResumeFromChunk(std::string_view& Chunk);
    inline static std::size_t Find(std::string_view Text, const std::string& What,
                                   std::size_t From);

    std::string FStartString;
    std::string FStopString;
    int FSize = 0;
    TComPort* FComPort = nullptr;
    mutable std::mutex FLock; // over the pending text and the in-frame flag
    std::string FBuffer;      // pending text starts at FHead
    std::size_t FHead = 0;
    bool FInFrame = false;
};
