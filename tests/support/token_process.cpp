#include "tests/support/token_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace velm::testing {
namespace {

constexpr int kStartTimeoutMs = 10000;

std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(TokendPath()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Forks velm-tokend with stdout and stderr on a pipe; returns its pid.
pid_t Spawn(const std::vector<std::string>& args, int* read_fd) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
  std::vector<char*> argv = Argv(args);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  *read_fd = pipe_fds[0];
  return pid;
}

// Reads from fd until `stop` is found in the text or the time is up.
std::string ReadUntil(int fd, const std::string& stop, int timeout_ms) {
  std::string text;
  char buffer[512];
  while (stop.empty() || text.find(stop) == std::string::npos) {
    struct pollfd pfd {fd, POLLIN, 0};
    if (poll(&pfd, 1, timeout_ms) <= 0) break;
    ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

}  // namespace

const char* TokendPath() { return VELM_TOKEND_PATH; }

TokenDirectory::TokenDirectory() {
  char pattern[] = "/tmp/velmtest-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
  if (const char* old = std::getenv("VELMSKF_TOKEN_DIR")) {
    saved_ = old;
    had_saved_ = true;
  }
  setenv("VELMSKF_TOKEN_DIR", path_.c_str(), 1);
}

TokenDirectory::~TokenDirectory() {
  if (had_saved_) {
    setenv("VELMSKF_TOKEN_DIR", saved_.c_str(), 1);
  } else {
    unsetenv("VELMSKF_TOKEN_DIR");
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TokendResult RunTokend(const std::vector<std::string>& args, int timeout_ms) {
  int fd = -1;
  pid_t pid = Spawn(args, &fd);
  TokendResult result;
  result.output = ReadUntil(fd, "", timeout_ms);
  close(fd);
  int status = 0;
  pid_t reaped = 0;
  for (int waited = 0; (reaped = waitpid(pid, &status, WNOHANG)) == 0 && waited < timeout_ms; waited += 10) {
    usleep(10 * 1000);
  }
  if (reaped == 0) {
    kill(pid, SIGKILL);  // still running: it did not refuse
    waitpid(pid, &status, 0);
    result.exit_code = -1;
    return result;
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TokenProcess::TokenProcess(const TokenDirectory& dir, const std::string& name, std::vector<std::string> extra,
                           std::string state, PinKdf kdf)
    : dir_(dir.path()), name_(name), extra_(std::move(extra)), state_(std::move(state)), kdf_(kdf) {
  if (state_.empty()) state_ = dir_ + "/" + name_ + ".state";
  socket_path_ = dir_ + "/" + name_;
  Start();
}

TokenProcess::~TokenProcess() { Stop(); }

bool TokenProcess::Start() {
  if (pid_ > 0) return true;
  std::vector<std::string> args = {"--state", state_, "--dir", dir_, "--name", name_};
  if (kdf_ == PinKdf::kTestOnly) args.push_back("--test-only-fast-pin-kdf");
  args.insert(args.end(), extra_.begin(), extra_.end());
  int fd = -1;
  pid_ = Spawn(args, &fd);
  std::string text = ReadUntil(fd, "\n", kStartTimeoutMs);
  close(fd);
  ready_line_ = text.substr(0, text.find('\n'));
  if (ready_line_.find("ready at") == std::string::npos) {
    Kill();
    return false;
  }
  return true;
}

void TokenProcess::Wait() {
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

void TokenProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  Wait();
}

void TokenProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  Wait();
}

}  // namespace velm::testing
