#include "token/state/state_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/secure_memory.h"
#include "token/state/state_codec.h"

namespace velm::token {
namespace {

constexpr size_t kMaxStateFile = 16 * 1024 * 1024;

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// 1: read, 0: the file does not exist, -1: error.
int ReadWholeFile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return 0;
    *error = Errno("cannot open " + path);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxStateFile) {
    close(fd);
    *error = path + " is not a usable state file";
    return -1;
  }
  out->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out->size()) {
    ssize_t got = read(fd, out->data() + done, out->size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      close(fd);
      *error = Errno("cannot read " + path);
      return -1;
    }
    done += static_cast<size_t>(got);
  }
  close(fd);
  return 1;
}

// The fewest PBKDF2 rounds of any PIN wrap in the state.
uint32_t FewestPinKdfIterations(const TokenState& state) {
  uint32_t fewest = kMaxPinKdfIterations;
  for (const Application& app : state.applications) {
    if (!app.present) continue;
    fewest = std::min({fewest, app.admin.wrap.iterations, app.user.wrap.iterations});
  }
  return fewest;
}

}  // namespace

StateStore::~StateStore() {
  SecureWipe(committed_.data(), committed_.size());
  if (lock_fd_ >= 0) close(lock_fd_);
}

bool StateStore::Open(const std::string& path, const TokenState* initial, std::string* error, bool* converted) {
  path_ = path;
  std::string lock_path = path + ".lock";
  lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) {
    *error = Errno("cannot open " + lock_path);
    return false;
  }
  if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    *error = errno == EWOULDBLOCK ? "state file " + path + " is already in use by another token"
                                  : Errno("cannot lock " + lock_path);
    return false;
  }
  std::vector<uint8_t> bytes;
  int found = ReadWholeFile(path, &bytes, error);
  if (found < 0) return false;
  if (found == 0) {
    if (initial == nullptr) {
      *error = "state file " + path + " does not exist (start with --init to create it)";
      return false;
    }
    state_ = *initial;
    state_.generation = 0;
    return Commit(error);
  }
  std::string why;
  bool was_converted = false;
  bool ok = DecodeState(bytes.data(), bytes.size(), &state_, &why, pin_kdf_iterations_, &was_converted);
  SecureWipe(bytes.data(), bytes.size());
  if (!ok) {
    *error = "state file " + path + " is damaged: " + why;
    return false;
  }
  if (FewestPinKdfIterations(state_) < pin_kdf_iterations_) {
    state_ = TokenState();
    *error = "state file " + path + " protects its PINs with fewer key-derivation rounds than this token uses (" +
             std::to_string(pin_kdf_iterations_) + "): it was made for tests";
    return false;
  }
  if (converted != nullptr) *converted = was_converted;
  if (was_converted) return Commit(error);  // the clear PINs and keys are replaced at once
  committed_ = EncodeState(state_);
  return true;
}

bool StateStore::Commit(std::string* error) {
  ++state_.generation;
  std::vector<uint8_t> bytes = EncodeState(state_);
  if (!WriteDurably(bytes, error)) {
    SecureWipe(bytes.data(), bytes.size());
    Rollback();
    return false;
  }
  SecureWipe(committed_.data(), committed_.size());
  committed_.swap(bytes);
  return true;
}

void StateStore::Rollback() {
  if (committed_.empty()) return;
  std::string ignored;
  DecodeState(committed_.data(), committed_.size(), &state_, &ignored);
}

bool StateStore::WriteDurably(const std::vector<uint8_t>& bytes, std::string* error) {
  std::string fresh = path_ + ".new";
  int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = Errno("cannot create " + fresh);
    return false;
  }
  bool ok = WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(fresh.c_str(), path_.c_str()) != 0) {
    *error = Errno("cannot write " + path_);
    unlink(fresh.c_str());
    return false;
  }
  int dir = open(DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace velm::token
