// velm-tokend's SM2 key agreement (0xdb, 0xdc, 0xdd) through the socket,
// with frames built by hand. The computation itself is checked against the
// published example in key_exchange_test.cpp; here the token's steps, its
// pending sponsor state and its refusals.
#include <gtest/gtest.h>

#include "tests/support/prepared_state.h"
#include "tests/support/test_keys.h"
#include "tests/token/token_fixture.h"

namespace velm::testing {
namespace {

constexpr uint8_t kBegin = 0xdb;
constexpr uint8_t kRespond = 0xdc;
constexpr uint8_t kFinish = 0xdd;

Bytes U8(size_t v) { return {static_cast<uint8_t>(v)}; }

// Slots 0 and 1 hold SM2 signing key pairs (slot 0 the test key made by
// OpenSSL), slot 2 nothing.
class AgreementCommandsTest : public TokenFixture {
 protected:
  void SetUp() override {
    token_.Stop();
    ASSERT_TRUE(EditTokenState(token_.state_path(), [&](token::TokenState& state) {
      token::Application& app = state.applications[0];
      public_keys_[0] = PutSm2SigningKey(app, 0, PrivateScalar(KeyKind::kSm2));
      public_keys_[1] = PutSm2SigningKey(app, 1);
    }));
    ASSERT_TRUE(token_.Start());
    ASSERT_EQ(Select(0), 0);
    ASSERT_EQ(Verify(kUser, kUserPin).status(), 0);
  }

  TokenAnswer Begin(uint8_t slot, const Bytes& id) { return Send(Concat({{kBegin, slot}, U8(id.size()), id}), 66); }
  TokenAnswer Respond(uint8_t slot, const Bytes& id, const Bytes& sponsor_id, const Bytes& sponsor_key,
                      const Bytes& sponsor_temporary) {
    return Send(Concat({{kRespond, slot}, U8(id.size()), U8(sponsor_id.size()), sponsor_key, sponsor_temporary,
                        sponsor_id, id}),
                82);
  }
  TokenAnswer Finish(const Bytes& responder_id, const Bytes& responder_key, const Bytes& responder_temporary) {
    return Send(Concat({{kFinish}, U8(responder_id.size()), responder_key, responder_temporary, responder_id}), 18);
  }

  // A whole agreement between two slots: the sponsor's and the responder's keys.
  std::pair<Bytes, Bytes> Agree(uint8_t sponsor, uint8_t responder) {
    TokenAnswer begin = Begin(sponsor, id_a_);
    EXPECT_EQ(begin.status(), 0);
    TokenAnswer respond = Respond(responder, id_b_, id_a_, public_keys_[sponsor], begin.data());
    EXPECT_EQ(respond.status(), 0);
    Bytes responder_temporary(respond.bytes.begin() + 2, respond.bytes.begin() + 66);
    TokenAnswer finish = Finish(id_b_, public_keys_[responder], responder_temporary);
    EXPECT_EQ(finish.status(), 0);
    return {finish.data(), Bytes(respond.bytes.begin() + 66, respond.bytes.end())};
  }

  Bytes public_keys_[2];
  const Bytes id_a_ = Text("ALICE123@YAHOO.COM");
  const Bytes id_b_ = Bytes(32, 'B');
};

TEST_F(AgreementCommandsTest, BothSidesGetTheSameKeyBetweenTwoSlotsAndWithinOne) {
  for (auto slots : {std::pair<uint8_t, uint8_t>{0, 1}, {1, 0}, {1, 1}}) {
    auto keys = Agree(slots.first, slots.second);
    ASSERT_EQ(keys.first.size(), 16u);
    EXPECT_EQ(keys.first, keys.second) << int(slots.first) << "/" << int(slots.second);
    EXPECT_NE(keys.first, Bytes(16, 0));
  }
  auto first = Agree(0, 1);
  auto second = Agree(0, 1);
  EXPECT_NE(first.first, second.first) << "fresh temporary keys every time";
}

TEST_F(AgreementCommandsTest, TheSponsorStateLastsUntilItsFinishAndANewBeginReplacesIt) {
  EXPECT_EQ(Finish(id_b_, public_keys_[1], public_keys_[1]).status(), -110) << "nothing begun";

  TokenAnswer old_begin = Begin(0, id_a_);
  TokenAnswer new_begin = Begin(0, id_a_);
  ASSERT_EQ(new_begin.status(), 0);
  TokenAnswer old_respond = Respond(1, id_b_, id_a_, public_keys_[0], old_begin.data());
  TokenAnswer new_respond = Respond(1, id_b_, id_a_, public_keys_[0], new_begin.data());
  Bytes new_temporary(new_respond.bytes.begin() + 2, new_respond.bytes.begin() + 66);

  // A point off the curve is refused and leaves the agreement pending.
  Bytes off = new_temporary;
  off[63] ^= 1;
  EXPECT_EQ(Finish(id_b_, public_keys_[1], off).status(), -911);
  TokenAnswer finish = Finish(id_b_, public_keys_[1], new_temporary);
  ASSERT_EQ(finish.status(), 0);
  EXPECT_EQ(finish.data(), Bytes(new_respond.bytes.begin() + 66, new_respond.bytes.end()));
  EXPECT_NE(finish.data(), Bytes(old_respond.bytes.begin() + 66, old_respond.bytes.end()));
  EXPECT_EQ(Finish(id_b_, public_keys_[1], new_temporary).status(), -110) << "used up";
}

TEST_F(AgreementCommandsTest, EveryStepNeedsTheUserPin) {
  TokenAnswer begin = Begin(0, id_a_);
  ASSERT_EQ(begin.status(), 0);
  ASSERT_EQ(Status({0xd2}), 0);  // logs out
  EXPECT_EQ(Finish(id_b_, public_keys_[1], public_keys_[1]).status(), -99);
  EXPECT_EQ(Begin(0, id_a_).status(), -99);
  EXPECT_EQ(Respond(1, id_b_, id_a_, public_keys_[0], begin.data()).status(), -99);
}

TEST_F(AgreementCommandsTest, BadFramesAndMissingKeysAreRefused) {
  const Bytes point = public_keys_[0];
  Bytes off_curve = point;
  off_curve[10] ^= 1;
  struct Case {
    const char* what;
    TokenAnswer answer;
    int16_t status;
  };
  const Case cases[] = {
      {"empty ID", Begin(0, {}), -67},
      {"33-byte ID", Begin(0, Bytes(33, 'x')), -67},
      {"slot 3", Begin(3, id_a_), -911},
      {"a slot without an SM2 signing key", Begin(2, id_a_), -110},
      {"responder: empty own ID", Respond(1, {}, id_a_, point, point), -67},
      {"responder: 33-byte sponsor ID", Respond(1, id_b_, Bytes(33, 'x'), point, point), -67},
      {"responder: a slot without a key", Respond(2, id_b_, id_a_, point, point), -110},
      {"responder: sponsor key off the curve", Respond(1, id_b_, id_a_, off_curve, point), -911},
      {"responder: sponsor temporary key off the curve", Respond(1, id_b_, id_a_, point, off_curve), -911},
      {"responder: frame cut short", SendFrame("drive:" + token_.socket_path(), Concat({{kRespond, 1, 4, 4}, point}), 82),
       -67},
      {"finish: 33-byte ID", Finish(Bytes(33, 'x'), point, point), -67},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer.status(), c.status) << c.what;
  }
}

}  // namespace
}  // namespace velm::testing
