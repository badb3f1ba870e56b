// The token's dispatcher fed arbitrary frames: the input is a series of
// frames, each a length byte and that many bytes, run against one state.
#include <cstddef>
#include <cstdint>

#include "token/commands/dispatcher.h"
#include "token/state/initial_state.h"

namespace {

// An RSA key generation (0xde) takes up to a good part of a second: an input
// runs the first few and skips the others, so that no input meets the
// fuzzer's time limit however many it holds.
constexpr uint8_t kGenerateRsaKeyPair = 0xde;
constexpr int kMaxKeyGenerations = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velm::token;
  static const Dispatcher dispatcher;
  // PIN wraps with few rounds: a fuzzer must verify PINs by the thousand.
  TokenState state = MakeInitialState(Identity(), InitialSecrets(), kTestOnlyPinKdfIterations);
  Session session;
  int generations = 0;
  size_t pos = 0;
  while (pos < size) {
    size_t length = data[pos++];
    if (length > size - pos) length = size - pos;
    if (length > 0 && data[pos] == kGenerateRsaKeyPair && ++generations > kMaxKeyGenerations) {
      pos += length;
      continue;
    }
    CommandContext context{state, session, false, kTestOnlyPinKdfIterations};
    Reply reply = dispatcher.Dispatch(context, data + pos, length);
    if (!reply.fits()) __builtin_trap();
    pos += length;
  }
  return 0;
}
