// What the fault tests and their client process agree on: the application,
// the PINs and the contents of a client's own file.
#ifndef VELM_TESTS_FAULTS_CLIENT_PROTOCOL_H
#define VELM_TESTS_FAULTS_CLIENT_PROTOCOL_H

#include <cstdint>
#include <vector>

namespace velm::testing::fault {

constexpr const char* kApplication = "VelmApplication";
constexpr const char* kUserPin = "947";
constexpr const char* kWrongPin = "000000";
// One write chunk: a write is refused or done whole.
constexpr uint32_t kFileSize = 160;

// The contents a client writes in its iteration n.
inline std::vector<uint8_t> FilePattern(int n) {
  std::vector<uint8_t> bytes(kFileSize);
  for (uint32_t i = 0; i < kFileSize; ++i) bytes[i] = static_cast<uint8_t>(n * 31 + i);
  return bytes;
}

}  // namespace velm::testing::fault

#endif  // VELM_TESTS_FAULTS_CLIENT_PROTOCOL_H
