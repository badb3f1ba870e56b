#include "tests/support/prepared_state.h"

#include <openssl/obj_mac.h>

#include "token/crypto/ec_keys.h"
#include "token/crypto/key_sealing.h"
#include "token/state/sealed_keys.h"
#include "token/state/state_store.h"

namespace velm::testing {
namespace {

constexpr uint32_t kIterations = token::kTestOnlyPinKdfIterations;

token::Pin NewPin(const SecureBytes& token_key, const std::string& value, token::Role role) {
  token::Pin pin;
  token::WrapTokenKey(token_key, SecureString(value), role, kIterations, &pin.wrap);
  return pin;
}

void SealPair(token::Application& app, uint8_t slot, const SecureBytes& scalar, const token::EcPointBytes& point,
              const std::string& user_pin) {
  token::Sm2KeyPair& pair = app.containers[slot].sign;
  pair = token::Sm2KeyPair();
  pair.curve = NID_sm2;
  pair.public_key = point;
  token::SealEcScalar(TokenKeyOf(app, user_pin), {token::PlaceKind::kSigning, slot}, scalar, &pair);
}

}  // namespace

::testing::AssertionResult EditTokenState(const std::string& path,
                                          const std::function<void(token::TokenState& state)>& edit) {
  token::StateStore store(kIterations);
  std::string error;
  if (!store.Open(path, nullptr, &error)) return ::testing::AssertionFailure() << error;
  edit(store.state());
  if (!store.Commit(&error)) return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ReadTokenState(const std::string& path, token::TokenState* state) {
  token::StateStore store(kIterations);
  std::string error;
  if (!store.Open(path, nullptr, &error)) return ::testing::AssertionFailure() << error;
  *state = std::move(store.state());
  return ::testing::AssertionSuccess();
}

void PutApplication(token::Application& app, const std::string& name, const std::string& admin_pin,
                    const std::string& user_pin) {
  SecureBytes token_key;
  token::NewTokenKey(&token_key);
  app = token::Application();
  app.present = true;
  app.name = name;
  app.admin = NewPin(token_key, admin_pin, token::kRoleAdmin);
  app.user = NewPin(token_key, user_pin, token::kRoleUser);
}

SecureBytes TokenKeyOf(const token::Application& app, const std::string& user_pin) {
  SecureBytes token_key;
  token::UnwrapTokenKey(app.user.wrap, SecureString(user_pin), token::kRoleUser, &token_key);
  return token_key;
}

Bytes PutSm2SigningKey(token::Application& app, uint8_t slot, const Bytes& scalar, const std::string& user_pin) {
  SecureBytes d;
  token::EcPointBytes point{};
  bool ok = scalar.empty() ? token::GenerateEcKeyPair(NID_sm2, &d, &point)
                           : token::EcPublicPoint(NID_sm2, scalar.data(), &point);
  if (!ok) return {};
  if (!scalar.empty()) d = SecureBytes(scalar.data(), scalar.size());
  SealPair(app, slot, d, point, user_pin);
  return Bytes(point.begin(), point.end());
}

void PutPlaceholderKeyPair(token::Application& app, uint8_t slot, const std::string& user_pin) {
  SecureBytes scalar(32);
  scalar[31] = 1;
  token::EcPointBytes point{};
  point.fill(2);
  SealPair(app, slot, scalar, point, user_pin);
}

Bytes OpenedKey(const token::Application& app, token::KeyPlace place, const std::string& user_pin) {
  SecureBytes key;
  if (!token::OpenSealedKey(TokenKeyOf(app, user_pin), app, place, &key)) return {};
  return Bytes(key.data(), key.data() + key.size());
}

}  // namespace velm::testing
