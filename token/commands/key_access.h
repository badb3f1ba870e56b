// The one way to the private and secret keys of an application: a key is
// opened from its sealed form with the token key that a login left in the
// session, made usable (an OpenSSL key, an SM2 signer) and kept in the
// session for the next command; a new key is sealed on its way into the
// state. Commands check their PIN rule first: this checks only that the
// session holds the application's token key.
#ifndef VELM_TOKEN_COMMANDS_KEY_ACCESS_H
#define VELM_TOKEN_COMMANDS_KEY_ACCESS_H

#include <cstddef>
#include <cstdint>

#include "common/secure_memory.h"
#include "token/commands/dispatcher.h"
#include "token/crypto/ec_keys.h"

namespace velm::token {

// The key at place in application app: status::kOk and *key, kNotFound
// when there is none, kNotLoggedIn when no role of the application is
// logged in, kIntegrity when the sealed key does not open.
int16_t UseKey(CommandContext& context, size_t app, KeyPlace place, const UsableKey** key);

// Puts a new EC pair (curve, scalar, point) at an EC place, or an RSA
// key's DER or an AES key at its place, sealed with the session's token
// key, and marks the change. kNotLoggedIn without the token key,
// kOutOfMemory when sealing fails; the state is unchanged then.
int16_t StoreEcPair(CommandContext& context, size_t app, KeyPlace place, int curve, const SecureBytes& scalar,
                    const EcPointBytes& point);
int16_t StoreSecret(CommandContext& context, size_t app, KeyPlace place, const SecureBytes& secret);

// Forgets the usable keys whose sealed form is no longer in the state
// (erased, replaced, or rolled back with a change that was not stored).
void DropStaleKeys(const TokenState& state, Session& session);

}  // namespace velm::token

#endif  // VELM_TOKEN_COMMANDS_KEY_ACCESS_H
