#include "token/commands/application_access.h"

#include <algorithm>

#include "token/commands/status.h"

namespace velm::token {
namespace {

// The selected slot, or -1 when none is.
int SelectedSlot(const Session& session) {
  int slot = session.selected_application;
  return slot >= 0 && static_cast<size_t>(slot) < kApplicationSlots ? slot : -1;
}

}  // namespace

Application* SelectedApplication(CommandContext& context) {
  int slot = SelectedSlot(context.session);
  if (slot < 0) return nullptr;
  Application& application = context.state.applications[static_cast<size_t>(slot)];
  return application.present ? &application : nullptr;
}

int16_t OpenContainerSlot(CommandContext& context, uint8_t slot, Access access, ContainerSlot** container,
                          Application** application) {
  Application* selected = SelectedApplication(context);
  if (selected == nullptr) return status::kNotFound;
  if (access == Access::kUser && (SelectedLogin(context) & kRoleUser) == 0) return status::kNotLoggedIn;
  *container = &selected->containers[slot];
  if (application != nullptr) *application = selected;
  return status::kOk;
}

size_t SelectedIndex(const CommandContext& context) {
  int slot = SelectedSlot(context.session);
  return slot < 0 ? 0 : static_cast<size_t>(slot);
}

uint8_t SelectedLogin(const CommandContext& context) {
  int slot = SelectedSlot(context.session);
  return slot < 0 ? uint8_t{kRoleNone} : context.session.login[static_cast<size_t>(slot)];
}

void GrantRole(CommandContext& context, Role role, SecureBytes token_key) {
  int slot = SelectedSlot(context.session);
  if (slot < 0) return;
  context.session.login[static_cast<size_t>(slot)] |= role;
  context.session.token_keys[static_cast<size_t>(slot)] = std::move(token_key);
}

void DropRole(CommandContext& context, Role role) {
  int slot = SelectedSlot(context.session);
  if (slot < 0) return;
  uint8_t& login = context.session.login[static_cast<size_t>(slot)];
  login &= static_cast<uint8_t>(~role);
  if (login == kRoleNone) LogOutApplication(context.session, static_cast<size_t>(slot));
}

void LogOutApplication(Session& session, size_t app) {
  if (app >= kApplicationSlots) return;
  session.login[app] = kRoleNone;
  session.token_keys[app].clear();
  session.keys.DropApplication(app);
}

bool LengthInRange(uint8_t length, size_t min, size_t max) { return length >= min && length <= max; }

int16_t ReadSlotNumber(Request& request, size_t count, uint8_t* slot) {
  if (!request.U8(slot)) return status::kBadLength;
  return *slot < count ? status::kOk : status::kBadParameter;
}

bool IsValidName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxNameLength && name.find('\0') == std::string::npos;
}

Reply& AppendNameField(Reply& reply, const std::string& name) {
  constexpr size_t kNameField = 32;
  size_t length = std::min(name.size(), kNameField - 1);
  return reply.Bytes(name.data(), length).Zeros(kNameField - length);
}

}  // namespace velm::token
