// Real software tokens for tests: a private token directory and velm-tokend
// processes in it, started and stopped like a token is plugged and pulled.
#ifndef VELM_TESTS_SUPPORT_TOKEN_PROCESS_H
#define VELM_TESTS_SUPPORT_TOKEN_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace velm::testing {

// A fresh temporary directory, used as the token directory of this process
// (VELMSKF_TOKEN_DIR) while the object lives.
class TokenDirectory {
 public:
  TokenDirectory();
  ~TokenDirectory();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string saved_;
  bool had_saved_ = false;
};

struct TokendResult {
  int exit_code = -1;
  std::string output;  // stdout and stderr
};

// Runs velm-tokend with arguments to completion (for refused starts).
TokendResult RunTokend(const std::vector<std::string>& args, int timeout_ms = 10000);

// How a token protects its PINs at rest: test tokens use the test-only
// key derivation (--test-only-fast-pin-kdf), so that suites that verify
// PINs by the hundred stay fast; benchmarks and the tests of the real
// protection use the token's own.
enum class PinKdf { kTestOnly, kReal };

class TokenProcess {
 public:
  // Starts velm-tokend --state STATE --dir DIR --name NAME [extra]; waits for
  // its ready line. state defaults to DIR/NAME.state.
  TokenProcess(const TokenDirectory& dir, const std::string& name, std::vector<std::string> extra = {"--init"},
               std::string state = "", PinKdf kdf = PinKdf::kTestOnly);
  ~TokenProcess();

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& socket_path() const { return socket_path_; }
  const std::string& state_path() const { return state_; }
  const std::string& ready_line() const { return ready_line_; }

  bool Start();
  void Stop();   // SIGTERM, waits; the socket is removed
  void Kill();   // SIGKILL, waits; the socket stays behind, stale

 private:
  void Wait();

  std::string dir_;
  std::string name_;
  std::vector<std::string> extra_;
  std::string state_;
  PinKdf kdf_;
  std::string socket_path_;
  std::string ready_line_;
  pid_t pid_ = -1;
};

// The path of the velm-tokend binary under test.
const char* TokendPath();

}  // namespace velm::testing

#endif  // VELM_TESTS_SUPPORT_TOKEN_PROCESS_H
