#include "token/commands/slot_keys.h"

#include "token/commands/key_access.h"
#include "token/commands/status.h"

namespace velm::token {

int16_t ReadSelector(Request& request, uint8_t* selector) {
  if (!request.U8(selector)) return status::kBadLength;
  return *selector == kSelectEncryption || *selector == kSelectSigning ? status::kOk : status::kBadParameter;
}

Sm2KeyPair& PairFor(ContainerSlot& slot, uint8_t selector) {
  return selector == kSelectSigning ? slot.sign : slot.encrypt;
}

const Sm2KeyPair* Sm2Pair(const ContainerSlot& slot, uint8_t selector) {
  const Sm2KeyPair& pair = selector == kSelectSigning ? slot.sign : slot.encrypt;
  return pair.present() && pair.curve == NID_sm2 ? &pair : nullptr;
}

KeyPlace PairPlace(uint8_t slot, uint8_t selector) {
  return {selector == kSelectSigning ? PlaceKind::kSigning : PlaceKind::kEncryption, slot};
}

int16_t UseSm2Key(CommandContext& context, size_t app, uint8_t slot, uint8_t selector, const UsableKey** key) {
  if (app >= kApplicationSlots || slot >= kContainerSlots ||
      Sm2Pair(context.state.applications[app].containers[slot], selector) == nullptr) {
    return status::kNotFound;
  }
  return UseKey(context, app, PairPlace(slot, selector), key);
}

}  // namespace velm::token
