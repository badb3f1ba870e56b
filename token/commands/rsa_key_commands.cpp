// RSA key pairs of the container slots: 0xde generates one, 0xdf imports
// one from its image (modulus, private exponent, public exponent). They act
// on the selected application and need its user PIN. A new pair replaces
// the slot's RSA key; the slot's SM2 key pairs and certificates stay.
#include <atomic>

#include "token/commands/application_access.h"
#include "token/commands/chunked_input.h"
#include "token/commands/dispatcher.h"
#include "token/commands/families.h"
#include "token/commands/key_access.h"
#include "token/commands/rsa_key_source.h"
#include "token/commands/status.h"
#include "token/crypto/rsa_keys.h"

namespace velm::token {
namespace {

std::atomic<RsaKeySource> g_key_source{nullptr};

ossl::Pkey NewRsaKey() {
  RsaKeySource source = g_key_source.load();
  return source != nullptr ? source() : GenerateRsaKey();
}

// Generation result: the modulus, then the public exponent, big-endian.
constexpr size_t kPublicPartsSize = kRsaModulusSize + kRsaExponentSize;
// Import image: the modulus, the private exponent, the public exponent.
constexpr size_t kRsaImageSize = 2 * kRsaModulusSize + kRsaExponentSize;

// 0xde: slot. Answer: u32 260, the length of the pending result (modulus
// and public exponent) that 0xb3 reads.
Reply GenerateRsaKeyPair(CommandContext& context, Request& request) {
  uint8_t index = 0;
  if (int16_t s = ReadSlotNumber(request, kContainerSlots, &index)) return Reply::Status(s);
  ContainerSlot* slot = nullptr;
  if (int16_t s = OpenContainerSlot(context, index, Access::kUser, &slot)) return Reply::Status(s);
  ossl::Pkey key = NewRsaKey();
  SecureBytes der;
  SecureBytes public_parts(kPublicPartsSize);
  if (!key || !EncodeRsaPrivateKey(key.get(), &der) ||
      !RsaPublicParts(key.get(), public_parts.data(), public_parts.data() + kRsaModulusSize)) {
    return Reply::Status(status::kOutOfMemory);
  }
  if (int16_t s = StoreSecret(context, SelectedIndex(context), {PlaceKind::kRsa, index}, der)) return Reply::Status(s);
  context.session.result.Set(context.session.selected_application, index, std::move(public_parts));
  return Reply::Status(status::kOk).U32(kPublicPartsSize);
}

// The key of a complete image: kBadParameter for a modulus that is not
// 2048 bits long, kIntegrity when the private exponent does not belong to
// the modulus and public exponent.
int16_t KeyFromImage(const SecureBytes& image, SecureBytes* der) {
  const uint8_t* n = image.data();
  const uint8_t* d = n + kRsaModulusSize;
  const uint8_t* e = d + kRsaModulusSize;
  if ((n[0] & 0x80) == 0) return status::kBadParameter;
  ossl::Pkey key = RsaKeyFromExponents(n, kRsaModulusSize, e, kRsaExponentSize, d, kRsaModulusSize);
  if (!key) return status::kIntegrity;
  return EncodeRsaPrivateKey(key.get(), der) ? status::kOk : status::kOutOfMemory;
}

// 0xdf: slot; u16 offset; u8 length C; C bytes of the 516-byte image, in
// order from offset 0. The last chunk installs the key.
Reply ImportRsaPrivateKey(CommandContext& context, Request& request) {
  uint8_t index = 0;
  DataChunk chunk;
  if (!request.U8(&index) || !ReadDataChunk(request, &chunk)) return Reply::Status(status::kBadLength);
  if (index >= kContainerSlots) return Reply::Status(status::kBadParameter);
  ContainerSlot* slot = nullptr;
  if (int16_t s = OpenContainerSlot(context, index, Access::kUser, &slot)) return Reply::Status(s);
  ChunkedInput& input = context.session.rsa_import;
  bool complete = false;
  if (int16_t s = AcceptChunk(input, context.session.selected_application, index, chunk, kRsaImageSize, &complete)) {
    return Reply::Status(s);
  }
  if (!complete) return Reply::Status(status::kOk);
  SecureBytes der;
  int16_t result = KeyFromImage(input.bytes, &der);
  input.Clear();
  if (result != status::kOk) return Reply::Status(result);
  return Reply::Status(StoreSecret(context, SelectedIndex(context), {PlaceKind::kRsa, index}, der));
}

}  // namespace

void InstallRsaKeySourceForTesting(RsaKeySource source) { g_key_source.store(source); }

void RegisterRsaKeyCommands(Dispatcher& dispatcher) {
  dispatcher.Register(0xde, GenerateRsaKeyPair);
  dispatcher.Register(0xdf, ImportRsaPrivateKey);
}

}  // namespace velm::token
