// The state of a fresh token made by --init: the application
// "VelmApplication" in slot 0 with the default PINs, six retries each.
#ifndef VELM_TOKEN_STATE_INITIAL_STATE_H
#define VELM_TOKEN_STATE_INITIAL_STATE_H

#include <string>

#include "token/state/token_state.h"

namespace velm::token {

struct InitialSecrets {
  std::string admin_pin = "40967215";
  std::string user_pin = "947";
  std::array<uint8_t, 16> device_auth_key{'1', '2', '3', '4', '5', '6', '7', '8',
                                          '1', '2', '3', '4', '5', '6', '7', '8'};
};

// Reads VELM_TOKEND_ADMIN_PIN, VELM_TOKEND_USER_PIN and
// VELM_TOKEND_DEVAUTH_KEY over the defaults; false with a message when one
// is malformed.
bool InitialSecretsFromEnvironment(InitialSecrets* secrets, std::string* error);

// The application's PINs wrap a new token key with pin_kdf_iterations
// PBKDF2 rounds.
TokenState MakeInitialState(const Identity& identity, const InitialSecrets& secrets,
                            uint32_t pin_kdf_iterations = kPinKdfIterations);

}  // namespace velm::token

#endif  // VELM_TOKEN_STATE_INITIAL_STATE_H
