#include "common/virtual_wire.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace velm::wire {

void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

std::vector<uint8_t> EncodeScsi(const ScsiMessage& message) {
  std::vector<uint8_t> packet;
  packet.reserve(1 + kCdbLength + 5 + message.data.size());
  packet.push_back(kScsi);
  packet.insert(packet.end(), message.cdb, message.cdb + kCdbLength);
  packet.push_back(message.direction);
  PutU32(&packet, message.length);
  if (message.direction == kDataOut) packet.insert(packet.end(), message.data.begin(), message.data.end());
  return packet;
}

bool DecodeScsi(const uint8_t* packet, size_t size, ScsiMessage* message) {
  constexpr size_t kHeader = 1 + kCdbLength + 1 + 4;
  if (size < kHeader || packet[0] != kScsi) return false;
  std::memcpy(message->cdb, packet + 1, kCdbLength);
  uint8_t direction = packet[1 + kCdbLength];
  if (direction != kDataOut && direction != kDataIn) return false;
  message->direction = static_cast<ScsiDirection>(direction);
  message->length = GetU32(packet + 2 + kCdbLength);
  if (message->length > kMaxScsiTransfer) return false;
  message->data.clear();
  if (message->direction == kDataOut) {
    if (size - kHeader != message->length) return false;
    message->data.assign(packet + kHeader, packet + size);
  } else if (size != kHeader) {
    return false;
  }
  return true;
}

bool SendPacket(int fd, const uint8_t* data, size_t size) {
  for (;;) {
    ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(size)) return true;
    if (sent < 0 && errno == EINTR) continue;
    return false;
  }
}

bool SendPacket(int fd, const std::vector<uint8_t>& packet) {
  return SendPacket(fd, packet.data(), packet.size());
}

ReceiveResult ReceivePacket(int fd, std::vector<uint8_t>* packet, int timeout_ms) {
  // A timeout of 0 takes only what is there already: no poll is needed.
  int flags = timeout_ms == 0 ? MSG_DONTWAIT : 0;
  if (timeout_ms != 0) {
    struct pollfd pfd {};
    pfd.fd = fd;
    pfd.events = POLLIN;
    for (;;) {
      int ready = poll(&pfd, 1, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return ReceiveResult::kFailed;
      if (ready == 0) return ReceiveResult::kTimedOut;
      break;
    }
  }
  // The packet's length first (MSG_TRUNC gives it whole), so that only its
  // own bytes are allocated and zeroed, not room for the largest packet.
  uint8_t probe = 0;
  ssize_t size = 0;
  do {
    size = recv(fd, &probe, 1, MSG_PEEK | MSG_TRUNC | flags);
  } while (size < 0 && errno == EINTR);
  if (size < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? ReceiveResult::kTimedOut : ReceiveResult::kFailed;
  if (size == 0) return ReceiveResult::kClosed;
  if (static_cast<size_t>(size) > kMaxPacket) return ReceiveResult::kFailed;  // oversized: refused
  packet->resize(static_cast<size_t>(size));
  for (;;) {
    ssize_t got = recv(fd, packet->data(), packet->size(), flags);
    if (got < 0 && errno == EINTR) continue;
    return got == size ? ReceiveResult::kOk : ReceiveResult::kFailed;
  }
}

}  // namespace velm::wire
