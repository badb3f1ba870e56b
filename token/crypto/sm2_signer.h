// SM2 signing of a digest split in two: the ephemeral (k and the x
// coordinate of k·G, the costly point multiplication) is made ahead of use
// by a worker thread, and a signature then costs a few multiplications
// modulo n with a factor of the key computed once. The result is the
// signature of GM/T 0003: r = (e + x1) mod n, s = (1 + d)^-1 (k - r·d) mod n.
#ifndef VELM_TOKEN_CRYPTO_SM2_SIGNER_H
#define VELM_TOKEN_CRYPTO_SM2_SIGNER_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "common/openssl_ptr.h"
#include "common/secure_memory.h"

namespace velm::token {

// k (1 <= k < n) and x1, the x coordinate of k·G, 32 bytes each. An
// ephemeral signs once and is wiped.
struct Sm2Ephemeral {
  SecureBytes k;
  SecureBytes x1;
};

bool MakeSm2Ephemeral(Sm2Ephemeral* ephemeral);

// Ephemerals made ahead of use. The worker starts with the first Take and
// keeps up to `capacity` ready; each is handed out once.
class Sm2EphemeralPool {
 public:
  explicit Sm2EphemeralPool(size_t capacity = 32) : capacity_(capacity) {}
  ~Sm2EphemeralPool();
  Sm2EphemeralPool(const Sm2EphemeralPool&) = delete;
  Sm2EphemeralPool& operator=(const Sm2EphemeralPool&) = delete;

  // One from the pool, or one made now when none is ready.
  bool Take(Sm2Ephemeral* ephemeral);

 private:
  void Run();

  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Sm2Ephemeral> ready_;
  bool stopping_ = false;
  bool failed_ = false;  // no worker: every ephemeral is made on demand
  std::thread worker_;
};

// An SM2 private key made ready for signing digests.
class Sm2Signer {
 public:
  // False for a scalar outside 1..n-2.
  bool Init(const uint8_t scalar[32]);
  bool ready() const { return factor_ != nullptr; }
  // r || s (64 bytes) of the digest e, taken as it is. The ephemeral comes
  // from pool, or is made now when pool is null.
  bool Sign(const uint8_t e[32], Sm2EphemeralPool* pool, SecureBytes* signature) const;

 private:
  ossl::Bn order_;
  ossl::Bn factor_;  // (1 + d)^-1 mod n
};

}  // namespace velm::token

#endif  // VELM_TOKEN_CRYPTO_SM2_SIGNER_H
