// An application's private and secret keys sealed under its token key
// (key_sealing.h). Each sealing names the key's place, and an EC key's
// curve and public point (kept in the clear beside it), so a sealed key
// opens only where it was stored and only with the point it was stored with.
#ifndef VELM_TOKEN_STATE_SEALED_KEYS_H
#define VELM_TOKEN_STATE_SEALED_KEYS_H

#include "common/secure_memory.h"
#include "token/state/token_state.h"

namespace velm::token {

// True for a kind whose keys are EC pairs (signing, encryption).
bool IsEcPlace(KeyPlace place);
// False for an index outside the application.
bool PlaceInRange(KeyPlace place);

// The sealed bytes at place (empty: no key); null for a place out of range.
const SealedBytes* SealedAt(const Application& app, KeyPlace place);
SealedBytes* SealedAt(Application& app, KeyPlace place);
// The EC pair at an EC place, else null.
const Sm2KeyPair* PairAt(const Application& app, KeyPlace place);
Sm2KeyPair* PairAt(Application& app, KeyPlace place);

// Seals the scalar of pair (its curve and public point set) for place.
bool SealEcScalar(const SecureBytes& token_key, KeyPlace place, const SecureBytes& scalar, Sm2KeyPair* pair);
// Seals an RSA key's DER or a legacy AES key for place.
bool SealSecret(const SecureBytes& token_key, KeyPlace place, const SecureBytes& secret, SealedBytes* sealed);

// The key at place in its plain form; false when there is none or it does
// not open.
bool OpenSealedKey(const SecureBytes& token_key, const Application& app, KeyPlace place, SecureBytes* secret);

}  // namespace velm::token

#endif  // VELM_TOKEN_STATE_SEALED_KEYS_H
