#include "token/crypto/sm2_signer.h"

#include <openssl/err.h>
#include <openssl/obj_mac.h>

#include <system_error>

namespace velm::token {
namespace {

constexpr int kValueSize = 32;
constexpr int kMaxAttempts = 8;  // r = 0, r + k = n or s = 0 take another k

ossl::EcGroup Sm2Group() { return ossl::EcGroup(EC_GROUP_new_by_curve_name(NID_sm2)); }

bool MakeEphemeral(const EC_GROUP* group, BN_CTX* ctx, Sm2Ephemeral* out) {
  ossl::Bn k(BN_new()), x(BN_new());
  ossl::EcPoint point(EC_POINT_new(group));
  if (!k || !x || !point) return false;
  BN_set_flags(k.get(), BN_FLG_CONSTTIME);
  do {
    if (BN_priv_rand_range(k.get(), EC_GROUP_get0_order(group)) != 1) return false;
  } while (BN_is_zero(k.get()));
  SecureBytes k_bytes(kValueSize), x_bytes(kValueSize);
  if (EC_POINT_mul(group, point.get(), k.get(), nullptr, nullptr, ctx) != 1 ||
      EC_POINT_get_affine_coordinates(group, point.get(), x.get(), nullptr, ctx) != 1 ||
      BN_bn2binpad(k.get(), k_bytes.data(), kValueSize) != kValueSize ||
      BN_bn2binpad(x.get(), x_bytes.data(), kValueSize) != kValueSize) {
    return false;
  }
  out->k = std::move(k_bytes);
  out->x1 = std::move(x_bytes);
  return true;
}

ossl::Bn SecretBn(const uint8_t* bytes) {
  ossl::Bn bn(BN_bin2bn(bytes, kValueSize, nullptr));
  if (bn) BN_set_flags(bn.get(), BN_FLG_CONSTTIME);
  return bn;
}

// 0: signed; 1: this ephemeral gives no signature, take another; -1: failure.
int SignWith(const Sm2Ephemeral& ephemeral, const uint8_t e[kValueSize], const BIGNUM* order, const BIGNUM* factor,
             SecureBytes* signature) {
  ossl::BnCtx ctx(BN_CTX_new());
  ossl::Bn k = SecretBn(ephemeral.k.data());
  ossl::Bn x1(BN_bin2bn(ephemeral.x1.data(), kValueSize, nullptr));
  ossl::Bn digest(BN_bin2bn(e, kValueSize, nullptr));
  ossl::Bn r(BN_new()), sum(BN_new()), s(BN_new());
  if (!ctx || !k || !x1 || !digest || !r || !sum || !s) return -1;
  BN_set_flags(sum.get(), BN_FLG_CONSTTIME);
  BN_set_flags(s.get(), BN_FLG_CONSTTIME);
  if (BN_mod_add(r.get(), digest.get(), x1.get(), order, ctx.get()) != 1) return -1;
  if (BN_is_zero(r.get())) return 1;
  // GM/T 0003 takes another k when r = 0 or r + k = n.
  if (BN_add(sum.get(), k.get(), r.get()) != 1) return -1;
  if (BN_cmp(sum.get(), order) == 0) return 1;
  // s = (1 + d)^-1 (k - r·d) = (1 + d)^-1 (k + r) - r  (mod n)
  if (BN_nnmod(sum.get(), sum.get(), order, ctx.get()) != 1 ||
      BN_mod_mul(s.get(), factor, sum.get(), order, ctx.get()) != 1 ||
      BN_mod_sub(s.get(), s.get(), r.get(), order, ctx.get()) != 1) {
    return -1;
  }
  if (BN_is_zero(s.get())) return 1;
  SecureBytes out(2 * kValueSize);
  if (BN_bn2binpad(r.get(), out.data(), kValueSize) != kValueSize ||
      BN_bn2binpad(s.get(), out.data() + kValueSize, kValueSize) != kValueSize) {
    return -1;
  }
  *signature = std::move(out);
  return 0;
}

}  // namespace

bool MakeSm2Ephemeral(Sm2Ephemeral* ephemeral) {
  ossl::EcGroup group = Sm2Group();
  ossl::BnCtx ctx(BN_CTX_new());
  bool ok = group && ctx && MakeEphemeral(group.get(), ctx.get(), ephemeral);
  ERR_clear_error();
  return ok;
}

Sm2EphemeralPool::~Sm2EphemeralPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

bool Sm2EphemeralPool::Take(Sm2Ephemeral* ephemeral) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!worker_.joinable() && !failed_) {
      try {
        worker_ = std::thread(&Sm2EphemeralPool::Run, this);
      } catch (const std::system_error&) {
        failed_ = true;
      }
    }
    if (!ready_.empty()) {
      *ephemeral = std::move(ready_.front());
      ready_.pop_front();
      wake_.notify_one();
      return true;
    }
  }
  return MakeSm2Ephemeral(ephemeral);
}

void Sm2EphemeralPool::Run() {
  ossl::EcGroup group = Sm2Group();
  ossl::BnCtx ctx(BN_CTX_new());
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (ready_.size() >= capacity_) {
      wake_.wait(lock);
      continue;
    }
    lock.unlock();
    Sm2Ephemeral ephemeral;
    bool ok = group && ctx && MakeEphemeral(group.get(), ctx.get(), &ephemeral);
    lock.lock();
    if (!ok) {
      ERR_clear_error();
      failed_ = true;
      return;
    }
    ready_.push_back(std::move(ephemeral));
  }
}

bool Sm2Signer::Init(const uint8_t scalar[kValueSize]) {
  ossl::EcGroup group = Sm2Group();
  ossl::BnCtx ctx(BN_CTX_new());
  ossl::Bn order(group ? BN_dup(EC_GROUP_get0_order(group.get())) : nullptr);
  ossl::Bn d = SecretBn(scalar);
  ossl::Bn one_plus_d(BN_new());
  ossl::Bn limit(order ? BN_dup(order.get()) : nullptr);
  if (!ctx || !order || !d || !one_plus_d || !limit) return false;
  BN_set_flags(one_plus_d.get(), BN_FLG_CONSTTIME);
  // d = n - 1 has no inverse of 1 + d.
  if (BN_is_zero(d.get()) || BN_sub_word(limit.get(), 1) != 1 || BN_cmp(d.get(), limit.get()) >= 0 ||
      BN_add(one_plus_d.get(), d.get(), BN_value_one()) != 1) {
    return false;
  }
  ossl::Bn factor(BN_mod_inverse(nullptr, one_plus_d.get(), order.get(), ctx.get()));
  ERR_clear_error();
  if (!factor) return false;
  order_ = std::move(order);
  factor_ = std::move(factor);
  return true;
}

bool Sm2Signer::Sign(const uint8_t e[kValueSize], Sm2EphemeralPool* pool, SecureBytes* signature) const {
  if (!ready()) return false;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    Sm2Ephemeral ephemeral;
    bool have = pool != nullptr ? pool->Take(&ephemeral) : MakeSm2Ephemeral(&ephemeral);
    if (!have) return false;
    int result = SignWith(ephemeral, e, order_.get(), factor_.get(), signature);
    if (result <= 0) {
      ERR_clear_error();
      return result == 0;
    }
  }
  return false;
}

}  // namespace velm::token
