// velm-tokend's command line.
#ifndef VELM_TOKEN_DAEMON_OPTIONS_H
#define VELM_TOKEN_DAEMON_OPTIONS_H

#include <array>
#include <cstdint>
#include <string>

namespace velm::token {

struct Options {
  std::string state_file;
  std::string directory;  // empty: the token directory from the environment
  std::string name;       // empty: the state file's base name
  bool init = false;
  bool help = false;
  // Test suites only: PIN wraps with kTestOnlyPinKdfIterations rounds.
  bool test_only_fast_pin_kdf = false;
  // Identity of a new state file.
  uint16_t vendor = 0x3689;
  uint16_t product = 0x8762;
  uint8_t id_version = 26;
  bool have_serial = false;
  std::array<uint8_t, 16> serial{};
  uint16_t report_length = 512;
};

// Parses argv; false with a message in *error on a bad option.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

extern const char kUsage[];

}  // namespace velm::token

#endif  // VELM_TOKEN_DAEMON_OPTIONS_H
