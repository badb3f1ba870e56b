// Four client processes with mixed commands on one token, and a listing
// in parallel, through the shared library (the fault_client program); a
// process killed while it holds the discovery lock. Every call answers a
// code from the set its client allows, and the token's state agrees with
// what the clients were told.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

#include "tests/faults/client_protocol.h"
#include "tests/token/token_fixture.h"

namespace velm::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 4;
constexpr int kIterations = 120;
// Liveness bounds, far above what a run takes: a client that passes them
// is stuck.
constexpr auto kRunBound = 300s;
constexpr auto kAfterKillBound = 20s;

// A fault_client process with its standard output on a pipe; killed and
// reaped on destruction if it still runs.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    std::vector<char*> argv{const_cast<char*>(VELM_FAULT_CLIENT_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }
  int exit_code() const { return exit_code_; }

  // Collects output until the child ends (true) or the deadline passes.
  bool WaitUntil(Clock::time_point deadline) {
    while (pid_ > 0) {
      Drain(10);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else if (Clock::now() > deadline) {
        return false;
      }
    }
    while (Drain(0)) {
    }
    return true;
  }

  // Collects output until it holds text or the deadline passes.
  bool WaitForOutput(const std::string& text, Clock::time_point deadline) {
    while (output_.find(text) == std::string::npos) {
      if (Clock::now() > deadline || pid_ <= 0) return false;
      Drain(10);
    }
    return true;
  }

  void Kill() {
    kill(pid_, SIGKILL);
    WaitUntil(Clock::now() + kRunBound);
  }

 private:
  bool Drain(int timeout_ms) {
    struct pollfd pfd {out_, POLLIN, 0};
    if (poll(&pfd, 1, timeout_ms) <= 0) return false;
    char buffer[512];
    ssize_t got = read(out_, buffer, sizeof(buffer));
    if (got <= 0) return false;
    output_.append(buffer, static_cast<size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int exit_code_ = -1;
  std::string output_;
};

std::string ClientFile(int client) { return "p" + std::to_string(client); }

Bytes Name(const std::string& name) { return Concat({{static_cast<uint8_t>(name.size())}, Text(name)}); }

class ConcurrencyTest : public TokenFixture {
 protected:
  // Each client's own file: anyone reads it, the user writes it.
  void SetUp() override {
    ASSERT_EQ(Select(0), 0);
    ASSERT_EQ(Verify(kUser, kUserPin).status(), 0);
    for (int i = 0; i < kClients; ++i) {
      Bytes create = Concat({{0xc9}, Name(ClientFile(i)), Le32(fault::kFileSize), Le32(0xff), Le32(0x10)});
      ASSERT_EQ(Status(create), 0);
    }
    seed_ = std::random_device{}();
  }

  void StartClients() {
    for (int i = 0; i < kClients; ++i) {
      clients_.push_back(std::make_unique<Child>(std::vector<std::string>{
          "mixed", token_.socket_path(), ClientFile(i), std::to_string(kIterations), std::to_string(seed_ + i)}));
    }
    clients_.push_back(
        std::make_unique<Child>(std::vector<std::string>{"enum", token_.socket_path(), std::to_string(kIterations)}));
  }

  // Every client ends in time with no unexpected code; *last gets each mixed
  // client's last successful write.
  void FinishClients(std::vector<int>* last) {
    Clock::time_point deadline = Clock::now() + kRunBound;
    for (size_t i = 0; i < clients_.size(); ++i) {
      Child& child = *clients_[i];
      ASSERT_TRUE(child.WaitUntil(deadline)) << "client " << i << " is stuck";
      EXPECT_EQ(child.exit_code(), 0) << "client " << i << ":\n" << child.output();
      if (i >= kClients) continue;
      size_t at = child.output().find("last ");
      ASSERT_NE(at, std::string::npos) << child.output();
      last->push_back(std::stoi(child.output().substr(at + 5)));
    }
  }

  // Each file holds its client's last successful write; the PIN counters
  // are full (every client ended on a right PIN); the token answers.
  void ExpectConsistent(const std::vector<int>& last) {
    ASSERT_EQ(Select(0), 0);
    for (int i = 0; i < kClients; ++i) {
      Bytes contents;
      for (uint32_t offset = 0; offset < fault::kFileSize; offset += 128) {
        uint8_t length = static_cast<uint8_t>(std::min<uint32_t>(128, fault::kFileSize - offset));
        TokenAnswer chunk = Send(Concat({{0xcd}, Name(ClientFile(i)), Le32(offset), {length}}), 2u + length);
        ASSERT_EQ(chunk.status(), 0);
        Bytes data = chunk.data();
        contents.insert(contents.end(), data.begin(), data.end());
      }
      Bytes expected = last[i] < 0 ? Bytes(fault::kFileSize, 0) : fault::FilePattern(last[i]);
      EXPECT_EQ(contents, expected) << ClientFile(i) << ", last written in iteration " << last[i];
    }
    EXPECT_EQ(PinInfo(kUser), (Bytes{6, 6, 1}));
    EXPECT_EQ(PinInfo(kAdmin), (Bytes{6, 6, 1}));
    EXPECT_EQ(Verify(kUser, kUserPin).status(), 0);
  }

  // ... in the running token and in what it loads from its state file.
  void ExpectConsistentAcrossARestart(const std::vector<int>& last) {
    ASSERT_NO_FATAL_FAILURE(ExpectConsistent(last));
    token_.Stop();
    ASSERT_TRUE(token_.Start());
    ExpectConsistent(last);
  }

  uint32_t seed_ = 0;
  std::vector<std::unique_ptr<Child>> clients_;
};

TEST_F(ConcurrencyTest, MixedClientsAndAListingKeepTheTokenConsistent) {
  SCOPED_TRACE("client seeds from " + std::to_string(seed_));
  StartClients();
  std::vector<int> last;
  ASSERT_NO_FATAL_FAILURE(FinishClients(&last));
  ExpectConsistentAcrossARestart(last);
}

TEST_F(ConcurrencyTest, AProcessKilledHoldingTheDiscoveryLockDoesNotStopTheOthers) {
  SCOPED_TRACE("client seeds from " + std::to_string(seed_));
  StartClients();
  Child holder({"hold-lock"});
  ASSERT_TRUE(holder.WaitForOutput("held", Clock::now() + kRunBound));
  Child probe({"probe", token_.socket_path()});
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(probe.WaitUntil(Clock::now())) << "a listing went past the held lock";

  holder.Kill();
  Clock::time_point killed = Clock::now();
  ASSERT_TRUE(probe.WaitUntil(killed + kAfterKillBound)) << "the lock of a dead process still blocks";
  EXPECT_EQ(probe.exit_code(), 0) << probe.output();
  std::vector<int> last;
  ASSERT_NO_FATAL_FAILURE(FinishClients(&last));
  ExpectConsistentAcrossARestart(last);
}

}  // namespace
}  // namespace velm::testing
