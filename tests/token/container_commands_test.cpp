// velm-tokend's container slot and personalisation commands, with frames
// built by hand. What fills a container slot is stored by other commands;
// here the state file is prepared with filled slots while the token is out.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/token/token_fixture.h"
#include "tests/support/prepared_state.h"

namespace velm::testing {
namespace {

class ContainerCommandsTest : public TokenFixture {
 protected:
  // Stores a signing key pair in slot 0 and a certificate in slot 2 of the
  // first application, and a key pair in slot 0 of a second one.
  void FillSlots() {
    token_.Stop();
    ASSERT_TRUE(EditTokenState(token_.state_path(), [](token::TokenState& state) {
      auto& apps = state.applications;
      PutPlaceholderKeyPair(apps[0], 0);
      apps[0].containers[2].certificates[1].data = {0x30, 0x00};
      apps[0].containers[2].certificates[1].total_length = 2;
      PutApplication(apps[1], "Second", "1", "1");
      PutPlaceholderKeyPair(apps[1], 0, "1");
    }));
    ASSERT_TRUE(token_.Start());
  }

  uint8_t Occupied(uint8_t slot) {
    TokenAnswer answer = Send({0xae, slot, 0}, 3);
    EXPECT_EQ(answer.status(), 0);
    return answer.bytes[2];
  }
};

TEST_F(ContainerCommandsTest, OccupiedUntilErasedWithTheUserPin) {
  FillSlots();
  EXPECT_EQ(Status({0xae, 0, 0}, 3), -110) << "no application selected";
  ASSERT_EQ(Select(0), 0);
  EXPECT_EQ(Occupied(0), 1);
  EXPECT_EQ(Occupied(1), 0);
  EXPECT_EQ(Occupied(2), 1);
  EXPECT_EQ(Status({0xae, 3, 0}, 3), -911);
  EXPECT_EQ(SendFrame("drive:" + token_.socket_path(), {0xae, 1}, 3).status(), 0) << "the zero byte is optional";

  EXPECT_EQ(Status({0xac, 0, 0}), -99);
  ASSERT_EQ(Verify(kAdmin, kAdminPin).status(), 0);
  EXPECT_EQ(Status({0xac, 0, 0}), -99) << "the administrator does not erase keys";
  ASSERT_EQ(Verify(kUser, kUserPin).status(), 0);
  EXPECT_EQ(Status({0xac, 3, 0}), -911);
  EXPECT_EQ(Status({0xac, 0, 0}), 0);
  EXPECT_EQ(Occupied(0), 0);
  EXPECT_EQ(Status({0xac, 1, 0}), 0) << "erasing an empty slot succeeds";
  EXPECT_EQ(Occupied(2), 1);

  // Only the selected application's slot was erased, and the erasure is
  // on disk.
  token_.Kill();
  ASSERT_TRUE(token_.Start());
  ASSERT_EQ(Select(1), 0);
  EXPECT_EQ(Occupied(0), 1);
  ASSERT_EQ(Select(0), 0);
  EXPECT_EQ(Occupied(0), 0);
  EXPECT_EQ(Occupied(2), 1);
}

using PersonalisationCommandsTest = TokenFixture;

Bytes PersonaliseFrame(const std::vector<std::string>& texts, const Bytes& key, uint32_t value, uint8_t small) {
  Bytes frame{0xda};
  for (const std::string& text : texts) frame.push_back(static_cast<uint8_t>(text.size()));
  frame = Concat({frame, {small}, key, Le32(value)});
  for (const std::string& text : texts) frame = Concat({frame, Text(text)});
  return frame;
}

TEST_F(PersonalisationCommandsTest, StatusReportsTheTextsButNeverTheKey) {
  TokenAnswer fresh = Send({0xd9}, 88);
  EXPECT_EQ(fresh.status(), 0);
  EXPECT_EQ(fresh.data(), Bytes(86, 0));

  Bytes key(16);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(0xc0 + i);
  const std::vector<std::string> texts = {"Velm", "Issuer", "SN", "Owner", "5", "6"};
  Bytes frame = PersonaliseFrame(texts, key, 0x01020304, 0x7f);
  EXPECT_EQ(Status(frame), -115);
  ASSERT_EQ(Authenticate(), 0);
  struct Case {
    const char* what;
    std::vector<std::string> texts;
  };
  const Case bad[] = {{"empty text 1", {"", "b", "c", "d", "e", "f"}},
                      {"32-byte text 2", {"a", std::string(32, 'b'), "c", "d", "e", "f"}},
                      {"16-byte text 3", {"a", "b", std::string(16, 'c'), "d", "e", "f"}}};
  for (const Case& c : bad) EXPECT_EQ(Status(PersonaliseFrame(c.texts, key, 0, 0)), -67) << c.what;
  ASSERT_EQ(Status(frame), 0);

  Bytes data = Concat({{4, 6, 2, 5, 1, 1}, Text("VelmIssuerSNOwner56")});
  data.resize(80, 0);
  TokenAnswer status = Send({0xd9}, 88);
  EXPECT_EQ(status.status(), 0);
  EXPECT_EQ(status.data(), Concat({{1}, data, Le32(0x01020304), {0x7f}}));
  EXPECT_EQ(std::search(status.bytes.begin(), status.bytes.end(), key.begin(), key.begin() + 4), status.bytes.end());

  // Long texts are cut at the end of the field; a new personalisation
  // replaces the old, and survives a restart.
  const std::vector<std::string> longest = {std::string(31, 'a'), std::string(31, 'b'), std::string(15, 'c'),
                                            std::string(31, 'd'), std::string(15, 'e'), std::string(15, 'f')};
  ASSERT_EQ(Status(PersonaliseFrame(longest, key, 9, 0xff)), 0);
  token_.Kill();
  ASSERT_TRUE(token_.Start());
  Bytes cut = Concat({{31, 31, 15, 31, 15, 15}, Text(std::string(31, 'a') + std::string(31, 'b') +
                                                     std::string(12, 'c'))});
  EXPECT_EQ(Send({0xd9}, 88).data(), Concat({{1}, cut, Le32(9), {0xff}}));
}

}  // namespace
}  // namespace velm::testing
