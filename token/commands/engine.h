// The token's engine: runs one command frame against the state and makes
// every change durable before the answer exists.
#ifndef VELM_TOKEN_COMMANDS_ENGINE_H
#define VELM_TOKEN_COMMANDS_ENGINE_H

#include "token/commands/dispatcher.h"
#include "token/crypto/sm2_signer.h"
#include "token/state/state_store.h"

namespace velm::token {

class Engine {
 public:
  // PIN wraps that commands make use the store's PBKDF2 rounds.
  explicit Engine(StateStore& store) : store_(store) {}

  // frame: the command code and its parameters. Returns the answer bytes.
  SecureBytes Process(const uint8_t* frame, size_t size);

  const TokenState& state() const { return store_.state(); }
  Session& session() { return session_; }

 private:
  StateStore& store_;
  Session session_;
  Dispatcher dispatcher_;
  Sm2EphemeralPool sm2_ephemerals_;
};

}  // namespace velm::token

#endif  // VELM_TOKEN_COMMANDS_ENGINE_H
