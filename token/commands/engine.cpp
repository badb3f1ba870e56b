#include "token/commands/engine.h"

#include <cstdio>
#include <string>

#include "token/commands/key_access.h"
#include "token/commands/status.h"

namespace velm::token {

SecureBytes Engine::Process(const uint8_t* frame, size_t size) {
  CommandContext context{store_.state(), session_, false, store_.pin_kdf_iterations(), &sm2_ephemerals_};
  const auto login_before = session_.login;
  const auto token_keys_before = session_.token_keys;
  Reply reply = dispatcher_.Dispatch(context, frame, size);
  if (context.changed) {
    std::string error;
    if (!store_.Commit(&error)) {
      // The change is undone (Commit rolled back), and so is the login it
      // came with: tell the host it failed.
      session_.login = login_before;
      session_.token_keys = token_keys_before;
      for (size_t app = 0; app < kApplicationSlots; ++app) session_.keys.DropApplication(app);
      std::fprintf(stderr, "velm-tokend: %s\n", error.c_str());
      reply = Reply::Status(status::kOutOfMemory);
    }
    DropStaleKeys(store_.state(), session_);
  }
  return reply.bytes();
}

}  // namespace velm::token
