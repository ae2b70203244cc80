#include "serial/datapacket.h"

#include "serial/comport.h"

#include <algorithm>

TComDataPacket::TComDataPacket() {
    FBuffer.reserve(2 * DropLimit);
}

TComDataPacket::~TComDataPacket() {
    SetComPort(nullptr);
}

void TComDataPacket::SetComPort(TComPort* Value) {
    if (Value == FComPort)
        return;
    if (FComPort)
        FComPort->DetachPacket(this);
    FComPort = Value;
    if (FComPort)
        FComPort->AttachPacket(this);
}

std::string_view TComDataPacket::PendingText() const {
    return std::string_view(FBuffer).substr(FHead);
}

std::string TComDataPacket::Pending() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return std::string(PendingText());
}

bool TComDataPacket::InFrame() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FInFrame;
}

void TComDataPacket::DropPending() {
    std::lock_guard<std::mutex> Guard(FLock);
    FBuffer.clear();
    FHead = 0;
    FInFrame = false;
}

void TComDataPacket::Compact() {
    if (FHead == 0)
        return;
    FBuffer.erase(0, FHead);
    FHead = 0;
}

namespace {

// Frames are short: a plain loop beats a library call over the first few dozen bytes.
inline std::size_t FindChar(std::string_view Text, char What, std::size_t From) {
    const std::size_t Near = std::min(Text.size(), From + 32);
    for (std::size_t I = From; I < Near; ++I)
        if (Text[I] == What)
            return I;
    return Near < Text.size() ? Text.find(What, Near) : std::string_view::npos;
}

} // namespace

std::size_t TComDataPacket::Find(std::string_view Text, const std::string& What, std::size_t From) {
    if (What.size() == 1)
        return FindChar(Text, What[0], From);
    return Text.find(What, From);
}

std::size_t TComDataPacket::Cut(std::string_view Text) {
    const std::size_t Limit = FSize > 0 ? std::size_t(FSize) : std::string::npos;
    std::size_t Used = 0;
    for (;;) {
        std::string_view Rest = Text.substr(Used);
        if (!FInFrame) {
            const std::size_t Start = Find(Rest, FStartString, 0);
            if (Start == std::string_view::npos)
                return Used;
            Used += Start;
            FInFrame = true;
            Rest.remove_prefix(Start);
        }
        std::string_view Frame;
        // The first stop string after the start string, within the size limit, ends the frame:
        // so frames that arrive together come out one by one.
        const std::size_t Stop = Find(Rest.substr(0, Limit), FStopString, FStartString.size());
        if (Stop != std::string_view::npos) {
            Frame = Rest.substr(FStartString.size(), Stop - FStartString.size());
            Used += Stop + FStopString.size();
        } else if (Rest.size() < Limit) {
            return Used;
        } else {
            // No stop string within the limit: the first Limit characters are the frame, less
            // the start string (no stop string stands in them to trim).
            Frame = Rest.substr(0, Limit);
            Used += Limit;
            if (Frame.substr(0, FStartString.size()) == FStartString)
                Frame.remove_prefix(FStartString.size());
        }
        FInFrame = false;
        if (OnPacket)
            OnPacket(*this, Frame);
    }
}

bool TComDataPacket::ResumeFromChunk(std::string_view& Chunk) {
    if (FStartString.size() != 1 || FStopString.size() != 1)
        return false;
    if (!FInFrame) {
        // Everything pending comes before the next start string and goes with it.
        const std::size_t Start = FindChar(Chunk, FStartString[0], 0);
        if (Start == std::string_view::npos)
            return false;
        FBuffer.clear();
        FHead = 0;
        Chunk.remove_prefix(Start);
        return true;
    }
    const std::size_t Limit = FSize > 0 ? std::size_t(FSize) : std::string::npos;
    const std::size_t Stop = FindChar(Chunk, FStopString[0], 0);
    if (Stop == std::string_view::npos || PendingText().size() + Stop >= Limit)
        return false;
    // The chunk ends the pending frame: cut it, then go on from the chunk itself.
    Compact();
    FBuffer.append(Chunk.data(), Stop + 1);
    Cut(PendingText());
    FBuffer.clear();
    FHead = 0;
    Chunk.remove_prefix(Stop + 1);
    return true;
}

void TComDataPacket::HandleData(std::string_view Chunk) {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FHead != FBuffer.size() && !ResumeFromChunk(Chunk)) {
        Compact();
        FBuffer.append(Chunk.data(), Chunk.size());
        FHead += Cut(PendingText());
    } else {
        // Nothing pending: cut straight from the chunk and keep only its tail.
        const std::size_t Used = Cut(Chunk);
        FBuffer.assign(Chunk.data() + Used, Chunk.size() - Used);
        FHead = 0;
    }
    if (FBuffer.size() - FHead >= DropLimit) {
        FBuffer.clear();
        FHead = 0;
        FInFrame = false;
    }
}
