// What the SM2 and certificate commands share about a container slot: the
// selector byte (1 the signing key or certificate, 0 the encryption one)
// and the slot's SM2 key pairs.
#ifndef VELM_TOKEN_COMMANDS_SLOT_KEYS_H
#define VELM_TOKEN_COMMANDS_SLOT_KEYS_H

#include <cstdint>

#include <cstddef>

#include "token/commands/dispatcher.h"
#include "token/commands/frame.h"
#include "token/state/token_state.h"

namespace velm::token {

constexpr uint8_t kSelectEncryption = 0;
constexpr uint8_t kSelectSigning = 1;

// Reads the selector: status::kBadLength when it is missing,
// status::kBadParameter when it is neither 0 nor 1.
int16_t ReadSelector(Request& request, uint8_t* selector);

// The selected pair for SM2 use; nullptr when the slot has none, or when
// a legacy import put a key on another curve there.
const Sm2KeyPair* Sm2Pair(const ContainerSlot& slot, uint8_t selector);
Sm2KeyPair& PairFor(ContainerSlot& slot, uint8_t selector);

// The place of a slot's signing or encryption pair.
KeyPlace PairPlace(uint8_t slot, uint8_t selector);

// The selected SM2 pair of a slot of application app, usable (key_access.h):
// status::kOk and *key, status::kNotFound without an SM2 pair there.
int16_t UseSm2Key(CommandContext& context, size_t app, uint8_t slot, uint8_t selector, const UsableKey** key);

}  // namespace velm::token

#endif  // VELM_TOKEN_COMMANDS_SLOT_KEYS_H
