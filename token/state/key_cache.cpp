#include "token/state/sealed_keys.h"

namespace velm::token {
namespace {

// Container kinds first (slot by slot), then the legacy AES keys.
size_t EntryIndex(KeyPlace place) {
  switch (place.kind) {
    case PlaceKind::kSigning: return place.index * KeyCache::kContainerKinds;
    case PlaceKind::kEncryption: return place.index * KeyCache::kContainerKinds + 1;
    case PlaceKind::kRsa: return place.index * KeyCache::kContainerKinds + 2;
    case PlaceKind::kLegacyAes: return kContainerSlots * KeyCache::kContainerKinds + place.index;
  }
  return KeyCache::kEntries;
}

}  // namespace

UsableKey* KeyCache::Entry(size_t app, KeyPlace place) {
  if (app >= entries_.size() || !PlaceInRange(place)) return nullptr;
  size_t index = EntryIndex(place);
  return index < kEntries ? &entries_[app][index] : nullptr;
}

void KeyCache::Drop(size_t app, KeyPlace place) {
  if (UsableKey* entry = Entry(app, place)) *entry = UsableKey();
}

void KeyCache::DropApplication(size_t app) {
  if (app >= entries_.size()) return;
  for (UsableKey& entry : entries_[app]) entry = UsableKey();
}

}  // namespace velm::token
