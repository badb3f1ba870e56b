#include "token/crypto/key_sealing.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <iterator>

#include "common/openssl_ptr.h"

namespace velm::token {
namespace {

constexpr uint8_t kPinWrapLabel[] = {'V', 'e', 'l', 'm', 'P', 'I', 'N'};

bool Gcm(bool encrypt, const uint8_t* key, const uint8_t* nonce, const std::vector<uint8_t>& aad, const uint8_t* in,
         size_t size, uint8_t* out, uint8_t* tag) {
  if (size > 0x7fffffff || aad.size() > 0x7fffffff) return false;
  ossl::CipherCtx ctx(EVP_CIPHER_CTX_new());
  int written = 0;
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kSealNonceSize, nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key, nonce, -1) != 1 ||
      (!aad.empty() && EVP_CipherUpdate(ctx.get(), nullptr, &written, aad.data(), static_cast<int>(aad.size())) != 1)) {
    return false;
  }
  if (size > 0 && EVP_CipherUpdate(ctx.get(), out, &written, in, static_cast<int>(size)) != 1) return false;
  if (!encrypt && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kSealTagSize, tag) != 1) return false;
  int final_written = 0;
  if (EVP_CipherFinal_ex(ctx.get(), out + (size > 0 ? written : 0), &final_written) != 1) return false;
  return !encrypt || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kSealTagSize, tag) == 1;
}

bool DerivePinKey(const SecureString& pin, const PinWrap& wrap, SecureBytes* key) {
  if (wrap.iterations == 0 || wrap.iterations > kMaxPinKdfIterations) return false;
  SecureBytes derived(kTokenKeySize);
  if (PKCS5_PBKDF2_HMAC(pin.str().data(), static_cast<int>(pin.size()), wrap.salt.data(),
                        static_cast<int>(wrap.salt.size()), static_cast<int>(wrap.iterations), EVP_sha256(),
                        static_cast<int>(derived.size()), derived.data()) != 1) {
    return false;
  }
  *key = std::move(derived);
  return true;
}

std::vector<uint8_t> PinWrapAad(uint8_t role) {
  std::vector<uint8_t> aad(std::begin(kPinWrapLabel), std::end(kPinWrapLabel));
  aad.push_back(role);
  return aad;
}

}  // namespace

bool NewTokenKey(SecureBytes* token_key) {
  SecureBytes key(kTokenKeySize);
  if (RAND_priv_bytes(key.data(), static_cast<int>(key.size())) != 1) return false;
  *token_key = std::move(key);
  return true;
}

bool SealBytes(const SecureBytes& key, const std::vector<uint8_t>& aad, const uint8_t* plain, size_t size,
               SealedBytes* sealed) {
  if (key.size() != kTokenKeySize) return false;
  SealedBytes out(kSealOverhead + size);
  uint8_t* nonce = out.data();
  uint8_t* body = nonce + kSealNonceSize;
  bool ok = RAND_bytes(nonce, kSealNonceSize) == 1 && Gcm(true, key.data(), nonce, aad, plain, size, body, body + size);
  ERR_clear_error();
  if (!ok) return false;
  *sealed = std::move(out);
  return true;
}

bool OpenBytes(const SecureBytes& key, const std::vector<uint8_t>& aad, const SealedBytes& sealed,
               SecureBytes* plain) {
  if (key.size() != kTokenKeySize || sealed.size() < kSealOverhead) return false;
  size_t size = sealed.size() - kSealOverhead;
  SecureBytes out(size);
  // The tag is read from a copy: OpenSSL takes it through a non-const pointer.
  uint8_t tag[kSealTagSize];
  const uint8_t* body = sealed.data() + kSealNonceSize;
  std::copy(body + size, body + size + kSealTagSize, tag);
  bool ok = Gcm(false, key.data(), sealed.data(), aad, body, size, out.data(), tag);
  ERR_clear_error();
  if (!ok) return false;
  *plain = std::move(out);
  return true;
}

bool WrapTokenKey(const SecureBytes& token_key, const SecureString& pin, uint8_t role, uint32_t iterations,
                  PinWrap* wrap) {
  PinWrap fresh;
  fresh.iterations = iterations;
  SecureBytes pin_key;
  if (RAND_bytes(fresh.salt.data(), static_cast<int>(fresh.salt.size())) != 1 ||
      !DerivePinKey(pin, fresh, &pin_key) ||
      !SealBytes(pin_key, PinWrapAad(role), token_key.data(), token_key.size(), &fresh.sealed_key)) {
    ERR_clear_error();
    return false;
  }
  *wrap = std::move(fresh);
  return true;
}

bool UnwrapTokenKey(const PinWrap& wrap, const SecureString& pin, uint8_t role, SecureBytes* token_key) {
  SecureBytes pin_key, key;
  if (!DerivePinKey(pin, wrap, &pin_key) || !OpenBytes(pin_key, PinWrapAad(role), wrap.sealed_key, &key) ||
      key.size() != kTokenKeySize) {
    ERR_clear_error();
    return false;
  }
  *token_key = std::move(key);
  return true;
}

}  // namespace velm::token
