// The virtual token transport: a software token listens on a Unix
// SOCK_SEQPACKET socket and answers the same operations a USB token answers
// over hidraw and SG_IO. One packet carries one operation or its reply:
//
//   info         'I'                                   -> 'I' vid:u16 pid:u16 len:u16 descriptor[len]
//                (the token also sends this reply unasked when it accepts a connection)
//   set feature  'S' report[...]                       -> 'S' result:u8
//   get feature  'G' length:u16 report-id:u8           -> 'G' result:u8 report[length]
//   scsi         'C' cdb[16] dir:u8 length:u32 [data]  -> 'C' scsi-status:u8 [data if dir = in]
//
// Integers are little-endian. result 0 means done; anything else failed.
#ifndef VELM_COMMON_VIRTUAL_WIRE_H
#define VELM_COMMON_VIRTUAL_WIRE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velm::wire {

enum Op : uint8_t {
  kInfo = 'I',
  kSetFeature = 'S',
  kGetFeature = 'G',
  kScsi = 'C',
};

enum ScsiDirection : uint8_t { kDataOut = 0, kDataIn = 1 };

constexpr size_t kCdbLength = 16;
constexpr size_t kMaxReportLength = 512;
constexpr size_t kMaxScsiTransfer = 4096;
constexpr size_t kMaxPacket = 1 + kCdbLength + 1 + 4 + kMaxScsiTransfer;

struct ScsiMessage {
  uint8_t cdb[kCdbLength] = {};
  ScsiDirection direction = kDataOut;
  uint32_t length = 0;
  std::vector<uint8_t> data;  // data out; empty for data in
};

void PutU16(std::vector<uint8_t>* out, uint16_t v);
void PutU32(std::vector<uint8_t>* out, uint32_t v);
uint16_t GetU16(const uint8_t* p);
uint32_t GetU32(const uint8_t* p);

std::vector<uint8_t> EncodeScsi(const ScsiMessage& message);
// Parses a scsi packet (including its op byte); false on any malformed field.
bool DecodeScsi(const uint8_t* packet, size_t size, ScsiMessage* message);

// Sends one packet; false on any error. Never raises SIGPIPE.
bool SendPacket(int fd, const uint8_t* data, size_t size);
bool SendPacket(int fd, const std::vector<uint8_t>& packet);

enum class ReceiveResult { kOk, kTimedOut, kClosed, kFailed };
// Waits up to timeout_ms (negative: forever; 0: only a packet already
// there) for one packet of at most kMaxPacket bytes.
ReceiveResult ReceivePacket(int fd, std::vector<uint8_t>* packet, int timeout_ms);

}  // namespace velm::wire

#endif  // VELM_COMMON_VIRTUAL_WIRE_H
