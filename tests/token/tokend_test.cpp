// velm-tokend as a process: its command line, its state file, and the
// device commands through the real socket transport.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "tests/support/reference_crypto.h"
#include "tests/support/token_client.h"
#include "tests/support/token_process.h"

namespace velm::testing {
namespace {

class TokendTest : public ::testing::Test {
 protected:
  TokenDirectory dir_;
};

TEST_F(TokendTest, CommandLineErrorsAreClearAndNonZero) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  std::string state = dir_.File("x.state");
  std::vector<Case> cases = {
      {{}, 2, "--state FILE is required"},
      {{"--state", state, "--bogus"}, 2, "unknown option --bogus"},
      {{"--state", state, "--vid", "0x10000"}, 2, "bad value for --vid"},
      {{"--state", state, "--report-length", "4"}, 2, "--report-length must be 8 to 512"},
      {{"--state", state, "--serial", "00112233"}, 2, "--serial needs 32 hexadecimal digits"},
      {{"--state", state, "--name", "a/b"}, 2, "bad token name"},
      {{"--state", state, "--dir", dir_.path()}, 1, "does not exist (start with --init"},
  };
  for (const Case& c : cases) {
    TokendResult result = RunTokend(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
  TokendResult help = RunTokend({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("Usage: velm-tokend"), std::string::npos);
}

TEST_F(TokendTest, InitCreatesAPrivateStateFileAndAnnouncesItself) {
  TokenProcess token(dir_, "tok");
  ASSERT_TRUE(token.running());
  EXPECT_EQ(token.ready_line(), "velm-tokend: token \"tok\" ready at " + dir_.File("tok"));
  struct stat st {};
  ASSERT_EQ(stat(token.state_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  token.Stop();
  EXPECT_NE(stat(dir_.File("tok").c_str(), &st), 0) << "socket removed on SIGTERM";
}

TEST_F(TokendTest, ASecondTokenOnTheSameStateOrNameIsRefused) {
  TokenProcess first(dir_, "tok");
  ASSERT_TRUE(first.running());
  TokendResult same_state = RunTokend({"--state", first.state_path(), "--dir", dir_.path(), "--name", "other"});
  EXPECT_EQ(same_state.exit_code, 1);
  EXPECT_NE(same_state.output.find("already in use"), std::string::npos) << same_state.output;
  TokendResult same_name =
      RunTokend({"--state", dir_.File("b.state"), "--init", "--dir", dir_.path(), "--name", "tok"});
  EXPECT_EQ(same_name.exit_code, 1);
  EXPECT_NE(same_name.output.find("already answering"), std::string::npos) << same_name.output;
}

TEST_F(TokendTest, DamagedStateFilesAreRefused) {
  {
    TokenProcess token(dir_, "tok");
    ASSERT_TRUE(token.running());
  }
  std::string state = dir_.File("tok.state");
  std::string bytes;
  {
    std::ifstream in(state, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 50u);
  for (size_t at : {size_t{0}, size_t{20}, bytes.size() - 1}) {
    std::string damaged = bytes;
    damaged[at] ^= 0x01;
    std::ofstream(state, std::ios::binary | std::ios::trunc) << damaged;
    TokendResult result = RunTokend({"--state", state, "--dir", dir_.path(), "--test-only-fast-pin-kdf"});
    EXPECT_EQ(result.exit_code, 1) << "byte " << at;
    EXPECT_NE(result.output.find("velm-tokend: "), std::string::npos) << result.output;
  }
  std::ofstream(state, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
  EXPECT_EQ(RunTokend({"--state", state, "--dir", dir_.path()}).exit_code, 1);
}

class TokenCommandsTest : public TokendTest {
 protected:
  TokenAnswer Send(const Bytes& frame, size_t m) { return SendFrame(token_.socket_path(), frame, m); }

  TokenProcess token_{dir_, "tok",
                      {"--init", "--serial", "00112233445566778899AABBCCDDEEFF", "--id-version", "25", "--vid",
                       "0x2020", "--pid", "0x2020", "--report-length", "300"}};
};

TEST_F(TokenCommandsTest, IdentityCommandsAnswerRaw) {
  ASSERT_TRUE(token_.running());
  EXPECT_EQ(Send({0x01}, 1).bytes, (Bytes{25}));
  TokenAnswer serial = Send({0x53}, 17);
  EXPECT_EQ(serial.bytes, (Bytes{0x20, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc,
                                 0xdd, 0xee, 0xff}));
  TokenAnswer probe = Send({0x02}, 8);
  EXPECT_EQ(probe.link_status, 0);
  EXPECT_EQ(Bytes(probe.bytes.begin(), probe.bytes.begin() + 4), (Bytes{0x20, 0x20, 0x20, 0x20}));
  // The same answers over the SCSI route.
  EXPECT_EQ(SendFrame("drive:" + token_.socket_path(), {0x01}, 1).bytes, (Bytes{25}));
}

TEST_F(TokenCommandsTest, UnknownAndMalformedFramesGetStatusWords) {
  EXPECT_EQ(Send({0x77}, 2).status(), -25);
  EXPECT_EQ(Send({0x00}, 2).status(), -25);
  EXPECT_EQ(Send({0xc0, 32}, 2).status(), -67);  // label longer than 31
  EXPECT_EQ(Send({0xb6, 0}, 2).status(), -67);
  // Over SCSI the frame ends where the host says: missing parameters.
  EXPECT_EQ(SendFrame("drive:" + token_.socket_path(), {0xd0, 1, 2, 3}, 2).status(), -67);
  EXPECT_EQ(SendFrame("drive:" + token_.socket_path(), {0xc0}, 2).status(), -67);
}

TEST_F(TokenCommandsTest, SurvivesArbitraryFrames) {
  std::mt19937 random(12345);
  for (int i = 0; i < 300; ++i) {
    Bytes frame(1 + random() % 298);
    for (uint8_t& b : frame) b = static_cast<uint8_t>(random());
    bool scsi = (i % 3) == 0;
    SendFrame(scsi ? "drive:" + token_.socket_path() : token_.socket_path(), frame, 1 + random() % 299);
  }
  EXPECT_EQ(Send({0x01}, 1).bytes, (Bytes{25}));
}

TEST_F(TokenCommandsTest, RandomNumbersOfTheAskedCount) {
  TokenAnswer a = Send({0xb6, 32}, 34);
  TokenAnswer b = Send({0xb6, 32}, 34);
  EXPECT_EQ(a.status(), 0);
  EXPECT_NE(a.data(), b.data());
  EXPECT_NE(a.data(), Bytes(32, 0));
  EXPECT_EQ(Send({0xb6, 255}, 301).link_status, -94) << "more than the 300-byte report";
  EXPECT_EQ(Send({0xb6, 255}, 257).status(), 0);
}

TEST_F(TokenCommandsTest, DeviceAuthenticationAndKeyChange) {
  auto auth_value = [&](const Bytes& key, uint8_t count) {
    Bytes challenge = Send({0xb6, count}, 2 + count).data();
    challenge.resize(16, 0);  // a short challenge is padded with zeros
    return Sm4(true, false, key, {}, challenge);
  };
  auto frame = [](uint8_t code, const Bytes& value) {
    Bytes f{code};
    f.insert(f.end(), value.begin(), value.end());
    return f;
  };
  Bytes new_key(16, 0x5a);
  EXPECT_EQ(Send(frame(0xcf, new_key), 2).status(), -115) << "key change needs authentication";
  Bytes value = auth_value(kDefaultDeviceAuthKey, 8);
  EXPECT_EQ(Send(frame(0xd0, value), 2).status(), 0);
  EXPECT_EQ(Send(frame(0xd0, value), 2).status(), -115) << "a challenge answers once";
  Bytes wrong = auth_value(kDefaultDeviceAuthKey, 16);
  wrong[0] ^= 1;
  EXPECT_EQ(Send(frame(0xd0, wrong), 2).status(), -115);
  EXPECT_EQ(Send(frame(0xd0, auth_value(kDefaultDeviceAuthKey, 16)), 2).status(), 0);
  EXPECT_EQ(Send(frame(0xcf, new_key), 2).status(), 0);
  EXPECT_EQ(Send(frame(0xcf, new_key), 2).status(), -115) << "the change used the authentication up";

  // Acknowledged means on disk: the change survives SIGKILL, and the new
  // token replaces the stale socket.
  token_.Kill();
  ASSERT_TRUE(token_.Start());
  EXPECT_EQ(Send(frame(0xd0, auth_value(kDefaultDeviceAuthKey, 16)), 2).status(), -115);
  EXPECT_EQ(Send(frame(0xd0, auth_value(new_key, 16)), 2).status(), 0) << "the new key survived the kill";
}

}  // namespace
}  // namespace velm::testing
