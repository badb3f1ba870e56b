// Legacy key store: 16-byte keys by index with single-block AES-128, and
// the certificate lock.
#include "common/secure_memory.h"
#include "token/commands/dispatcher.h"
#include "token/commands/families.h"
#include "token/commands/key_access.h"
#include "token/commands/legacy_store.h"
#include "token/commands/status.h"
#include "token/crypto/block_cipher.h"

namespace velm::token {
namespace {

constexpr uint8_t kLock = 0x66;
constexpr uint8_t kUnlock = 0x00;

// 0xa2: index; 16 key bytes.
Reply ImportAesKey(CommandContext& context, Request& request) {
  uint8_t index = 0;
  SecureBytes key;
  if (!request.U8(&index) || !request.Secret(kLegacyAesKeyLength, &key)) return Reply::Status(status::kBadLength);
  if (index >= kLegacyAesKeys) return Reply::Status(status::kBadParameter);
  Application* app = nullptr;
  int app_index = 0;
  if (int16_t s = OpenLegacyStore(context, Access::kUser, &app, &app_index)) return Reply::Status(s);
  return Reply::Status(StoreSecret(context, static_cast<size_t>(app_index), {PlaceKind::kLegacyAes, index}, key));
}

// 0xa3: index.
Reply DeleteAesKey(CommandContext& context, Request& request) {
  uint8_t index = 0;
  if (!request.U8(&index)) return Reply::Status(status::kBadLength);
  if (index >= kLegacyAesKeys) return Reply::Status(status::kBadParameter);
  Application* app = nullptr;
  if (int16_t s = OpenLegacyStore(context, Access::kUser, &app)) return Reply::Status(s);
  if (app->legacy.sealed_aes_keys[index].empty()) return Reply::Status(status::kNotFound);
  app->legacy.sealed_aes_keys[index].clear();
  context.MarkChanged();
  return Reply::Status(status::kOk);
}

// 0xa4 / 0xa5: index; IV flag; 16 IV bytes; 16 data bytes. One block of
// AES-128, chained with the IV as CBC when the flag is 1. Answer: u32 16
// and the block.
Reply CryptBlock(CommandContext& context, Request& request, bool encrypt) {
  uint8_t index = 0, with_iv = 0;
  const uint8_t* iv = nullptr;
  const uint8_t* data = nullptr;
  if (!request.U8(&index) || !request.U8(&with_iv) || !request.Bytes(kAesBlockSize, &iv) ||
      !request.Bytes(kAesBlockSize, &data)) {
    return Reply::Status(status::kBadLength);
  }
  if (index >= kLegacyAesKeys || with_iv > 1) return Reply::Status(status::kBadParameter);
  Application* app = nullptr;
  int app_index = 0;
  if (int16_t s = OpenLegacyStore(context, Access::kUser, &app, &app_index)) return Reply::Status(s);
  const UsableKey* key = nullptr;
  if (int16_t s = UseKey(context, static_cast<size_t>(app_index), {PlaceKind::kLegacyAes, index}, &key)) {
    return Reply::Status(s);
  }
  if (key->secret.size() != kLegacyAesKeyLength) return Reply::Status(status::kIntegrity);
  SecureBytes block(kAesBlockSize);
  if (!Aes128Crypt(encrypt, with_iv == 1, key->secret.data(), iv, data, kAesBlockSize, block.data())) {
    return Reply::Status(status::kOutOfMemory);
  }
  return Reply::Status(status::kOk).U32(kAesBlockSize).Bytes(block.data(), block.size());
}

Reply EncryptBlock(CommandContext& context, Request& request) { return CryptBlock(context, request, true); }
Reply DecryptBlock(CommandContext& context, Request& request) { return CryptBlock(context, request, false); }

// 0xaf: 0x66 locks the legacy certificates, 0x00 unlocks them.
Reply LockCertificates(CommandContext& context, Request& request) {
  uint8_t value = 0;
  if (!request.U8(&value)) return Reply::Status(status::kBadLength);
  if (value != kLock && value != kUnlock) return Reply::Status(status::kBadParameter);
  Application* app = nullptr;
  if (int16_t s = OpenLegacyStore(context, Access::kUser, &app)) return Reply::Status(s);
  app->legacy.certificates_locked = value == kLock;
  context.MarkChanged();
  return Reply::Status(status::kOk);
}

// 0xb0: index. Answer: 1 when the certificates are locked, else 0.
Reply CertificateLocked(CommandContext& context, Request& request) {
  uint8_t index = 0;
  if (!request.U8(&index)) return Reply::Status(status::kBadLength);
  if (index >= kContainerSlots) return Reply::Status(status::kBadParameter);
  Application* app = nullptr;
  if (int16_t s = OpenLegacyStore(context, Access::kAnyone, &app)) return Reply::Status(s);
  return Reply::Status(status::kOk).U8(app->legacy.certificates_locked ? 1 : 0);
}

}  // namespace

void RegisterLegacyKeyCommands(Dispatcher& dispatcher) {
  dispatcher.Register(0xa2, ImportAesKey);
  dispatcher.Register(0xa3, DeleteAesKey);
  dispatcher.Register(0xa4, EncryptBlock);
  dispatcher.Register(0xa5, DecryptBlock);
  dispatcher.Register(0xaf, LockCertificates);
  dispatcher.Register(0xb0, CertificateLocked);
}

}  // namespace velm::token
