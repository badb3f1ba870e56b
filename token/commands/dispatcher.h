// Command dispatch keyed by command code. Each command family registers its
// handlers from its own source file (families.h); a code nobody registered
// answers kNotSupported.
#ifndef VELM_TOKEN_COMMANDS_DISPATCHER_H
#define VELM_TOKEN_COMMANDS_DISPATCHER_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "token/commands/frame.h"
#include "token/state/token_state.h"

namespace velm::token {

struct CommandContext {
  TokenState& state;
  Session& session;
  // Set by every handler that changed the state, whatever it answers: the
  // change is committed before the answer goes out.
  bool changed = false;
  // PBKDF2 rounds of the PIN wraps that commands make (key_sealing.h).
  uint32_t pin_kdf_iterations = kPinKdfIterations;
  // SM2 ephemerals made ahead of use; null: each is made when needed.
  Sm2EphemeralPool* sm2_ephemerals = nullptr;
  void MarkChanged() { changed = true; }
};

using Handler = Reply (*)(CommandContext& context, Request& request);

class Dispatcher {
 public:
  Dispatcher();  // registers every command family
  void Register(uint8_t code, Handler handler) { handlers_[code] = handler; }
  // frame: the command code, then its parameters (size bytes in all).
  Reply Dispatch(CommandContext& context, const uint8_t* frame, size_t size) const;

 private:
  std::array<Handler, 256> handlers_{};
};

}  // namespace velm::token

#endif  // VELM_TOKEN_COMMANDS_DISPATCHER_H
