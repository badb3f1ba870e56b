// What the commands on applications share: the selected application, the
// roles logged in to it, and the rules for names.
#ifndef VELM_TOKEN_COMMANDS_APPLICATION_ACCESS_H
#define VELM_TOKEN_COMMANDS_APPLICATION_ACCESS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "token/commands/dispatcher.h"

namespace velm::token {

constexpr size_t kMaxNameLength = 31;  // applications and files
constexpr size_t kMaxPinLength = 15;

// Whether a command needs the user PIN of the application verified.
enum class Access { kAnyone, kUser };

// The application the host selected with 0xd8, or nullptr when none is
// (the command then answers status::kNotFound).
Application* SelectedApplication(CommandContext& context);

// The container slot (below kContainerSlots) of the selected application,
// after the PIN rule: status::kOk and *container, or kNotFound without a
// selected application, kNotLoggedIn when the user PIN is needed and not
// verified. *application, when asked for, is the slot's application.
int16_t OpenContainerSlot(CommandContext& context, uint8_t slot, Access access, ContainerSlot** container,
                          Application** application = nullptr);

// The slot of the selected application; only after SelectedApplication
// or OpenContainerSlot found one.
size_t SelectedIndex(const CommandContext& context);

// The role bits (Role) logged in to the selected application.
uint8_t SelectedLogin(const CommandContext& context);
// Logs role in to the selected application; the session keeps the token
// key that its PIN unwrapped.
void GrantRole(CommandContext& context, Role role, SecureBytes token_key);
// Logs role out of the selected application.
void DropRole(CommandContext& context, Role role);
// Logs every role of application app out: its token key and every key
// opened with it are wiped.
void LogOutApplication(Session& session, size_t app);

// A name travels as a length byte and its bytes: 1 to 31 of them, no NUL
// (the token answers names in NUL-terminated 32-byte fields).
bool LengthInRange(uint8_t length, size_t min, size_t max);

// Reads a u8 slot number below count: kBadLength when it is missing,
// kBadParameter when it is out of range.
int16_t ReadSlotNumber(Request& request, size_t count, uint8_t* slot);
bool IsValidName(const std::string& name);

// A 32-byte name field: the name, then NULs.
Reply& AppendNameField(Reply& reply, const std::string& name);

}  // namespace velm::token

#endif  // VELM_TOKEN_COMMANDS_APPLICATION_ACCESS_H
