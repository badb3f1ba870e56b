#include "token/state/sealed_keys.h"

#include <iterator>

namespace velm::token {
namespace {

constexpr uint8_t kKeyLabel[] = {'V', 'e', 'l', 'm', 'K', 'e', 'y'};

std::vector<uint8_t> KeyAad(KeyPlace place, const Sm2KeyPair* pair) {
  std::vector<uint8_t> aad(std::begin(kKeyLabel), std::end(kKeyLabel));
  aad.push_back(static_cast<uint8_t>(place.kind));
  aad.push_back(place.index);
  if (pair != nullptr) {
    uint32_t curve = static_cast<uint32_t>(pair->curve);
    for (int shift = 24; shift >= 0; shift -= 8) aad.push_back(static_cast<uint8_t>(curve >> shift));
    aad.insert(aad.end(), pair->public_key.begin(), pair->public_key.end());
  }
  return aad;
}

}  // namespace

bool IsEcPlace(KeyPlace place) { return place.kind == PlaceKind::kSigning || place.kind == PlaceKind::kEncryption; }

bool PlaceInRange(KeyPlace place) {
  switch (place.kind) {
    case PlaceKind::kSigning:
    case PlaceKind::kEncryption:
    case PlaceKind::kRsa: return place.index < kContainerSlots;
    case PlaceKind::kLegacyAes: return place.index < kLegacyAesKeys;
  }
  return false;
}

const SealedBytes* SealedAt(const Application& app, KeyPlace place) {
  if (!PlaceInRange(place)) return nullptr;
  if (place.kind == PlaceKind::kLegacyAes) return &app.legacy.sealed_aes_keys[place.index];
  const ContainerSlot& slot = app.containers[place.index];
  if (place.kind == PlaceKind::kRsa) return &slot.sealed_rsa_key;
  return &PairAt(app, place)->sealed_private_key;
}

SealedBytes* SealedAt(Application& app, KeyPlace place) {
  return const_cast<SealedBytes*>(SealedAt(static_cast<const Application&>(app), place));
}

const Sm2KeyPair* PairAt(const Application& app, KeyPlace place) {
  if (!IsEcPlace(place) || !PlaceInRange(place)) return nullptr;
  const ContainerSlot& slot = app.containers[place.index];
  return place.kind == PlaceKind::kSigning ? &slot.sign : &slot.encrypt;
}

Sm2KeyPair* PairAt(Application& app, KeyPlace place) {
  return const_cast<Sm2KeyPair*>(PairAt(static_cast<const Application&>(app), place));
}

bool SealEcScalar(const SecureBytes& token_key, KeyPlace place, const SecureBytes& scalar, Sm2KeyPair* pair) {
  if (!IsEcPlace(place)) return false;
  return SealBytes(token_key, KeyAad(place, pair), scalar.data(), scalar.size(), &pair->sealed_private_key);
}

bool SealSecret(const SecureBytes& token_key, KeyPlace place, const SecureBytes& secret, SealedBytes* sealed) {
  if (IsEcPlace(place)) return false;
  return SealBytes(token_key, KeyAad(place, nullptr), secret.data(), secret.size(), sealed);
}

bool OpenSealedKey(const SecureBytes& token_key, const Application& app, KeyPlace place, SecureBytes* secret) {
  const SealedBytes* sealed = SealedAt(app, place);
  if (sealed == nullptr || sealed->empty()) return false;
  return OpenBytes(token_key, KeyAad(place, PairAt(app, place)), *sealed, secret);
}

}  // namespace velm::token
