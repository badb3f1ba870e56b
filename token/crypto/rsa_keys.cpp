#include "token/crypto/rsa_keys.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

namespace velm::token {
namespace {

constexpr int kFactoringAttempts = 100;

struct Factors {
  ossl::Bn p{BN_new()}, q{BN_new()};
};

// Recovers p and q from (n, e, d): k = d·e − 1 = 2^t·r, and for a random
// base g the sequence g^r, g^2r, ... reaches 1 through a non-trivial square
// root of 1 whose gcd with n is a factor (NIST SP 800-56B, appendix C).
bool Factor(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d, Factors* out, BN_CTX* ctx) {
  ossl::Bn k(BN_new()), r(BN_new()), g(BN_new()), y(BN_new()), x(BN_new()), n1(BN_new()), rem(BN_new());
  if (!k || !r || !g || !y || !x || !n1 || !rem || !out->p || !out->q) return false;
  if (BN_mul(k.get(), d, e, ctx) != 1 || BN_sub_word(k.get(), 1) != 1 || BN_is_odd(k.get()) ||
      BN_copy(n1.get(), n) == nullptr || BN_sub_word(n1.get(), 1) != 1) {
    return false;
  }
  // When d belongs to (n, e), g^k = 1 for every g: one exponentiation turns
  // a wrong d away, where the search below would spend all its attempts.
  if (BN_set_word(g.get(), 2) != 1 || BN_mod_exp(y.get(), g.get(), k.get(), n, ctx) != 1 || !BN_is_one(y.get())) {
    return false;
  }
  int t = 0;
  if (BN_copy(r.get(), k.get()) == nullptr) return false;
  while (!BN_is_zero(r.get()) && !BN_is_odd(r.get())) {
    if (BN_rshift1(r.get(), r.get()) != 1) return false;
    ++t;
  }
  for (int attempt = 0; attempt < kFactoringAttempts; ++attempt) {
    if (BN_rand_range(g.get(), n1.get()) != 1 || BN_mod_exp(y.get(), g.get(), r.get(), n, ctx) != 1) return false;
    if (BN_is_one(y.get()) || BN_cmp(y.get(), n1.get()) == 0) continue;
    for (int i = 0; i < t; ++i) {
      if (BN_mod_sqr(x.get(), y.get(), n, ctx) != 1) return false;
      if (BN_is_one(x.get())) {
        if (BN_sub_word(y.get(), 1) != 1 || BN_gcd(out->p.get(), y.get(), n, ctx) != 1) return false;
        return BN_div(out->q.get(), rem.get(), n, out->p.get(), ctx) == 1 && BN_is_zero(rem.get()) &&
               !BN_is_one(out->p.get()) && !BN_is_one(out->q.get());
      }
      if (BN_cmp(x.get(), n1.get()) == 0) break;
      if (BN_copy(y.get(), x.get()) == nullptr) return false;
    }
  }
  return false;
}

bool PushBn(OSSL_PARAM_BLD* builder, const char* name, const BIGNUM* value) {
  return OSSL_PARAM_BLD_push_BN(builder, name, value) == 1;
}

// The CRT values of the key, then the key itself.
ossl::Pkey BuildKey(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d, const Factors& f, BN_CTX* ctx) {
  ossl::Bn p1(BN_dup(f.p.get())), q1(BN_dup(f.q.get())), dp(BN_new()), dq(BN_new()), qinv(BN_new());
  if (!p1 || !q1 || !dp || !dq || !qinv || BN_sub_word(p1.get(), 1) != 1 || BN_sub_word(q1.get(), 1) != 1 ||
      BN_mod(dp.get(), d, p1.get(), ctx) != 1 || BN_mod(dq.get(), d, q1.get(), ctx) != 1 ||
      BN_mod_inverse(qinv.get(), f.q.get(), f.p.get(), ctx) == nullptr) {
    return nullptr;
  }
  ossl::ParamBld builder(OSSL_PARAM_BLD_new());
  if (!builder || !PushBn(builder.get(), OSSL_PKEY_PARAM_RSA_N, n) || !PushBn(builder.get(), OSSL_PKEY_PARAM_RSA_E, e) ||
      !PushBn(builder.get(), OSSL_PKEY_PARAM_RSA_D, d) ||
      !PushBn(builder.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, f.p.get()) ||
      !PushBn(builder.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, f.q.get()) ||
      !PushBn(builder.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get()) ||
      !PushBn(builder.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get()) ||
      !PushBn(builder.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv.get())) {
    return nullptr;
  }
  ossl::Params params(OSSL_PARAM_BLD_to_param(builder.get()));
  ossl::PkeyCtx pctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !pctx || EVP_PKEY_fromdata_init(pctx.get()) != 1 ||
      EVP_PKEY_fromdata(pctx.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1) {
    return nullptr;
  }
  return ossl::Pkey(key);
}

}  // namespace

ossl::Pkey GenerateRsaKey() {
  ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  bool ok = ctx && EVP_PKEY_keygen_init(ctx.get()) == 1 &&
            EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(kRsaModulusSize * 8)) == 1 &&
            EVP_PKEY_generate(ctx.get(), &key) == 1;
  ERR_clear_error();
  return ok ? ossl::Pkey(key) : nullptr;
}

bool RsaPublicParts(const EVP_PKEY* key, uint8_t modulus[kRsaModulusSize], uint8_t exponent[kRsaExponentSize]) {
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  bool ok = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
            EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) == 1;
  ossl::Bn owned_n(n), owned_e(e);
  ok = ok && BN_num_bits(n) == static_cast<int>(kRsaModulusSize * 8) &&
       BN_bn2binpad(n, modulus, kRsaModulusSize) == static_cast<int>(kRsaModulusSize) &&
       BN_bn2binpad(e, exponent, kRsaExponentSize) == static_cast<int>(kRsaExponentSize);
  ERR_clear_error();
  return ok;
}

ossl::Pkey RsaKeyFromExponents(const uint8_t* n, size_t n_size, const uint8_t* e, size_t e_size, const uint8_t* d,
                               size_t d_size) {
  ossl::BnCtx ctx(BN_CTX_new());
  ossl::Bn bn_n(BN_bin2bn(n, static_cast<int>(n_size), nullptr));
  ossl::Bn bn_e(BN_bin2bn(e, static_cast<int>(e_size), nullptr));
  ossl::Bn bn_d(BN_bin2bn(d, static_cast<int>(d_size), nullptr));
  if (!ctx || !bn_n || !bn_e || !bn_d || BN_is_zero(bn_d.get()) || BN_cmp(bn_d.get(), bn_n.get()) >= 0) {
    return nullptr;
  }
  Factors factors;
  ossl::Pkey key;
  if (Factor(bn_n.get(), bn_e.get(), bn_d.get(), &factors, ctx.get())) {
    key = BuildKey(bn_n.get(), bn_e.get(), bn_d.get(), factors, ctx.get());
  }
  ERR_clear_error();
  return key;
}

bool EncodeRsaPrivateKey(const EVP_PKEY* key, SecureBytes* der) {
  int length = i2d_PrivateKey(key, nullptr);
  if (length <= 0) return false;
  SecureBytes encoded(static_cast<size_t>(length));  // written in place: no copy of the key is left behind
  unsigned char* p = encoded.data();
  if (i2d_PrivateKey(key, &p) != length) return false;
  *der = std::move(encoded);
  return true;
}

ossl::Pkey DecodeRsaPrivateKey(const SecureBytes& der) {
  const unsigned char* p = der.data();
  ossl::Pkey key(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
  ERR_clear_error();
  return key;
}

bool RsaRawPrivate(EVP_PKEY* key, const uint8_t* in, size_t size, uint8_t* out) {
  ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  size_t out_size = size;
  bool ok = ctx && static_cast<size_t>(EVP_PKEY_get_size(key)) == size && EVP_PKEY_decrypt_init(ctx.get()) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) == 1 &&
            EVP_PKEY_decrypt(ctx.get(), out, &out_size, in, size) == 1 && out_size == size;
  ERR_clear_error();
  return ok;
}

}  // namespace velm::token
