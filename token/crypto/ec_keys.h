// EC key pairs of the token on curves with 32-byte values (SM2, P-256,
// brainpoolP256r1, ...): private scalars and public points X || Y as the
// state keeps them, turned into OpenSSL keys for signing and encryption.
// SM2 keys become keys of OpenSSL's SM2 type.
#ifndef VELM_TOKEN_CRYPTO_EC_KEYS_H
#define VELM_TOKEN_CRYPTO_EC_KEYS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/openssl_ptr.h"
#include "common/secure_memory.h"

namespace velm::token {

constexpr size_t kEcScalarSize = 32;
constexpr size_t kEcPointSize = 64;
using EcPointBytes = std::array<uint8_t, kEcPointSize>;  // X then Y, big-endian

// True for a named prime curve of 256 bits (its values fit 32 bytes).
bool EcCurveSupported(int nid);

// A fresh key pair on the curve.
bool GenerateEcKeyPair(int nid, SecureBytes* scalar, EcPointBytes* point);

// scalar·G; false unless 1 <= scalar < the group order.
bool EcPublicPoint(int nid, const uint8_t scalar[kEcScalarSize], EcPointBytes* point);

// The private key with its public point; null for a scalar out of range.
ossl::Pkey EcPrivateKey(int nid, const uint8_t scalar[kEcScalarSize]);
// The private key with the public point known to belong to it (no point
// multiplication: for keys whose point was stored with them).
ossl::Pkey EcKeyPair(int nid, const uint8_t scalar[kEcScalarSize], const EcPointBytes& point);

// The public key; null when the point is not on the curve.
ossl::Pkey EcPublicKey(int nid, const EcPointBytes& point);

}  // namespace velm::token

#endif  // VELM_TOKEN_CRYPTO_EC_KEYS_H
