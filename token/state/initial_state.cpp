#include "token/state/initial_state.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace velm::token {
namespace {

constexpr char kInitialApplication[] = "VelmApplication";
constexpr uint8_t kInitialRetries = 6;

bool PinFromEnvironment(const char* variable, std::string* pin, std::string* error) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return true;
  size_t length = std::strlen(value);
  if (length < 1 || length > 15) {
    *error = std::string(variable) + " must hold 1 to 15 characters";
    return false;
  }
  *pin = value;
  return true;
}

Pin MakePin(const SecureBytes& token_key, const std::string& value, Role role, uint32_t iterations) {
  Pin pin;
  WrapTokenKey(token_key, SecureString(value.data(), value.size()), role, iterations, &pin.wrap);
  pin.max_retries = kInitialRetries;
  pin.remaining = kInitialRetries;
  pin.is_default = true;
  return pin;
}

}  // namespace

bool InitialSecretsFromEnvironment(InitialSecrets* secrets, std::string* error) {
  if (!PinFromEnvironment("VELM_TOKEND_ADMIN_PIN", &secrets->admin_pin, error) ||
      !PinFromEnvironment("VELM_TOKEND_USER_PIN", &secrets->user_pin, error)) {
    return false;
  }
  const char* key = std::getenv("VELM_TOKEND_DEVAUTH_KEY");
  if (key == nullptr) return true;
  if (std::strlen(key) != 32) {
    *error = "VELM_TOKEND_DEVAUTH_KEY must hold 32 hexadecimal digits";
    return false;
  }
  for (size_t i = 0; i < 16; ++i) {
    char byte[3] = {key[2 * i], key[2 * i + 1], '\0'};
    if (!std::isxdigit(static_cast<unsigned char>(byte[0])) || !std::isxdigit(static_cast<unsigned char>(byte[1]))) {
      *error = "VELM_TOKEND_DEVAUTH_KEY must hold 32 hexadecimal digits";
      return false;
    }
    secrets->device_auth_key[i] = static_cast<uint8_t>(std::strtoul(byte, nullptr, 16));
  }
  return true;
}

TokenState MakeInitialState(const Identity& identity, const InitialSecrets& secrets, uint32_t pin_kdf_iterations) {
  TokenState state;
  SecureBytes token_key;
  NewTokenKey(&token_key);
  state.identity = identity;
  state.device_auth_key.assign(secrets.device_auth_key.data(), secrets.device_auth_key.size());
  Application& app = state.applications[0];
  app.present = true;
  app.name = kInitialApplication;
  app.admin = MakePin(token_key, secrets.admin_pin, kRoleAdmin, pin_kdf_iterations);
  app.user = MakePin(token_key, secrets.user_pin, kRoleUser, pin_kdf_iterations);
  return state;
}

}  // namespace velm::token
