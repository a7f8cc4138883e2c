// Generation of new DICOM unique identifiers: the root, then host, process, time and counter parts,
// never longer than the 64 characters DICOM allows and never ending in '.'.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// Text of a UID: 64 characters and the terminator.
inline constexpr int kUidBufferSize = 65;
inline constexpr const char* kUidRoot = "1.2.276.0.7230010.3.1.4";

// One counter per process, 1 at start; each UID takes the current value and advances it.
extern std::atomic<uint32_t> UidCounter;

// Writes a new terminated UID into buffer (at least kUidBufferSize bytes).
void GenerateUID(char* buffer);

// Appends text to the UID under construction within the 64-character limit, then removes
// trailing dots.
void AppendUidPart(char* buffer, const char* text);

// The UID text from its four numeric parts (what GenerateUID builds with the live values).
void ComposeUID(char* buffer, uint32_t hostId, int32_t processId, int32_t timeLow, uint32_t counter);

// What the host contributes to the host id.
struct UidHostInfo {
    bool haveAddress = false;        // host name resolved to an IPv4 address
    uint8_t address[4] = {};         // network order
    uint32_t volumeSerial = 0;       // file-system id of the root file system
    uint16_t processorLevel = 0;     // CPU family
    uint16_t processorRevision = 0;  // model << 8 | stepping
    uint32_t processorType = 0;
};

// The live values of this machine.
UidHostInfo ReadUidHostInfo();
// Tests replace the host values; an empty function restores the live ones.
void SetUidHostInfoSource(std::function<UidHostInfo()> source);

// CRC-32 (reflected 0xEDB88320, register from 0, no final inversion) over the 16 host bytes.
uint32_t ComputeHostId(const UidHostInfo& info);
// The host id of this machine (or of the injected source).
uint32_t GetHostId();
