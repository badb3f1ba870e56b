#include "token/crypto/ec_keys.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <algorithm>

namespace velm::token {
namespace {

constexpr int kCurveBits = 256;

const char* KeyTypeFor(int nid) { return nid == NID_sm2 ? "SM2" : "EC"; }

// 0x04 || X || Y.
std::array<uint8_t, 1 + kEcPointSize> Uncompressed(const EcPointBytes& point) {
  std::array<uint8_t, 1 + kEcPointSize> out{};
  out[0] = 0x04;
  std::copy(point.begin(), point.end(), out.begin() + 1);
  return out;
}

// Builds a key of the curve from the parameters (private scalar optional).
ossl::Pkey KeyFromData(int nid, const BIGNUM* scalar, const EcPointBytes& point) {
  std::array<uint8_t, 1 + kEcPointSize> encoded = Uncompressed(point);
  ossl::ParamBld builder(OSSL_PARAM_BLD_new());
  if (!builder ||
      OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, OBJ_nid2sn(nid), 0) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded.data(), encoded.size()) != 1 ||
      (scalar != nullptr && OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar) != 1)) {
    return nullptr;
  }
  ossl::Params params(OSSL_PARAM_BLD_to_param(builder.get()));
  ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, KeyTypeFor(nid), nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, scalar != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                        params.get()) != 1) {
    ERR_clear_error();
    return nullptr;
  }
  return ossl::Pkey(key);
}

bool PointOfKey(const EVP_PKEY* key, EcPointBytes* point) {
  BIGNUM* x = nullptr;
  BIGNUM* y = nullptr;
  bool ok = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_X, &x) == 1 &&
            EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_Y, &y) == 1;
  ossl::Bn owned_x(x), owned_y(y);
  return ok && BN_bn2binpad(x, point->data(), kEcScalarSize) == kEcScalarSize &&
         BN_bn2binpad(y, point->data() + kEcScalarSize, kEcScalarSize) == kEcScalarSize;
}

}  // namespace

bool EcCurveSupported(int nid) {
  ossl::EcGroup group(EC_GROUP_new_by_curve_name(nid));
  ERR_clear_error();
  return group && EC_GROUP_get_field_type(group.get()) == NID_X9_62_prime_field &&
         EC_GROUP_get_degree(group.get()) == kCurveBits && EC_GROUP_order_bits(group.get()) <= kCurveBits;
}

bool GenerateEcKeyPair(int nid, SecureBytes* scalar, EcPointBytes* point) {
  if (!EcCurveSupported(nid)) return false;
  ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, KeyTypeFor(nid), nullptr));
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_group_name(ctx.get(), OBJ_nid2sn(nid)) != 1 || EVP_PKEY_generate(ctx.get(), &raw) != 1) {
    ERR_clear_error();
    return false;
  }
  ossl::Pkey key(raw);
  BIGNUM* d = nullptr;
  if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1) return false;
  ossl::Bn owned(d);
  SecureBytes bytes(kEcScalarSize);
  if (BN_bn2binpad(d, bytes.data(), kEcScalarSize) != kEcScalarSize || !PointOfKey(key.get(), point)) return false;
  *scalar = std::move(bytes);
  return true;
}

bool EcPublicPoint(int nid, const uint8_t scalar[kEcScalarSize], EcPointBytes* point) {
  if (!EcCurveSupported(nid)) return false;
  ossl::EcGroup group(EC_GROUP_new_by_curve_name(nid));
  ossl::BnCtx bn_ctx(BN_CTX_new());
  ossl::Bn k(BN_bin2bn(scalar, kEcScalarSize, nullptr));
  ossl::EcPoint product(group ? EC_POINT_new(group.get()) : nullptr);
  ossl::Bn x(BN_new()), y(BN_new());
  if (!group || !bn_ctx || !k || !product || !x || !y) return false;
  if (BN_is_zero(k.get()) || BN_cmp(k.get(), EC_GROUP_get0_order(group.get())) >= 0) return false;
  return EC_POINT_mul(group.get(), product.get(), k.get(), nullptr, nullptr, bn_ctx.get()) == 1 &&
         EC_POINT_get_affine_coordinates(group.get(), product.get(), x.get(), y.get(), bn_ctx.get()) == 1 &&
         BN_bn2binpad(x.get(), point->data(), kEcScalarSize) == kEcScalarSize &&
         BN_bn2binpad(y.get(), point->data() + kEcScalarSize, kEcScalarSize) == kEcScalarSize;
}

ossl::Pkey EcPrivateKey(int nid, const uint8_t scalar[kEcScalarSize]) {
  EcPointBytes point;
  if (!EcPublicPoint(nid, scalar, &point)) return nullptr;
  return EcKeyPair(nid, scalar, point);
}

ossl::Pkey EcKeyPair(int nid, const uint8_t scalar[kEcScalarSize], const EcPointBytes& point) {
  if (!EcCurveSupported(nid)) return nullptr;
  ossl::Bn k(BN_secure_new());
  if (!k || BN_bin2bn(scalar, kEcScalarSize, k.get()) == nullptr) return nullptr;
  return KeyFromData(nid, k.get(), point);
}

ossl::Pkey EcPublicKey(int nid, const EcPointBytes& point) {
  if (!EcCurveSupported(nid)) return nullptr;
  return KeyFromData(nid, nullptr, point);
}

}  // namespace velm::token
