// A private key written with the legacy commands becomes the slot's
// signing key: an EC or SM2 scalar the signing key pair, an RSA image the
// slot's RSA key. It must belong to the public key of the slot's legacy
// certificate, which also tells its curve or its public exponent.
#ifndef VELM_TOKEN_COMMANDS_LEGACY_PRIVATE_KEY_H
#define VELM_TOKEN_COMMANDS_LEGACY_PRIVATE_KEY_H

#include <cstddef>
#include <cstdint>

#include "token/commands/dispatcher.h"
#include "token/state/token_state.h"

namespace velm::token {

constexpr size_t kLegacyRsaImageSize = 512;  // modulus, then private exponent, 256 bytes each
constexpr size_t kLegacyEcScalarSize = 32;

// The size of the image for the key type of the slot's legacy certificate.
size_t LegacyPrivateKeySize(uint32_t key_type);

// Installs the complete image into container slot `index` of application
// app (sealed, key_access.h): status::kOk, or kIntegrity when it does not
// belong to the certificate's public key, kBadParameter when the RSA key is
// not 2048 bits.
int16_t InstallLegacyPrivateKey(CommandContext& context, size_t app, uint8_t index, const SecureBytes& image);

}  // namespace velm::token

#endif  // VELM_TOKEN_COMMANDS_LEGACY_PRIVATE_KEY_H
