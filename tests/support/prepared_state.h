// A token's state prepared before its velm-tokend starts: what other
// commands would have stored, written with the token's own state store.
// Test tokens protect their PINs with the test-only key derivation
// (TokenProcess starts them so), and so do the states prepared here.
#ifndef VELM_TESTS_SUPPORT_PREPARED_STATE_H
#define VELM_TESTS_SUPPORT_PREPARED_STATE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "token/state/token_state.h"

namespace velm::testing {

using Bytes = std::vector<uint8_t>;

// Opens the state file of a stopped test token, lets edit change the state
// and commits it.
::testing::AssertionResult EditTokenState(const std::string& path,
                                          const std::function<void(token::TokenState& state)>& edit);

// Reads the state file of a stopped test token.
::testing::AssertionResult ReadTokenState(const std::string& path, token::TokenState* state);

// Makes app a present application with these PINs (a new token key,
// wrapped by both).
void PutApplication(token::Application& app, const std::string& name, const std::string& admin_pin,
                    const std::string& user_pin);

// The application's token key, unwrapped with its user PIN (empty when
// the PIN is wrong).
SecureBytes TokenKeyOf(const token::Application& app, const std::string& user_pin = "947");

// Makes the 32-byte scalar (a fresh one when empty) the SM2 signing key
// pair of a container slot, sealed with the application's token key; its
// public point X || Y.
Bytes PutSm2SigningKey(token::Application& app, uint8_t slot, const Bytes& scalar = {},
                       const std::string& user_pin = "947");

// Stores scalar with the public point `point` (not checked) as the slot's
// SM2 signing pair: for tests that only need a slot to hold a key.
void PutPlaceholderKeyPair(token::Application& app, uint8_t slot, const std::string& user_pin = "947");

// The plain key at place (empty when there is none or it does not open).
Bytes OpenedKey(const token::Application& app, token::KeyPlace place, const std::string& user_pin = "947");

}  // namespace velm::testing

#endif  // VELM_TESTS_SUPPORT_PREPARED_STATE_H
