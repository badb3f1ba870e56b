// Legacy key store: certificates, their public keys and private keys by
// index (legacy index k is container slot k of the application).
#include <algorithm>
#include <cstring>

#include "token/commands/chunked_input.h"
#include "token/commands/dispatcher.h"
#include "token/commands/families.h"
#include "token/commands/legacy_private_key.h"
#include "token/commands/legacy_store.h"
#include "token/commands/status.h"

namespace velm::token {
namespace {

constexpr uint32_t kKeyTypeRsa = 1;
constexpr uint32_t kMaxKeyType = 4;
constexpr size_t kEcPublicKeyLength = 64;

// The slot of a legacy index that a write may change: the user PIN
// verified, the certificates not locked, and for a chunk a certificate
// header written before. *slot is set on status::kOk.
enum class Header { kNotNeeded, kNeeded };
int16_t OpenSlotForWrite(CommandContext& context, uint8_t index, Header header, ContainerSlot** slot,
                         int* app_index = nullptr) {
  if (index >= kContainerSlots) return status::kBadParameter;
  Application* app = nullptr;
  if (int16_t s = OpenLegacyStore(context, Access::kUser, &app, app_index)) return s;
  ContainerSlot& target = app->containers[index];
  if (header == Header::kNeeded && !target.legacy.present()) return status::kNotFound;
  if (app->legacy.certificates_locked) return status::kAccessDenied;
  *slot = &target;
  return status::kOk;
}

bool PublicKeyLengthFits(uint32_t key_type, uint32_t length) {
  return key_type == kKeyTypeRsa ? length >= 1 && length <= kMaxLegacyPublicKey : length == kEcPublicKeyLength;
}

// 0xa6: index; u32 key type; u32 certificate length; u32 public-key length.
// Starts a new certificate of that length (zero bytes until written).
Reply CertificateHeader(CommandContext& context, Request& request) {
  uint8_t index = 0;
  uint32_t key_type = 0, certificate_length = 0, public_key_length = 0;
  if (!request.U8(&index) || !request.U32(&key_type) || !request.U32(&certificate_length) ||
      !request.U32(&public_key_length)) {
    return Reply::Status(status::kBadLength);
  }
  if (key_type < 1 || key_type > kMaxKeyType) return Reply::Status(status::kBadParameter);
  if (certificate_length < 1 || certificate_length > kMaxLegacyCertificate ||
      !PublicKeyLengthFits(key_type, public_key_length)) {
    return Reply::Status(status::kBadLength);
  }
  ContainerSlot* slot = nullptr;
  int app_index = 0;
  if (int16_t s = OpenSlotForWrite(context, index, Header::kNotNeeded, &slot, &app_index)) return Reply::Status(s);
  // A private key being written for the old certificate is dropped.
  ChunkedInput& pending = context.session.legacy_private_key;
  if (pending.application == app_index && pending.slot == index) pending.Clear();
  slot->legacy.key_type = key_type;
  slot->legacy.data.assign(certificate_length, 0);
  slot->legacy.public_key.assign(public_key_length, 0);
  MirrorSigningCertificate(*slot);
  context.MarkChanged();
  return Reply::Status(status::kOk);
}

// 0xa7 / 0xa8: index; u16 offset; u8 length C; C bytes, into the
// certificate or its public key.
Reply WriteChunk(CommandContext& context, Request& request, std::vector<uint8_t> LegacyCertificate::*field) {
  uint8_t index = 0;
  DataChunk chunk;
  if (!request.U8(&index) || !ReadDataChunk(request, &chunk)) return Reply::Status(status::kBadLength);
  ContainerSlot* slot = nullptr;
  if (int16_t s = OpenSlotForWrite(context, index, Header::kNeeded, &slot)) return Reply::Status(s);
  std::vector<uint8_t>& target = slot->legacy.*field;
  if (static_cast<size_t>(chunk.offset) + chunk.length > target.size()) return Reply::Status(status::kOutOfRange);
  std::copy(chunk.bytes, chunk.bytes + chunk.length, target.begin() + chunk.offset);
  MirrorSigningCertificate(*slot);
  context.MarkChanged();
  return Reply::Status(status::kOk);
}

Reply CertificateChunk(CommandContext& context, Request& request) {
  return WriteChunk(context, request, &LegacyCertificate::data);
}

Reply PublicKeyChunk(CommandContext& context, Request& request) {
  return WriteChunk(context, request, &LegacyCertificate::public_key);
}

// 0xa9: index. Answer: u32 key type, u32 certificate length, u32 public-key
// length, u8 private key present, u8 certificates locked, two zero bytes.
// An empty index answers zeros.
Reply KeyInformation(CommandContext& context, Request& request) {
  uint8_t index = 0;
  if (!request.U8(&index)) return Reply::Status(status::kBadLength);
  if (index >= kContainerSlots) return Reply::Status(status::kBadParameter);
  Application* app = nullptr;
  if (int16_t s = OpenLegacyStore(context, Access::kAnyone, &app)) return Reply::Status(s);
  const ContainerSlot& slot = app->containers[index];
  bool private_key = slot.legacy.key_type == kKeyTypeRsa ? slot.has_rsa_key() : slot.sign.present();
  return Reply::Status(status::kOk)
      .U32(slot.legacy.key_type)
      .U32(static_cast<uint32_t>(slot.legacy.data.size()))
      .U32(static_cast<uint32_t>(slot.legacy.public_key.size()))
      .U8(slot.legacy.present() && private_key ? 1 : 0)
      .U8(app->legacy.certificates_locked ? 1 : 0)
      .Zeros(2);
}

// 0xaa / 0xab: index; u16 offset; u8 length C. Answer: C bytes.
Reply ReadChunk(CommandContext& context, Request& request, std::vector<uint8_t> LegacyCertificate::*field) {
  uint8_t index = 0, length = 0;
  uint16_t offset = 0;
  if (!request.U8(&index) || !request.U16(&offset) || !request.U8(&length)) return Reply::Status(status::kBadLength);
  if (index >= kContainerSlots) return Reply::Status(status::kBadParameter);
  Application* app = nullptr;
  if (int16_t s = OpenLegacyStore(context, Access::kAnyone, &app)) return Reply::Status(s);
  const LegacyCertificate& certificate = app->containers[index].legacy;
  if (!certificate.present()) return Reply::Status(status::kNotFound);
  const std::vector<uint8_t>& source = certificate.*field;
  if (static_cast<size_t>(offset) + length > source.size()) return Reply::Status(status::kOutOfRange);
  return Reply::Status(status::kOk).Bytes(source.data() + offset, length);
}

Reply CertificateReadChunk(CommandContext& context, Request& request) {
  return ReadChunk(context, request, &LegacyCertificate::data);
}

Reply PublicKeyReadChunk(CommandContext& context, Request& request) {
  return ReadChunk(context, request, &LegacyCertificate::public_key);
}

// 0xad: removes every legacy certificate of the application (with the
// signing certificates that mirror them); private keys stay.
Reply DeleteAllCertificates(CommandContext& context, Request&) {
  Application* app = nullptr;
  if (int16_t s = OpenLegacyStore(context, Access::kUser, &app)) return Reply::Status(s);
  if (app->legacy.certificates_locked) return Reply::Status(status::kAccessDenied);
  for (ContainerSlot& slot : app->containers) {
    if (!slot.legacy.present()) continue;
    const Certificate& signing = slot.certificates[1];
    if (signing.total_length == slot.legacy.data.size() && signing.data == slot.legacy.data) {
      slot.certificates[1] = Certificate();
    }
    slot.legacy = LegacyCertificate();
    context.MarkChanged();
  }
  return Reply::Status(status::kOk);
}

// 0xb1: index; u16 offset; u8 length C; C bytes of the private key (the
// RSA image or the EC scalar, by the certificate's key type), in order.
// The last chunk installs the key in the slot.
Reply PrivateKeyChunk(CommandContext& context, Request& request) {
  uint8_t index = 0;
  DataChunk chunk;
  if (!request.U8(&index) || !ReadDataChunk(request, &chunk)) return Reply::Status(status::kBadLength);
  ContainerSlot* slot = nullptr;
  int app_index = 0;
  if (int16_t s = OpenSlotForWrite(context, index, Header::kNeeded, &slot, &app_index)) return Reply::Status(s);
  ChunkedInput& input = context.session.legacy_private_key;
  bool complete = false;
  if (int16_t s = AcceptChunk(input, app_index, index, chunk, LegacyPrivateKeySize(slot->legacy.key_type),
                              &complete)) {
    return Reply::Status(s);
  }
  if (!complete) return Reply::Status(status::kOk);
  int16_t result = InstallLegacyPrivateKey(context, static_cast<size_t>(app_index), index, input.bytes);
  input.Clear();
  return Reply::Status(result);
}

}  // namespace

void RegisterLegacyCertificateCommands(Dispatcher& dispatcher) {
  dispatcher.Register(0xa6, CertificateHeader);
  dispatcher.Register(0xa7, CertificateChunk);
  dispatcher.Register(0xa8, PublicKeyChunk);
  dispatcher.Register(0xa9, KeyInformation);
  dispatcher.Register(0xaa, CertificateReadChunk);
  dispatcher.Register(0xab, PublicKeyReadChunk);
  dispatcher.Register(0xad, DeleteAllCertificates);
  dispatcher.Register(0xb1, PrivateKeyChunk);
}

}  // namespace velm::token
