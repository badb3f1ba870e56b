// SM2 operations: verification (0xd4) and encryption (0xbd) with a public
// key the host sends, decryption (0xbe) with the encryption key of a
// container slot of the selected application. Ciphertexts are C1 || C3 || C2.
#include <openssl/obj_mac.h>

#include <algorithm>
#include <vector>

#include "common/secure_memory.h"
#include "token/commands/application_access.h"
#include "token/commands/dispatcher.h"
#include "token/commands/families.h"
#include "token/commands/slot_keys.h"
#include "token/commands/status.h"
#include "token/crypto/ec_keys.h"
#include "token/crypto/sm2.h"

namespace velm::token {
namespace {

// The host's public key: X, Y. Null when the point is not on the curve.
ossl::Pkey ReadPublicKey(const uint8_t* point) {
  EcPointBytes bytes{};
  std::copy_n(point, kEcPointSize, bytes.begin());
  return EcPublicKey(NID_sm2, bytes);
}

// 0xd4: u8 digest length (32); X, Y; e; r; s. Needs no PIN. Answers 0 for
// a valid signature, status::kIntegrity for any other.
Reply EccVerify(CommandContext&, Request& request) {
  uint8_t length = 0;
  const uint8_t* point = nullptr;
  const uint8_t* digest = nullptr;
  const uint8_t* signature = nullptr;
  if (!request.U8(&length) || length != kSm2DigestSize || !request.Bytes(kEcPointSize, &point) ||
      !request.Bytes(kSm2DigestSize, &digest) || !request.Bytes(kSm2SignatureSize, &signature)) {
    return Reply::Status(status::kBadLength);
  }
  ossl::Pkey key = ReadPublicKey(point);
  if (!key) return Reply::Status(status::kBadParameter);
  if (!Sm2VerifyDigest(key.get(), digest, signature)) return Reply::Status(status::kIntegrity);
  return Reply::Status(status::kOk);
}

// 0xbd: u8 plaintext length L (at least 1); X, Y; L bytes. Needs no PIN.
// Answer: C1 x, C1 y, C3, C2 (L bytes).
Reply EccEncrypt(CommandContext&, Request& request) {
  uint8_t length = 0;
  const uint8_t* point = nullptr;
  const uint8_t* plaintext = nullptr;
  if (!request.U8(&length) || length == 0 || !request.Bytes(kEcPointSize, &point) ||
      !request.Bytes(length, &plaintext)) {
    return Reply::Status(status::kBadLength);
  }
  ossl::Pkey key = ReadPublicKey(point);
  if (!key) return Reply::Status(status::kBadParameter);
  std::vector<uint8_t> ciphertext;
  if (!Sm2Encrypt(key.get(), plaintext, length, &ciphertext)) return Reply::Status(status::kOutOfMemory);
  return Reply::Status(status::kOk).Bytes(ciphertext.data(), ciphertext.size());
}

// 0xbe: u8 slot; u8 ciphertext length L (at least 1); C1 x, C1 y, C3, C2.
// Needs the user PIN and the slot's SM2 encryption pair. Answer: the L
// plaintext bytes; status::kIntegrity when C1 or C3 is wrong.
Reply EccDecrypt(CommandContext& context, Request& request) {
  uint8_t slot = 0, length = 0;
  const uint8_t* ciphertext = nullptr;
  if (int16_t s = ReadSlotNumber(request, kContainerSlots, &slot)) return Reply::Status(s);
  if (!request.U8(&length) || length == 0 || !request.Bytes(kSm2CiphertextOverhead + length, &ciphertext)) {
    return Reply::Status(status::kBadLength);
  }
  ContainerSlot* container = nullptr;
  const UsableKey* key = nullptr;
  if (int16_t s = OpenContainerSlot(context, slot, Access::kUser, &container)) return Reply::Status(s);
  if (int16_t s = UseSm2Key(context, SelectedIndex(context), slot, kSelectEncryption, &key)) return Reply::Status(s);
  SecureBytes plaintext;
  if (!Sm2Decrypt(key->pkey.get(), ciphertext, kSm2CiphertextOverhead + length, &plaintext) ||
      plaintext.size() != length) {
    return Reply::Status(status::kIntegrity);
  }
  return Reply::Status(status::kOk).Bytes(plaintext.data(), plaintext.size());
}

}  // namespace

void RegisterSm2Commands(Dispatcher& dispatcher) {
  dispatcher.Register(0xd4, EccVerify);
  dispatcher.Register(0xbd, EccEncrypt);
  dispatcher.Register(0xbe, EccDecrypt);
}

}  // namespace velm::token
