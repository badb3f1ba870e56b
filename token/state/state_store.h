// The token's state file. Only one daemon may use a state file at a time
// (an flock on FILE.lock); every change is committed by writing a new file,
// fsyncing it, renaming it over the old one and fsyncing the directory, so
// a crash at any moment leaves the old or the new state, never a broken one.
#ifndef VELM_TOKEN_STATE_STATE_STORE_H
#define VELM_TOKEN_STATE_STATE_STORE_H

#include <string>
#include <vector>

#include "token/state/token_state.h"

namespace velm::token {

class StateStore {
 public:
  // pin_kdf_iterations: the PBKDF2 rounds of the PIN wraps this token makes,
  // and the fewest it accepts in a file it opens.
  explicit StateStore(uint32_t pin_kdf_iterations = kPinKdfIterations) : pin_kdf_iterations_(pin_kdf_iterations) {}
  ~StateStore();
  StateStore(const StateStore&) = delete;
  StateStore& operator=(const StateStore&) = delete;

  // Takes the lock on path. When the file does not exist: with `initial`
  // it is created holding *initial, without it Open fails. An unreadable or
  // damaged file fails with a message in *error, and so does a file whose
  // PIN wraps take fewer rounds than pin_kdf_iterations. A file of format 1
  // is converted and stored again at once (*converted set, when asked).
  bool Open(const std::string& path, const TokenState* initial, std::string* error, bool* converted = nullptr);

  uint32_t pin_kdf_iterations() const { return pin_kdf_iterations_; }
  TokenState& state() { return state_; }
  const TokenState& state() const { return state_; }

  // Writes the current state durably (generation + 1). On failure the
  // in-memory state is put back to the last committed one.
  bool Commit(std::string* error);
  // Puts the in-memory state back to the last committed one.
  void Rollback();

 private:
  bool WriteDurably(const std::vector<uint8_t>& bytes, std::string* error);

  const uint32_t pin_kdf_iterations_;
  std::string path_;
  int lock_fd_ = -1;
  TokenState state_;
  std::vector<uint8_t> committed_;  // encoding of the last committed state
};

}  // namespace velm::token

#endif  // VELM_TOKEN_STATE_STATE_STORE_H
