#include "token/commands/key_access.h"

#include <openssl/obj_mac.h>


#include "token/commands/status.h"
#include "token/crypto/rsa_keys.h"
#include "token/state/sealed_keys.h"

namespace velm::token {
namespace {

// The token key of a present application whose login holds it, else null.
const SecureBytes* TokenKeyOf(const CommandContext& context, size_t app) {
  if (app >= kApplicationSlots || !context.state.applications[app].present) return nullptr;
  const SecureBytes& key = context.session.token_keys[app];
  return key.empty() ? nullptr : &key;
}

// The OpenSSL form of an opened key (and the SM2 signer of an SM2 signing
// key). The public point is the one sealed with the scalar: no multiplication.
bool MakeUsable(const Application& application, KeyPlace place, UsableKey* key) {
  if (place.kind == PlaceKind::kLegacyAes) return true;
  if (place.kind == PlaceKind::kRsa) {
    key->pkey = DecodeRsaPrivateKey(key->secret);
    return key->pkey != nullptr;
  }
  const Sm2KeyPair& pair = *PairAt(application, place);
  if (key->secret.size() != kEcScalarSize) return false;
  key->pkey = EcKeyPair(pair.curve, key->secret.data(), pair.public_key);
  if (!key->pkey) return false;
  return place.kind != PlaceKind::kSigning || pair.curve != NID_sm2 || key->sm2_signer.Init(key->secret.data());
}

}  // namespace

int16_t UseKey(CommandContext& context, size_t app, KeyPlace place, const UsableKey** key) {
  if (app >= kApplicationSlots) return status::kNotFound;
  const Application& application = context.state.applications[app];
  const SealedBytes* sealed = SealedAt(application, place);
  if (!application.present || sealed == nullptr || sealed->empty()) return status::kNotFound;
  const SecureBytes* token_key = TokenKeyOf(context, app);
  if (token_key == nullptr) return status::kNotLoggedIn;
  UsableKey* entry = context.session.keys.Entry(app, place);
  if (entry->opened() && entry->sealed == *sealed) {
    *key = entry;
    return status::kOk;
  }
  UsableKey fresh;
  fresh.sealed = *sealed;
  if (!OpenSealedKey(*token_key, application, place, &fresh.secret) || !MakeUsable(application, place, &fresh)) {
    return status::kIntegrity;
  }
  *entry = std::move(fresh);
  *key = entry;
  return status::kOk;
}

int16_t StoreEcPair(CommandContext& context, size_t app, KeyPlace place, int curve, const SecureBytes& scalar,
                    const EcPointBytes& point) {
  const SecureBytes* token_key = TokenKeyOf(context, app);
  if (token_key == nullptr) return status::kNotLoggedIn;
  Sm2KeyPair pair;
  pair.curve = curve;
  pair.public_key = point;
  Sm2KeyPair* target = PairAt(context.state.applications[app], place);
  if (target == nullptr || !SealEcScalar(*token_key, place, scalar, &pair)) return status::kOutOfMemory;
  *target = std::move(pair);
  context.session.keys.Drop(app, place);
  context.MarkChanged();
  return status::kOk;
}

int16_t StoreSecret(CommandContext& context, size_t app, KeyPlace place, const SecureBytes& secret) {
  const SecureBytes* token_key = TokenKeyOf(context, app);
  if (token_key == nullptr) return status::kNotLoggedIn;
  Application& application = context.state.applications[app];
  SealedBytes* target = SealedAt(application, place);
  SealedBytes sealed;
  if (target == nullptr || !SealSecret(*token_key, place, secret, &sealed)) return status::kOutOfMemory;
  *target = std::move(sealed);
  context.session.keys.Drop(app, place);
  context.MarkChanged();
  return status::kOk;
}

void DropStaleKeys(const TokenState& state, Session& session) {
  for (size_t app = 0; app < kApplicationSlots; ++app) {
    const Application& application = state.applications[app];
    auto drop_if_stale = [&](KeyPlace place) {
      UsableKey* entry = session.keys.Entry(app, place);
      if (entry == nullptr || !entry->opened()) return;
      const SealedBytes* sealed = SealedAt(application, place);
      if (!application.present || sealed == nullptr || *sealed != entry->sealed) *entry = UsableKey();
    };
    for (uint8_t slot = 0; slot < kContainerSlots; ++slot) {
      for (PlaceKind kind : {PlaceKind::kSigning, PlaceKind::kEncryption, PlaceKind::kRsa}) drop_if_stale({kind, slot});
    }
    for (uint8_t index = 0; index < kLegacyAesKeys; ++index) drop_if_stale({PlaceKind::kLegacyAes, index});
  }
}

}  // namespace velm::token
