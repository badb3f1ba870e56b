#include "token/commands/legacy_private_key.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstring>
#include <vector>

#include "token/commands/key_access.h"
#include "token/commands/status.h"
#include "token/crypto/ec_keys.h"
#include "token/crypto/rsa_keys.h"

namespace velm::token {
namespace {

constexpr uint32_t kKeyTypeRsa = 1;
constexpr uint32_t kKeyTypeBrainpool = 3;
constexpr uint32_t kKeyTypeSm2 = 4;
constexpr int kRsaBits = 2048;
constexpr size_t kRsaValueSize = 256;

// Key type 2 names no curve: the curve is the one on which the scalar
// gives the certificate's public point.
std::vector<int> CandidateCurves(uint32_t key_type) {
  switch (key_type) {
    case kKeyTypeBrainpool: return {NID_brainpoolP256r1};
    case kKeyTypeSm2: return {NID_sm2};
    default: return {NID_X9_62_prime256v1, NID_secp256k1, NID_brainpoolP256t1};
  }
}

int16_t InstallEcKey(CommandContext& context, size_t app, uint8_t index, const SecureBytes& scalar) {
  const std::vector<uint8_t>& expected = context.state.applications[app].containers[index].legacy.public_key;
  uint32_t key_type = context.state.applications[app].containers[index].legacy.key_type;
  for (int nid : CandidateCurves(key_type)) {
    EcPointBytes point;
    if (!EcPublicPoint(nid, scalar.data(), &point) || expected.size() != point.size() ||
        std::memcmp(point.data(), expected.data(), point.size()) != 0) {
      continue;
    }
    return StoreEcPair(context, app, {PlaceKind::kSigning, index}, nid, scalar, point);
  }
  return status::kIntegrity;
}

// The modulus and public exponent of the certificate's key (DER
// SubjectPublicKeyInfo).
bool RsaPublicValues(const std::vector<uint8_t>& spki, ossl::Bn* n, ossl::Bn* e) {
  const unsigned char* p = spki.data();
  ossl::Pkey key(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size())));
  BIGNUM* raw_n = nullptr;
  BIGNUM* raw_e = nullptr;
  bool ok = key && EVP_PKEY_is_a(key.get(), "RSA") && EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &raw_n) == 1 &&
            EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &raw_e) == 1;
  n->reset(raw_n);
  e->reset(raw_e);
  ERR_clear_error();
  return ok;
}

int16_t InstallRsaKey(CommandContext& context, size_t app, uint8_t index, const SecureBytes& image) {
  ossl::Bn n, e;
  const LegacyCertificate& certificate = context.state.applications[app].containers[index].legacy;
  if (!RsaPublicValues(certificate.public_key, &n, &e)) return status::kIntegrity;
  ossl::Bn image_n(BN_bin2bn(image.data(), kRsaValueSize, nullptr));
  if (!image_n || BN_cmp(image_n.get(), n.get()) != 0) return status::kIntegrity;
  if (BN_num_bits(n.get()) != kRsaBits) return status::kBadParameter;
  std::vector<uint8_t> exponent(static_cast<size_t>(BN_num_bytes(e.get())));
  BN_bn2bin(e.get(), exponent.data());
  ossl::Pkey key = RsaKeyFromExponents(image.data(), kRsaValueSize, exponent.data(), exponent.size(),
                                       image.data() + kRsaValueSize, kRsaValueSize);
  SecureBytes der;
  if (!key || !EncodeRsaPrivateKey(key.get(), &der)) return status::kIntegrity;
  return StoreSecret(context, app, {PlaceKind::kRsa, index}, der);
}

}  // namespace

size_t LegacyPrivateKeySize(uint32_t key_type) {
  return key_type == kKeyTypeRsa ? kLegacyRsaImageSize : kLegacyEcScalarSize;
}

int16_t InstallLegacyPrivateKey(CommandContext& context, size_t app, uint8_t index, const SecureBytes& image) {
  if (app >= kApplicationSlots || index >= kContainerSlots) return status::kBadParameter;
  uint32_t key_type = context.state.applications[app].containers[index].legacy.key_type;
  if (image.size() != LegacyPrivateKeySize(key_type)) return status::kBadLength;
  return key_type == kKeyTypeRsa ? InstallRsaKey(context, app, index, image)
                                 : InstallEcKey(context, app, index, image);
}

}  // namespace velm::token
