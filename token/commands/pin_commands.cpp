// PIN commands on the selected application: information, verification,
// setting a new PIN, unblocking the user PIN, and dropping the login.
//
// A wrong PIN costs one retry and the last retry blocks the PIN; a blocked
// PIN is refused even when right; a right PIN restores the full count.
// A retry spent is a change of the token, committed whatever the answer.
// A PIN is judged by unwrapping the application's token key with it
// (key_sealing.h); a new PIN wraps the same token key again, so the keys
// it protects stay as they are.
#include "token/commands/application_access.h"
#include "token/commands/dispatcher.h"
#include "token/commands/families.h"
#include "token/commands/status.h"

namespace velm::token {
namespace {

constexpr uint8_t kAdminType = 0;
constexpr uint8_t kUserType = 1;

Role RoleOf(uint8_t type) { return type == kAdminType ? kRoleAdmin : kRoleUser; }

Pin& PinOf(Application& application, uint8_t type) {
  return type == kAdminType ? application.admin : application.user;
}

// Reads a PIN of 1 to 15 bytes behind its length byte (already read).
bool ReadPin(Request& request, uint8_t length, SecureString* pin) {
  const uint8_t* bytes = nullptr;
  if (!LengthInRange(length, 1, kMaxPinLength) || !request.Bytes(length, &bytes)) return false;
  *pin = SecureString(reinterpret_cast<const char*>(bytes), length);
  return true;
}

// The opening of 0xb5 and 0xbc: u8 PIN type, u8 length, PIN, on the
// selected application.
int16_t BeginTypedPin(CommandContext& context, Request& request, uint8_t* type, SecureString* pin,
                      Application** application) {
  uint8_t length = 0;
  if (!request.U8(type) || !request.U8(&length) || !ReadPin(request, length, pin)) return status::kBadLength;
  if (*type > kUserType) return status::kBadParameter;
  *application = SelectedApplication(context);
  return *application != nullptr ? status::kOk : status::kNotFound;
}

// Judges candidate as the PIN of type: status::kOk and the token key it
// unwraps, or the status of a blocked or wrong PIN (which costs a retry).
int16_t CheckPin(CommandContext& context, Application& application, uint8_t type, const SecureString& candidate,
                 SecureBytes* token_key) {
  Pin& pin = PinOf(application, type);
  if (pin.remaining == 0) return status::kPinBlocked;
  if (UnwrapTokenKey(pin.wrap, candidate, RoleOf(type), token_key)) {
    if (pin.remaining != pin.max_retries) {
      pin.remaining = pin.max_retries;
      context.MarkChanged();
    }
    return status::kOk;
  }
  --pin.remaining;
  context.MarkChanged();
  return pin.remaining == 0 ? status::kPinBlocked : status::kPinIncorrect;
}

// Makes value the PIN of type: the token key wrapped by it, the full
// count, the default flag cleared. False (nothing changed) when wrapping
// fails.
bool SetPin(CommandContext& context, Application& application, uint8_t type, const SecureString& value,
            const SecureBytes& token_key) {
  PinWrap wrap;
  if (!WrapTokenKey(token_key, value, RoleOf(type), context.pin_kdf_iterations, &wrap)) return false;
  Pin& pin = PinOf(application, type);
  pin.wrap = std::move(wrap);
  pin.remaining = pin.max_retries;
  pin.is_default = false;
  context.MarkChanged();
  return true;
}

// 0xbb: u8 PIN type. Answer: maximum and remaining retries, default flag.
Reply PinInfo(CommandContext& context, Request& request) {
  uint8_t type = 0;
  if (!request.U8(&type)) return Reply::Status(status::kBadLength);
  if (type > kUserType) return Reply::Status(status::kBadParameter);
  Application* application = SelectedApplication(context);
  if (application == nullptr) return Reply::Status(status::kNotFound);
  const Pin& pin = PinOf(*application, type);
  return Reply::Status(status::kOk).U8(pin.max_retries).U8(pin.remaining).U8(pin.is_default ? 1 : 0);
}

// 0xb5: u8 type, u8 length, PIN. Answer: the remaining retries. A right
// PIN logs the role in to the selected application; a wrong one logs it out.
Reply VerifyPin(CommandContext& context, Request& request) {
  uint8_t type = 0;
  SecureString candidate;
  Application* application = nullptr;
  if (int16_t s = BeginTypedPin(context, request, &type, &candidate, &application); s != status::kOk) {
    return Reply::Status(s);
  }
  SecureBytes token_key;
  int16_t result = CheckPin(context, *application, type, candidate, &token_key);
  if (result == status::kOk) {
    GrantRole(context, RoleOf(type), std::move(token_key));
  } else {
    DropRole(context, RoleOf(type));
  }
  return Reply::Status(result).U8(PinOf(*application, type).remaining);
}

// 0xbc: u8 type, u8 length, new PIN. Only a role logged in to the selected
// application sets its own PIN. Answer: the retry count (the full count).
Reply SetNewPin(CommandContext& context, Request& request) {
  uint8_t type = 0;
  SecureString value;
  Application* application = nullptr;
  if (int16_t s = BeginTypedPin(context, request, &type, &value, &application); s != status::kOk) {
    return Reply::Status(s);
  }
  if ((SelectedLogin(context) & RoleOf(type)) == 0) return Reply::Status(status::kNotLoggedIn);
  const SecureBytes& token_key = context.session.token_keys[SelectedIndex(context)];
  if (!SetPin(context, *application, type, value, token_key)) return Reply::Status(status::kOutOfMemory);
  return Reply::Status(status::kOk).U8(PinOf(*application, type).remaining);
}

// 0xd1: u8 admin-PIN length A, u8 new-user-PIN length U, the two PINs.
// The administrator PIN is judged (and pays for a wrong guess); when it is
// right the user PIN is set, its counter restored and the user logged out.
// Answer: the administrator's remaining retries on failure, the user's
// count on success.
Reply UnblockUserPin(CommandContext& context, Request& request) {
  uint8_t admin_length = 0, user_length = 0;
  SecureString admin_pin, new_pin;
  if (!request.U8(&admin_length) || !request.U8(&user_length) || !ReadPin(request, admin_length, &admin_pin) ||
      !ReadPin(request, user_length, &new_pin)) {
    return Reply::Status(status::kBadLength);
  }
  Application* application = SelectedApplication(context);
  if (application == nullptr) return Reply::Status(status::kNotFound);
  SecureBytes token_key;
  int16_t result = CheckPin(context, *application, kAdminType, admin_pin, &token_key);
  if (result != status::kOk) return Reply::Status(result).U8(application->admin.remaining);
  if (!SetPin(context, *application, kUserType, new_pin, token_key)) return Reply::Status(status::kOutOfMemory);
  DropRole(context, kRoleUser);
  return Reply::Status(status::kOk).U8(application->user.remaining);
}

// 0xd2 clear secure state, 0xb7 clear PIN authentication: both log every
// role out of every application; no selection is needed.
Reply ClearLogin(CommandContext& context, Request&) {
  for (size_t app = 0; app < kApplicationSlots; ++app) LogOutApplication(context.session, app);
  return Reply::Status(status::kOk);
}

}  // namespace

void RegisterPinCommands(Dispatcher& dispatcher) {
  dispatcher.Register(0xbb, PinInfo);
  dispatcher.Register(0xb5, VerifyPin);
  dispatcher.Register(0xbc, SetNewPin);
  dispatcher.Register(0xd1, UnblockUserPin);
  dispatcher.Register(0xd2, ClearLogin);
  dispatcher.Register(0xb7, ClearLogin);
}

}  // namespace velm::token
