#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <functional>

#include "tests/support/prepared_state.h"
#include "token/state/initial_state.h"
#include "token/state/sealed_keys.h"
#include "token/state/state_codec.h"
#include "token/state/tlv.h"

namespace velm::token {
namespace {

TokenState FullState() {
  Identity identity;
  identity.serial.fill(0x42);
  identity.report_length = 64;
  TokenState state = MakeInitialState(identity, InitialSecrets(), kTestOnlyPinKdfIterations);
  state.generation = 7;
  state.label = "label";
  Application& app = state.applications[1];
  testing::PutApplication(app, "Second", "admin", "user");
  app.user.remaining = 2;
  app.user.is_default = false;
  app.files[3] = File{"data.bin", 0xff, 0x10, {1, 2, 3}};
  ContainerSlot& slot = app.containers[2];
  testing::PutPlaceholderKeyPair(app, 2, "user");
  slot.certificates[1].data = {0x30, 0x00};
  slot.certificates[1].total_length = 2;
  SecureBytes token_key = testing::TokenKeyOf(app, "user");
  ContainerSlot& legacy_slot = app.containers[0];
  SecureBytes scalar(32);
  scalar[31] = 1;
  legacy_slot.sign.curve = NID_brainpoolP256r1;
  legacy_slot.sign.public_key.fill(9);
  SealEcScalar(token_key, {PlaceKind::kSigning, 0}, scalar, &legacy_slot.sign);
  legacy_slot.legacy.key_type = 3;
  legacy_slot.legacy.data = {'P', 'E', 'M'};
  legacy_slot.legacy.public_key.assign(64, 5);
  SecureBytes aes_key(16);
  aes_key[0] = 0xaa;
  SealSecret(token_key, {PlaceKind::kLegacyAes, 15}, aes_key, &app.legacy.sealed_aes_keys[15]);
  app.legacy.certificates_locked = true;
  state.personalisation.personalised = true;
  state.personalisation.key = SecureBytes(16);
  state.personalisation.texts[5] = "six";
  return state;
}

TEST(StateCodecTest, RoundTripsEveryField) {
  TokenState state = FullState();
  std::vector<uint8_t> bytes = EncodeState(state);
  TokenState decoded;
  std::string error;
  ASSERT_TRUE(DecodeState(bytes.data(), bytes.size(), &decoded, &error)) << error;
  EXPECT_EQ(EncodeState(decoded), bytes);
  EXPECT_EQ(decoded.generation, 7u);
  EXPECT_EQ(decoded.identity.report_length, 64);
  EXPECT_EQ(decoded.applications[0].name, "VelmApplication");
  SecureBytes token_key;
  EXPECT_TRUE(UnwrapTokenKey(decoded.applications[0].admin.wrap, SecureString(std::string("40967215")), kRoleAdmin,
                             &token_key));
  EXPECT_EQ(testing::TokenKeyOf(decoded.applications[0], "947"), token_key);
  EXPECT_EQ(decoded.applications[1].user.remaining, 2);
  EXPECT_FALSE(decoded.applications[1].user.is_default);
  EXPECT_EQ(decoded.applications[1].files[3].data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(decoded.applications[1].containers[2].Occupied());
  EXPECT_FALSE(decoded.applications[1].containers[1].Occupied());
  EXPECT_EQ(decoded.applications[1].containers[2].certificates[1].total_length, 2);
  EXPECT_EQ(decoded.applications[1].containers[2].sign.curve, NID_sm2);
  const ContainerSlot& legacy_slot = decoded.applications[1].containers[0];
  EXPECT_TRUE(legacy_slot.Occupied());
  EXPECT_EQ(legacy_slot.sign.curve, NID_brainpoolP256r1);
  EXPECT_EQ(legacy_slot.legacy.key_type, 3u);
  EXPECT_EQ(legacy_slot.legacy.data, (std::vector<uint8_t>{'P', 'E', 'M'}));
  EXPECT_EQ(legacy_slot.legacy.public_key, std::vector<uint8_t>(64, 5));
  testing::Bytes aes_key = testing::OpenedKey(decoded.applications[1], {PlaceKind::kLegacyAes, 15}, "user");
  ASSERT_EQ(aes_key.size(), 16u);
  EXPECT_EQ(aes_key[0], 0xaa);
  EXPECT_TRUE(decoded.applications[1].legacy.sealed_aes_keys[14].empty());
  EXPECT_EQ(testing::OpenedKey(decoded.applications[1], {PlaceKind::kSigning, 0}, "user")[31], 1);
  EXPECT_TRUE(decoded.applications[1].legacy.certificates_locked);
  EXPECT_FALSE(decoded.applications[0].legacy.certificates_locked);
  EXPECT_EQ(decoded.personalisation.texts[5], "six");
}

TEST(StateCodecTest, AnyDamagedByteIsRefused) {
  std::vector<uint8_t> bytes = EncodeState(FullState());
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::vector<uint8_t> damaged = bytes;
    damaged[i] ^= 0x80;
    TokenState decoded;
    std::string error;
    EXPECT_FALSE(DecodeState(damaged.data(), damaged.size(), &decoded, &error)) << "byte " << i;
  }
  for (size_t length : {size_t{0}, size_t{11}, bytes.size() - 1}) {
    TokenState decoded;
    std::string error;
    EXPECT_FALSE(DecodeState(bytes.data(), length, &decoded, &error)) << "length " << length;
  }
}

// Re-seals a body edited by a test with a fresh checksum.
std::vector<uint8_t> Reseal(std::vector<uint8_t> bytes) {
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size() - 32, bytes.data() + bytes.size() - 32, &n, EVP_sha256(), nullptr);
  return bytes;
}

TEST(StateCodecTest, UnknownFieldsAreSkippedAndBadValuesRefused) {
  std::vector<uint8_t> bytes = EncodeState(FullState());
  std::vector<uint8_t> extra = {0x99, 0x00, 0x02, 0x00, 0x00, 0x00, 0xab, 0xcd};  // tag 0x99, 2 bytes
  std::vector<uint8_t> longer = bytes;
  longer.insert(longer.end() - 32, extra.begin(), extra.end());
  TokenState decoded;
  std::string error;
  EXPECT_TRUE(DecodeState(Reseal(longer).data(), longer.size(), &decoded, &error)) << error;

  // A sealed file whose values are out of range is still refused.
  TokenState bad = FullState();
  bad.applications[0].user.remaining = 7;  // more than the maximum of 6
  std::vector<uint8_t> sealed = EncodeState(bad);
  EXPECT_FALSE(DecodeState(sealed.data(), sealed.size(), &decoded, &error));
  EXPECT_NE(error.find("damaged field"), std::string::npos);
}

TEST(StateCodecTest, LegacyStoreValuesOutOfRangeAreRefused) {
  struct Case {
    const char* what;
    std::function<void(Application&)> damage;
  };
  const std::vector<Case> cases = {
      {"curve not of 256 bits", [](Application& a) { a.containers[2].sign.curve = NID_secp384r1; }},
      {"unknown curve", [](Application& a) { a.containers[2].sign.curve = 99999; }},
      {"key type 5", [](Application& a) { a.containers[0].legacy.key_type = 5; }},
      {"EC public key of 63 bytes", [](Application& a) { a.containers[0].legacy.public_key.resize(63); }},
      {"certificate too long", [](Application& a) { a.containers[0].legacy.data.resize(8193); }},
      {"empty certificate", [](Application& a) { a.containers[0].legacy.data.clear(); }},
      {"AES key of 15 bytes", [](Application& a) { a.legacy.sealed_aes_keys[3] = SealedBytes(kSealOverhead + 15); }},
      {"EC scalar of 31 bytes", [](Application& a) { a.containers[2].sign.sealed_private_key.pop_back(); }},
      {"PIN wrap of 0 rounds", [](Application& a) { a.user.wrap.iterations = 0; }},
      {"PIN wrap of a short key", [](Application& a) { a.admin.wrap.sealed_key.pop_back(); }},
  };
  for (const Case& c : cases) {
    TokenState bad = FullState();
    c.damage(bad.applications[1]);
    std::vector<uint8_t> sealed = EncodeState(bad);
    TokenState decoded;
    std::string error;
    EXPECT_FALSE(DecodeState(sealed.data(), sealed.size(), &decoded, &error)) << c.what;
  }
}

}  // namespace
}  // namespace velm::token
