// The engine around the commands: a change that cannot be stored is
// answered -3000 and undone, together with the login it came with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "token/commands/engine.h"
#include "token/state/initial_state.h"

namespace velm::token {
namespace {

int16_t StatusOf(const SecureBytes& answer) { return static_cast<int16_t>(answer[0] | (answer[1] << 8)); }

TEST(EngineTest, ALoginWhoseRetryRestoreCannotBeStoredIsWithdrawn) {
  char dir[] = "/tmp/velm-engine-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/state";
  TokenState initial = MakeInitialState(Identity(), InitialSecrets(), kTestOnlyPinKdfIterations);
  initial.applications[0].user.remaining = 4;  // a right PIN restores the count: a change
  StateStore store(kTestOnlyPinKdfIterations);
  std::string error;
  ASSERT_TRUE(store.Open(path, &initial, &error)) << error;
  Engine engine(store);
  const uint8_t select[] = {0xd8, 0};
  ASSERT_EQ(StatusOf(engine.Process(select, sizeof(select))), 0);

  // Nowhere left to write the state.
  unlink(path.c_str());
  unlink((path + ".lock").c_str());
  ASSERT_EQ(rmdir(dir), 0);
  const uint8_t verify[] = {0xb5, 1, 3, '9', '4', '7'};
  EXPECT_EQ(StatusOf(engine.Process(verify, sizeof(verify))), -3000);
  EXPECT_EQ(engine.state().applications[0].user.remaining, 4);
  EXPECT_EQ(engine.session().login[0], kRoleNone);
  EXPECT_TRUE(engine.session().token_keys[0].empty()) << "no token key without the login";
}

}  // namespace
}  // namespace velm::token
