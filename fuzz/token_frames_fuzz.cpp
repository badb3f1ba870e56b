// The token's dispatcher fed arbitrary frames: the input is a series of
// frames, each a length byte and that many bytes, run against one state.
#include <cstddef>
#include <cstdint>

#include "token/commands/dispatcher.h"
#include "token/commands/rsa_key_source.h"
#include "token/crypto/rsa_keys.h"
#include "token/state/initial_state.h"

namespace {

using namespace velm;

// An RSA key generation (0xde) takes up to a good part of a second: the
// fuzzer's token hands out a few keys made once instead, in the same order
// for every input.
constexpr size_t kReadyKeys = 3;
size_t g_next_key = 0;

ossl::Pkey ReadyRsaKey() {
  static ossl::Pkey* const keys = [] {
    static ossl::Pkey made[kReadyKeys];
    for (ossl::Pkey& key : made) key = token::GenerateRsaKey();
    return made;
  }();
  EVP_PKEY* key = keys[g_next_key++ % kReadyKeys].get();
  if (key == nullptr || EVP_PKEY_up_ref(key) != 1) return nullptr;
  return ossl::Pkey(key);
}

// The fresh token's state, made once: each input starts from a copy.
const token::TokenState& InitialState() {
  // PIN wraps with few rounds: a fuzzer must verify PINs by the thousand.
  static const token::TokenState state =
      token::MakeInitialState(token::Identity(), token::InitialSecrets(), token::kTestOnlyPinKdfIterations);
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velm::token;
  static const Dispatcher dispatcher;
  static const bool installed = (InstallRsaKeySourceForTesting(ReadyRsaKey), true);
  (void)installed;
  g_next_key = 0;
  TokenState state = InitialState();
  Session session;
  size_t pos = 0;
  while (pos < size) {
    size_t length = data[pos++];
    if (length > size - pos) length = size - pos;
    CommandContext context{state, session, false, kTestOnlyPinKdfIterations};
    Reply reply = dispatcher.Dispatch(context, data + pos, length);
    if (!reply.fits()) __builtin_trap();
    pos += length;
  }
  return 0;
}
