// The state file's bytes: the magic "VELMTOK1", a u32 format version, the
// TLV body, and a SHA-256 of everything before it. Decoding checks every
// size and range, so a damaged or hostile file is refused, never half-read.
#ifndef VELM_TOKEN_STATE_STATE_CODEC_H
#define VELM_TOKEN_STATE_STATE_CODEC_H

#include <string>
#include <vector>

#include "token/state/token_state.h"

namespace velm::token {

// The encoded state; callers wipe it (it holds the personalisation and
// device keys).
std::vector<uint8_t> EncodeState(const TokenState& state);

// Format 2 holds PINs only as wraps of each application's token key and
// private and secret keys only sealed under it. A format-1 file (PINs and
// keys in the clear) is converted as it is read: each application gets a
// new token key, wrapped by its PINs with pin_kdf_iterations rounds, and
// its keys are sealed; *converted tells the caller to store it at once.
bool DecodeState(const uint8_t* data, size_t size, TokenState* state, std::string* error,
                 uint32_t pin_kdf_iterations = kPinKdfIterations, bool* converted = nullptr);

}  // namespace velm::token

#endif  // VELM_TOKEN_STATE_STATE_CODEC_H
