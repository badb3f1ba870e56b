// Application commands: slot queries, creation, deletion and selection.
// The token has two application slots; the one in slot 0 is permanent.
#include "token/commands/application_access.h"
#include "token/commands/dispatcher.h"
#include "token/commands/families.h"
#include "token/commands/status.h"

namespace velm::token {
namespace {

constexpr uint8_t kMinRetries = 1;
constexpr uint8_t kMaxRetries = 6;

bool RetriesInRange(uint8_t retries) { return retries >= kMinRetries && retries <= kMaxRetries; }

// A PIN of a new application: the token key wrapped by it, the full count.
bool NewPin(const SecureBytes& token_key, const uint8_t* value, size_t length, Role role, uint8_t retries,
            uint32_t iterations, Pin* pin) {
  SecureString text(reinterpret_cast<const char*>(value), length);
  if (!WrapTokenKey(token_key, text, role, iterations, &pin->wrap)) return false;
  pin->max_retries = retries;
  pin->remaining = retries;
  pin->is_default = true;
  return true;
}

// Reads the u8 application slot of 0xd5, 0xd7 and 0xd8.
int16_t ReadSlot(Request& request, uint8_t* slot) { return ReadSlotNumber(request, kApplicationSlots, slot); }

// 0xd5: u8 slot. Answer: present flag, 32-byte name field.
Reply QueryAppSlot(CommandContext& context, Request& request) {
  uint8_t slot = 0;
  if (int16_t s = ReadSlot(request, &slot); s != status::kOk) return Reply::Status(s);
  const Application& application = context.state.applications[slot];
  Reply reply = Reply::Status(status::kOk);
  reply.U8(application.present ? 1 : 0);
  AppendNameField(reply, application.present ? application.name : std::string());
  return reply;
}

// 0xd6: u8 name length N, admin-PIN length A, user-PIN length U, admin
// and user retry counts, then the name and the two PINs. Needs device
// authentication. Answer: one byte, the slot the application took.
Reply CreateApplication(CommandContext& context, Request& request) {
  uint8_t name_length = 0, admin_length = 0, user_length = 0, admin_retries = 0, user_retries = 0;
  std::string name;
  const uint8_t* admin_pin = nullptr;
  const uint8_t* user_pin = nullptr;
  if (!request.U8(&name_length) || !request.U8(&admin_length) || !request.U8(&user_length) ||
      !request.U8(&admin_retries) || !request.U8(&user_retries) ||
      !LengthInRange(name_length, 1, kMaxNameLength) || !LengthInRange(admin_length, 1, kMaxPinLength) ||
      !LengthInRange(user_length, 1, kMaxPinLength) || !request.Text(name_length, &name) ||
      !request.Bytes(admin_length, &admin_pin) || !request.Bytes(user_length, &user_pin)) {
    return Reply::Status(status::kBadLength);
  }
  if (!IsValidName(name) || !RetriesInRange(admin_retries) || !RetriesInRange(user_retries)) {
    return Reply::Status(status::kBadParameter);
  }
  if (!context.session.device_authenticated) return Reply::Status(status::kAuthFailed);
  auto& applications = context.state.applications;
  for (const Application& existing : applications) {
    if (existing.present && existing.name == name) return Reply::Status(status::kAlreadyExists);
  }
  size_t free_slot = 0;  // the first free one
  while (free_slot < kApplicationSlots && applications[free_slot].present) ++free_slot;
  if (free_slot == kApplicationSlots) return Reply::Status(status::kNoRoom);
  // A new token key, wrapped by both PINs; it seals the keys to come.
  Application created;
  SecureBytes token_key;
  uint32_t iterations = context.pin_kdf_iterations;
  if (!NewTokenKey(&token_key) ||
      !NewPin(token_key, admin_pin, admin_length, kRoleAdmin, admin_retries, iterations, &created.admin) ||
      !NewPin(token_key, user_pin, user_length, kRoleUser, user_retries, iterations, &created.user)) {
    return Reply::Status(status::kOutOfMemory);
  }
  created.present = true;
  created.name = name;
  applications[free_slot] = std::move(created);
  LogOutApplication(context.session, free_slot);
  context.MarkChanged();
  return Reply::Status(status::kOk).U8(static_cast<uint8_t>(free_slot));
}

// 0xd7: u8 slot. Needs device authentication; slot 0 is never deleted.
// Everything the application held is erased.
Reply DeleteApplication(CommandContext& context, Request& request) {
  uint8_t slot = 0;
  if (int16_t s = ReadSlot(request, &slot); s != status::kOk) return Reply::Status(s);
  if (slot == 0) return Reply::Status(status::kAccessDenied);
  if (!context.session.device_authenticated) return Reply::Status(status::kAuthFailed);
  Application& application = context.state.applications[slot];
  if (!application.present) return Reply::Status(status::kNotFound);
  application = Application();
  LogOutApplication(context.session, slot);
  if (context.session.selected_application == slot) context.session.selected_application = -1;
  context.MarkChanged();
  return Reply::Status(status::kOk);
}

// 0xd8: u8 slot. Later application commands act on it; the login state of
// every application is kept across selections.
Reply SelectApplication(CommandContext& context, Request& request) {
  uint8_t slot = 0;
  if (int16_t s = ReadSlot(request, &slot); s != status::kOk) return Reply::Status(s);
  if (!context.state.applications[slot].present) return Reply::Status(status::kNotFound);
  context.session.selected_application = slot;
  return Reply::Status(status::kOk);
}

}  // namespace

void RegisterApplicationCommands(Dispatcher& dispatcher) {
  dispatcher.Register(0xd5, QueryAppSlot);
  dispatcher.Register(0xd6, CreateApplication);
  dispatcher.Register(0xd7, DeleteApplication);
  dispatcher.Register(0xd8, SelectApplication);
}

}  // namespace velm::token
