// SM2 key pairs of the container slots of the selected application: made
// inside the token (0xb8 signing, 0xc5 encryption), their public points
// (0xc8), and an encryption pair brought in a key envelope (0xd3). No
// command answers a private key.
#include <openssl/obj_mac.h>

#include <algorithm>

#include "common/secure_memory.h"
#include "token/commands/application_access.h"
#include "token/commands/dispatcher.h"
#include "token/commands/families.h"
#include "token/commands/key_access.h"
#include "token/commands/legacy_store.h"
#include "token/commands/slot_keys.h"
#include "token/commands/status.h"
#include "token/crypto/ec_keys.h"
#include "token/crypto/sm2.h"
#include "token/crypto/sm4.h"

namespace velm::token {
namespace {

constexpr uint32_t kSm4Ecb = 0x00000401;
constexpr size_t kWrappedKeyLength = 16;        // the SM4 key, SM2-encrypted in the envelope
constexpr size_t kEncryptedPrivateKeyLength = 64;  // the scalar right-aligned, SM4-ECB encrypted

Reply PointAnswer(const EcPointBytes& point) { return Reply::Status(status::kOk).Bytes(point.data(), point.size()); }

// 0xb8 / 0xc5: u8 slot. Needs the user PIN; the new pair replaces the
// old one. Answer: X, Y. The signing pair of a slot whose legacy
// certificate is locked is kept (-113).
Reply GeneratePair(CommandContext& context, Request& request, uint8_t selector) {
  uint8_t slot = 0;
  if (int16_t s = ReadSlotNumber(request, kContainerSlots, &slot)) return Reply::Status(s);
  Application* application = nullptr;
  ContainerSlot* container = nullptr;
  if (int16_t s = OpenContainerSlot(context, slot, Access::kUser, &container, &application)) return Reply::Status(s);
  if (selector == kSelectSigning && LegacyCertificateLocked(*application, slot)) {
    return Reply::Status(status::kAccessDenied);
  }
  SecureBytes scalar;
  EcPointBytes point{};
  if (!GenerateEcKeyPair(NID_sm2, &scalar, &point)) return Reply::Status(status::kOutOfMemory);
  if (int16_t s = StoreEcPair(context, SelectedIndex(context), PairPlace(slot, selector), NID_sm2, scalar, point)) {
    return Reply::Status(s);
  }
  return PointAnswer(point);
}

Reply GenerateSignKeyPair(CommandContext& context, Request& request) {
  return GeneratePair(context, request, kSelectSigning);
}

Reply GenerateEncryptKeyPair(CommandContext& context, Request& request) {
  return GeneratePair(context, request, kSelectEncryption);
}

// 0xc8: u8 slot, u8 selector. Needs no PIN. Answer: X, Y.
Reply ReadPublicKey(CommandContext& context, Request& request) {
  uint8_t slot = 0, selector = 0;
  if (int16_t s = ReadSlotNumber(request, kContainerSlots, &slot)) return Reply::Status(s);
  if (int16_t s = ReadSelector(request, &selector)) return Reply::Status(s);
  ContainerSlot* container = nullptr;
  if (int16_t s = OpenContainerSlot(context, slot, Access::kAnyone, &container)) return Reply::Status(s);
  const Sm2KeyPair* pair = Sm2Pair(*container, selector);
  if (pair == nullptr) return Reply::Status(status::kNotFound);
  return PointAnswer(pair->public_key);
}

// The parameters of 0xd3 after the slot.
struct Envelope {
  uint32_t algorithm = 0;
  const uint8_t* encrypted_private_key = nullptr;  // 64 bytes
  EcPointBytes public_key{};
  uint8_t wrapped_length = 0;
  const uint8_t* wrapped_key = nullptr;  // C1 || C3 || C2
};

int16_t ReadEnvelope(Request& request, Envelope* envelope) {
  const uint8_t* point = nullptr;
  if (!request.U32(&envelope->algorithm) ||
      !request.Bytes(kEncryptedPrivateKeyLength, &envelope->encrypted_private_key) ||
      !request.Bytes(kEcPointSize, &point) || !request.U8(&envelope->wrapped_length)) {
    return status::kBadLength;
  }
  std::copy_n(point, kEcPointSize, envelope->public_key.begin());
  if (envelope->algorithm != kSm4Ecb) return status::kBadParameter;
  if (envelope->wrapped_length != kWrappedKeyLength ||
      !request.Bytes(kSm2CiphertextOverhead + kWrappedKeyLength, &envelope->wrapped_key)) {
    return status::kBadLength;
  }
  return status::kOk;
}

// Opens the envelope with the slot's signing key (status::kNotFound
// without one): the SM4 key from its SM2 ciphertext, then the private
// scalar. status::kIntegrity when either does not decrypt or the scalar
// does not give the carried point.
int16_t OpenEnvelope(CommandContext& context, uint8_t slot, const Envelope& envelope, SecureBytes* scalar_out) {
  const UsableKey* key = nullptr;
  if (int16_t s = UseSm2Key(context, SelectedIndex(context), slot, kSelectSigning, &key)) return s;
  SecureBytes sm4_key;
  if (!Sm2Decrypt(key->pkey.get(), envelope.wrapped_key, kSm2CiphertextOverhead + kWrappedKeyLength, &sm4_key) ||
      sm4_key.size() != kWrappedKeyLength) {
    return status::kIntegrity;
  }
  SecureBytes block(kEncryptedPrivateKeyLength);
  const uint8_t no_iv[kSm4BlockSize] = {};
  if (!Sm4Crypt(false, false, sm4_key.data(), no_iv, envelope.encrypted_private_key, block.size(), block.data())) {
    return status::kOutOfMemory;
  }
  const uint8_t* scalar = block.data() + kEncryptedPrivateKeyLength - kEcScalarSize;
  EcPointBytes point{};
  if (!EcPublicPoint(NID_sm2, scalar, &point) || point != envelope.public_key) return status::kIntegrity;
  scalar_out->assign(scalar, kEcScalarSize);
  return status::kOk;
}

// 0xd3: u8 slot; u32 algorithm (SM4-ECB); 64 bytes encrypted private key;
// X, Y of its public key; u8 wrapped length (16); C1, C3, C2 of the SM4
// key. Needs the user PIN and the slot's SM2 signing pair; a refused
// envelope keeps the old encryption pair.
Reply ImportEnvelopedKeyPair(CommandContext& context, Request& request) {
  uint8_t slot = 0;
  if (int16_t s = ReadSlotNumber(request, kContainerSlots, &slot)) return Reply::Status(s);
  Envelope envelope;
  if (int16_t s = ReadEnvelope(request, &envelope)) return Reply::Status(s);
  ContainerSlot* container = nullptr;
  if (int16_t s = OpenContainerSlot(context, slot, Access::kUser, &container)) return Reply::Status(s);
  SecureBytes scalar;
  if (int16_t s = OpenEnvelope(context, slot, envelope, &scalar)) return Reply::Status(s);
  if (int16_t s = StoreEcPair(context, SelectedIndex(context), PairPlace(slot, kSelectEncryption), NID_sm2, scalar,
                              envelope.public_key)) {
    return Reply::Status(s);
  }
  return Reply::Status(status::kOk);
}

}  // namespace

void RegisterSm2KeyCommands(Dispatcher& dispatcher) {
  dispatcher.Register(0xb8, GenerateSignKeyPair);
  dispatcher.Register(0xc5, GenerateEncryptKeyPair);
  dispatcher.Register(0xc8, ReadPublicKey);
  dispatcher.Register(0xd3, ImportEnvelopedKeyPair);
}

}  // namespace velm::token
