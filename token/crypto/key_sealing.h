// Keys at rest. Each application has a random token key; its private and
// secret keys are kept sealed under it (AES-256-GCM), and the token key is
// kept wrapped by each PIN of the application: AES-256-GCM under a key
// derived from the PIN with PBKDF2-HMAC-SHA256 and a salt of its own. A
// PIN that unwraps the token key is the right PIN; nothing else about a PIN
// is kept.
#ifndef VELM_TOKEN_CRYPTO_KEY_SEALING_H
#define VELM_TOKEN_CRYPTO_KEY_SEALING_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/secure_memory.h"

namespace velm::token {

constexpr size_t kTokenKeySize = 32;
constexpr size_t kPinSaltSize = 16;
constexpr size_t kSealNonceSize = 12;
constexpr size_t kSealTagSize = 16;
constexpr size_t kSealOverhead = kSealNonceSize + kSealTagSize;

// PBKDF2 rounds of a PIN wrap made by the token: about 25 ms of one core
// of our build machine, so that every guess at a PIN of a copied state file
// costs that much while a verification stays well below 100 ms.
constexpr uint32_t kPinKdfIterations = 100000;
// Only for tests and fuzzing, and only when asked for by name (velm-tokend
// --test-only-fast-pin-kdf): a token that uses it protects nothing.
constexpr uint32_t kTestOnlyPinKdfIterations = 10;
constexpr uint32_t kMaxPinKdfIterations = 10000000;

// Sealed bytes: nonce || ciphertext || tag. Not secret in themselves.
using SealedBytes = std::vector<uint8_t>;

// The token key wrapped by one PIN.
struct PinWrap {
  std::array<uint8_t, kPinSaltSize> salt{};
  uint32_t iterations = 0;
  SealedBytes sealed_key;  // the token key sealed under the PIN's key
  bool present() const { return !sealed_key.empty(); }
};

bool NewTokenKey(SecureBytes* token_key);

// Seals plain under key; aad (not secret, not stored) binds the sealed
// bytes to what they are, so that they open only in the same place.
bool SealBytes(const SecureBytes& key, const std::vector<uint8_t>& aad, const uint8_t* plain, size_t size,
               SealedBytes* sealed);
// False when the sealed bytes, the aad or the key do not match.
bool OpenBytes(const SecureBytes& key, const std::vector<uint8_t>& aad, const SealedBytes& sealed,
               SecureBytes* plain);

// Wraps the token key by pin with a fresh salt; role (the PIN's type) is
// bound into the wrap.
bool WrapTokenKey(const SecureBytes& token_key, const SecureString& pin, uint8_t role, uint32_t iterations,
                  PinWrap* wrap);
// False for a wrong PIN (or a damaged wrap: the two cannot be told apart).
bool UnwrapTokenKey(const PinWrap& wrap, const SecureString& pin, uint8_t role, SecureBytes* token_key);

}  // namespace velm::token

#endif  // VELM_TOKEN_CRYPTO_KEY_SEALING_H
