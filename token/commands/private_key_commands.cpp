// Private-key operations whose result is read back in chunks: 0xb2 (the
// RSA private key applied raw to a block, or EC signing of a named hash of
// the data), 0xb4 (SM2 signing of a digest) and 0xb3 (reading the result).
// 0xb2 and 0xb3 act on the container slot of the selected application (the
// one in slot 0 when none is selected), 0xb4 only on a selected one.
#include <openssl/err.h>

#include <string>

#include "token/commands/application_access.h"
#include "token/commands/chunked_input.h"
#include "token/commands/dispatcher.h"
#include "token/commands/families.h"
#include "token/commands/key_access.h"
#include "token/commands/legacy_store.h"
#include "token/commands/slot_keys.h"
#include "token/commands/status.h"
#include "token/crypto/ec_keys.h"
#include "token/crypto/rsa_keys.h"
#include "token/crypto/sm2.h"

namespace velm::token {
namespace {

constexpr size_t kRsaBlockSize = 256;
constexpr size_t kMaxHashNameLength = 64;
constexpr char kSm2DefaultId[] = "1234567812345678";
constexpr uint32_t kLegacyKeyTypeRsa = 1;

// 0xb2 has two forms on one code: the RSA form (u16 offset; u8 length;
// block bytes) for a slot whose key is RSA, the EC form (u8 name length;
// name; u32 data length; data) for any other slot.
bool SlotSignsWithRsa(const ContainerSlot& slot) {
  if (slot.legacy.present()) return slot.legacy.key_type == kLegacyKeyTypeRsa;
  return slot.has_rsa_key();
}

// RSA form: the 256-byte block arrives in chunks; the last one applies the
// private key without padding. Answer: u32 result length (0 until then).
Reply RsaPrivateInput(CommandContext& context, Request& request, int app_index, uint8_t index) {
  DataChunk chunk;
  if (!ReadDataChunk(request, &chunk)) return Reply::Status(status::kBadLength);
  ChunkedInput& input = context.session.rsa_input;
  bool complete = false;
  if (int16_t s = AcceptChunk(input, app_index, index, chunk, kRsaBlockSize, &complete)) {
    return Reply::Status(s);
  }
  if (!complete) return Reply::Status(status::kOk).U32(0);
  const UsableKey* key = nullptr;
  int16_t opened = UseKey(context, static_cast<size_t>(app_index), {PlaceKind::kRsa, index}, &key);
  if (opened != status::kOk) {
    input.Clear();
    return Reply::Status(opened);
  }
  SecureBytes output(kRsaBlockSize);
  bool ok = RsaRawPrivate(key->pkey.get(), input.bytes.data(), kRsaBlockSize, output.data());
  input.Clear();
  if (!ok) return Reply::Status(status::kBadParameter);  // a block not below the modulus
  context.session.result.Set(app_index, index, std::move(output));
  return Reply::Status(status::kOk).U32(kRsaBlockSize);
}

// A DER signature of the data hashed with md: SM2 with the default ID for
// an SM2 key, ECDSA for the other curves.
bool SignEc(EVP_PKEY* key, int curve, const EVP_MD* md, const uint8_t* data, size_t size, SecureBytes* signature) {
  ossl::MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx) return false;
  EVP_PKEY_CTX* pctx = nullptr;
  if (EVP_DigestSignInit(ctx.get(), &pctx, md, nullptr, key) != 1) return false;
  if (curve == NID_sm2 && EVP_PKEY_CTX_set1_id(pctx, kSm2DefaultId, sizeof(kSm2DefaultId) - 1) != 1) {
    return false;
  }
  size_t length = 0;
  if (EVP_DigestSign(ctx.get(), nullptr, &length, data, size) != 1) return false;
  SecureBytes out(length);
  if (EVP_DigestSign(ctx.get(), out.data(), &length, data, size) != 1) return false;
  out.resize(length);
  *signature = std::move(out);
  return true;
}

// EC form: u8 name length H; H name bytes; u32 data length D; D bytes.
// Answer: u32 length of the DER signature.
Reply EcSign(CommandContext& context, Request& request, int app_index, uint8_t index, const ContainerSlot& slot) {
  uint8_t name_length = 0;
  uint32_t data_length = 0;
  std::string name;
  const uint8_t* data = nullptr;
  if (!request.U8(&name_length) || name_length == 0 || name_length > kMaxHashNameLength ||
      !request.Text(name_length, &name) || !request.U32(&data_length) || data_length == 0 ||
      !request.Bytes(data_length, &data)) {
    return Reply::Status(status::kBadLength);
  }
  if (!slot.sign.present()) return Reply::Status(status::kNotFound);
  const EVP_MD* md = EVP_get_digestbyname(name.c_str());
  if (md == nullptr) return Reply::Status(status::kBadParameter);
  const UsableKey* key = nullptr;
  if (int16_t s = UseKey(context, static_cast<size_t>(app_index), {PlaceKind::kSigning, index}, &key)) {
    return Reply::Status(s);
  }
  SecureBytes signature;
  bool ok = SignEc(key->pkey.get(), slot.sign.curve, md, data, data_length, &signature);
  ERR_clear_error();
  if (!ok) return Reply::Status(status::kBadParameter);
  uint32_t length = static_cast<uint32_t>(signature.size());
  context.session.result.Set(app_index, index, std::move(signature));
  return Reply::Status(status::kOk).U32(length);
}

// 0xb2: index (the container slot), then one of the two forms.
Reply PrivateKeyOperation(CommandContext& context, Request& request) {
  uint8_t index = 0;
  if (!request.U8(&index)) return Reply::Status(status::kBadLength);
  if (index >= kContainerSlots) return Reply::Status(status::kBadParameter);
  Application* app = nullptr;
  int app_index = 0;
  if (int16_t s = OpenLegacyStore(context, Access::kUser, &app, &app_index)) return Reply::Status(s);
  const ContainerSlot& slot = app->containers[index];
  // A slot without any private key gives the frame no form to be read in.
  if (!slot.has_rsa_key() && !slot.sign.present()) return Reply::Status(status::kNotFound);
  if (SlotSignsWithRsa(slot)) {
    if (!slot.has_rsa_key()) return Reply::Status(status::kNotFound);
    return RsaPrivateInput(context, request, app_index, index);
  }
  return EcSign(context, request, app_index, index, slot);
}

// 0xb4: u8 slot; u8 digest length (32); the digest e, signed as it is with
// the slot's SM2 signing key. Needs the user PIN. Answer: u32 64, the
// length of the pending result r || s.
Reply EccSignDigest(CommandContext& context, Request& request) {
  uint8_t index = 0, length = 0;
  const uint8_t* digest = nullptr;
  if (int16_t s = ReadSlotNumber(request, kContainerSlots, &index)) return Reply::Status(s);
  if (!request.U8(&length) || length != kSm2DigestSize || !request.Bytes(kSm2DigestSize, &digest)) {
    return Reply::Status(status::kBadLength);
  }
  ContainerSlot* slot = nullptr;
  const UsableKey* key = nullptr;
  if (int16_t s = OpenContainerSlot(context, index, Access::kUser, &slot)) return Reply::Status(s);
  if (int16_t s = UseSm2Key(context, SelectedIndex(context), index, kSelectSigning, &key)) return Reply::Status(s);
  SecureBytes signature;
  if (!key->sm2_signer.Sign(digest, context.sm2_ephemerals, &signature)) return Reply::Status(status::kOutOfMemory);
  context.session.result.Set(context.session.selected_application, index, std::move(signature));
  return Reply::Status(status::kOk).U32(kSm2SignatureSize);
}

// 0xb3: slot; u32 offset; u32 length C. Answer: C bytes of the slot's
// pending result.
Reply ReadResultChunk(CommandContext& context, Request& request) {
  uint8_t index = 0;
  uint32_t offset = 0, length = 0;
  if (!request.U8(&index) || !request.U32(&offset) || !request.U32(&length)) return Reply::Status(status::kBadLength);
  if (length > kMaxReply - 2) return Reply::Status(status::kBadLength);
  Application* app = nullptr;
  int app_index = 0;
  if (int16_t s = OpenLegacyStore(context, Access::kAnyone, &app, &app_index)) return Reply::Status(s);
  const PendingResult& result = context.session.result;
  if (result.application != app_index || result.slot != index || result.bytes.empty()) {
    return Reply::Status(status::kNotFound);
  }
  if (offset > result.bytes.size() || length > result.bytes.size() - offset) {
    return Reply::Status(status::kOutOfRange);
  }
  return Reply::Status(status::kOk).Bytes(result.bytes.data() + offset, length);
}

}  // namespace

void RegisterPrivateKeyCommands(Dispatcher& dispatcher) {
  dispatcher.Register(0xb2, PrivateKeyOperation);
  dispatcher.Register(0xb3, ReadResultChunk);
  dispatcher.Register(0xb4, EccSignDigest);
}

}  // namespace velm::token
