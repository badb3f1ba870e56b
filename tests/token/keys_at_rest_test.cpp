// Keys at rest: a copied state file gives away no PIN and no private or
// secret key; PIN changes re-wrap the token key and leave the keys alone;
// the token key stays in the session only while a role is logged in; a
// state file of format 1 (everything in the clear) is converted on load.
// What the token signs is judged by OpenSSL.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/prepared_state.h"
#include "tests/support/reference_crypto.h"
#include "tests/support/sm2_reference.h"
#include "tests/support/test_keys.h"
#include "tests/support/token_client.h"
#include "tests/support/token_process.h"
#include "token/commands/engine.h"
#include "token/state/initial_state.h"
#include "token/state/sealed_keys.h"
#include "token/state/state_codec.h"
#include "token/state/tlv.h"

namespace velm::testing {
namespace {

using token::PlaceKind;

// The parts are concatenated in order; an empty list gives an empty buffer.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Only the low byte is kept, so any length over 255 wraps; all the PINs here are short.
Bytes U8(size_t v) { return {static_cast<uint8_t>(v)}; }

// A file that is missing or cannot be read gives an empty buffer, which the tests then assert
// against.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
  // An empty needle counts as not found, so an empty secret can never make a leak check pass by
  // accident.
  return !needle.empty() && std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// A big-endian value without its leading zero bytes.
Bytes Stripped(Bytes value) {
  // A needle without leading zeros matches the value whether the file stores it padded to full
  // width or minimal.
  value.erase(value.begin(), std::find_if(value.begin(), value.end(), [](uint8_t b) { return b != 0; }));
  return value;
}

// Frames of the PIN and key commands; PINs are long enough that they
// cannot turn up in the file's random bytes by chance.
Bytes VerifyFrame(uint8_t type, const std::string& pin) { return Cat({{0xb5, type}, U8(pin.size()), Text(pin)}); }
Bytes SetPinFrame(uint8_t type, const std::string& pin) { return Cat({{0xbc, type}, U8(pin.size()), Text(pin)}); }
// Unblock sends both lengths before both PINs: the administrator PIN, then the new user PIN.
Bytes UnblockFrame(const std::string& admin, const std::string& user) {
  return Cat({{0xd1}, U8(admin.size()), U8(user.size()), Text(admin), Text(user)});
}
// 0x20 is the digest length: the 32 bytes of e follow it.
Bytes SignFrame(uint8_t slot, const Bytes& e) { return Cat({{0xb4, slot, 0x20}, e}); }
// This asks for 64 bytes of the last result, the r || s that Sign keeps.
const Bytes kReadSignature = {0xb3, 0, 0, 0, 0, 0, 64, 0, 0, 0};

// These are the role bytes placed in the PIN frames after the command code.
constexpr uint8_t kAdmin = 0;
constexpr uint8_t kUser = 1;

// A token engine on a state file of its own, with the token's real PIN
// protection unless told otherwise.
class EngineFixture : public ::testing::Test {
 protected:
  // The status is the first two answer bytes as a signed little-endian value, so error codes come
  // out negative.
  struct Answer {
    int16_t status;
    Bytes data;
  };

  // The iteration count is used both for the initial PIN wraps and by the store, so a test can
  // choose the token's real cost or the fast one.
  void StartEngine(uint32_t iterations, const std::string& admin_pin, const std::string& user_pin) {
    char dir[] = "/tmp/velm-atrest-XXXXXX";
    // A unique directory for each test keeps parallel runs from sharing a state file or its lock.
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/state";
    token::InitialSecrets secrets;
    secrets.admin_pin = admin_pin;
    secrets.user_pin = user_pin;
    token::TokenState initial = token::MakeInitialState(token::Identity(), secrets, iterations);
    store_ = std::make_unique<token::StateStore>(iterations);
    std::string error;
    ASSERT_TRUE(store_->Open(path_, &initial, &error)) << error;
    engine_ = std::make_unique<token::Engine>(*store_);
  }
  void TearDown() override {
    // The engine is built on a reference to *store_, so it is destroyed first; the files are
    // unlinked only after both are gone.
    engine_.reset();
    store_.reset();
    if (!dir_.empty()) {
      unlink(path_.c_str());
      unlink((path_ + ".lock").c_str());
      rmdir(dir_.c_str());
    }
  }

  Answer Run(const Bytes& frame) {
    SecureBytes answer = engine_->Process(frame.data(), frame.size());
    // answer is taken to hold at least the two status bytes; everything after them is the data.
    return {static_cast<int16_t>(answer[0] | (answer[1] << 8)), Bytes(answer.data() + 2, answer.data() + answer.size())};
  }
  int16_t Status(const Bytes& frame) { return Run(frame).status; }
  int16_t Authenticate() {
    // The 16-byte challenge from 0xb6 is encrypted with SM4 in ECB mode under the fixed key and
    // sent back with 0xd0.
    Bytes challenge = Run({0xb6, 16}).data;
    return Status(Cat({{0xd0}, Sm4(true, false, Text("1234567812345678"), {}, challenge)}));
  }
  // r || s of the digest by the slot's signing key.
  Bytes Sign(uint8_t slot, const Bytes& e) {
    EXPECT_EQ(Status(SignFrame(slot, e)), 0);
    // A sign command leaves its result in the token, and a separate read fetches it.
    Answer result = Run(kReadSignature);
    EXPECT_EQ(result.status, 0);
    return Bytes(result.data.begin(), result.data.begin() + 64);
  }
  // This reads the engine's state in memory, not the file, so it shows the wraps and sealed keys
  // as the engine holds them.
  const token::Application& App(size_t index = 0) { return engine_->state().applications[index]; }
  token::Session& Session() { return engine_->session(); }

  std::string dir_, path_;
  std::unique_ptr<token::StateStore> store_;
  std::unique_ptr<token::Engine> engine_;
};

TEST_F(EngineFixture, TheStateFileHoldsNoPinAndNoKeyInTheClear) {
  const std::string admin = "AdminPin0001", user = "UserPin0001";
  // The real iteration count is used because the test checks that the wraps record it.
  StartEngine(token::kPinKdfIterations, admin, user);
  ASSERT_EQ(Status({0xd8, 0}), 0);
  ASSERT_EQ(Status(VerifyFrame(kUser, user)), 0);

  // Keys made in the token, imported, and kept by the legacy store.
  ASSERT_EQ(Status({0xb8, 0}), 0);
  ASSERT_EQ(Status({0xc5, 0}), 0);
  const KeyKind rsa = KeyKind::kRsa2048;
  // The RSA image is n, then d, then e as four bytes.
  Bytes image = Cat({RsaValue(rsa, OSSL_PKEY_PARAM_RSA_N), RsaValue(rsa, OSSL_PKEY_PARAM_RSA_D), {0, 1, 0, 1}});
  for (size_t offset = 0; offset < image.size(); offset += 128) {
    size_t length = std::min<size_t>(128, image.size() - offset);
    Bytes chunk(image.begin() + offset, image.begin() + offset + length);
    // Each chunk carries its offset as a little-endian 16-bit value, so the 128-byte steps land
    // where the token expects them.
    ASSERT_EQ(Status(Cat({{0xdf, 1, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8)}, U8(length), chunk})), 0);
  }
  const Bytes aes_key = Text("AES key at rest!");
  // The key goes to legacy AES index 3, the place that is opened again at the end of the test.
  ASSERT_EQ(Status(Cat({{0xa2, 3}, aes_key})), 0);
  // The cleartext keys and the token key are captured now so they can be searched for in the file
  // and compared after the PIN changes.
  const Bytes signing = OpenedKey(App(), {PlaceKind::kSigning, 0}, user);
  const Bytes encryption = OpenedKey(App(), {PlaceKind::kEncryption, 0}, user);
  const SecureBytes token_key = TokenKeyOf(App(), user);
  ASSERT_EQ(signing.size(), 32u);
  ASSERT_EQ(encryption.size(), 32u);
  EXPECT_EQ(App().user.wrap.iterations, token::kPinKdfIterations);

  // Every way a PIN changes, and a second application.
  ASSERT_EQ(Status(SetPinFrame(kUser, "UserPin0002")), 0);
  ASSERT_EQ(Status(UnblockFrame(admin, "UserPin0003")), 0);
  ASSERT_EQ(Status(VerifyFrame(kAdmin, admin)), 0);
  ASSERT_EQ(Status(SetPinFrame(kAdmin, "AdminPin0002")), 0);
  ASSERT_EQ(Authenticate(), 0);
  // The length bytes 6, 11 and 11 match the name and the two PINs of the second application.
  ASSERT_EQ(Status(Cat({{0xd6, 6, 11, 11, 6, 6}, Text("Second"), Text("SecondAdm01"), Text("SecondUsr01")})), 0);

  // The file is read only after every change, so it holds the wraps and seals as the last write
  // left them.
  const Bytes file = ReadFile(path_);
  ASSERT_FALSE(file.empty());
  // All seven PINs ever set are searched for, old and new, since an old PIN could be left behind
  // by a re-wrap.
  for (const std::string& pin : {admin, user, std::string("UserPin0002"), std::string("UserPin0003"),
                                 std::string("AdminPin0002"), std::string("SecondAdm01"), std::string("SecondUsr01")}) {
    EXPECT_FALSE(Contains(file, Text(pin))) << pin;
  }
  struct Secret {
    const char* what;
    Bytes bytes;
  };
  const std::vector<Secret> secrets = {
      {"SM2 signing scalar", signing},
      {"SM2 encryption scalar", encryption},
      {"RSA private exponent", RsaValue(rsa, OSSL_PKEY_PARAM_RSA_D)},
      {"RSA prime", Stripped(RsaValue(rsa, OSSL_PKEY_PARAM_RSA_FACTOR1))},
      {"legacy AES key", aes_key},
      {"token key", Bytes(token_key.data(), token_key.data() + token_key.size())},
  };
  // Each secret is looked for as raw bytes anywhere in the file.
  for (const Secret& secret : secrets) EXPECT_FALSE(Contains(file, secret.bytes)) << secret.what;

  // The PIN changes wrapped the same token key again: the keys are as they
  // were, and they still sign.
  EXPECT_EQ(OpenedKey(App(), {PlaceKind::kSigning, 0}, "UserPin0003"), signing);
  EXPECT_EQ(OpenedKey(App(), {PlaceKind::kLegacyAes, 3}, "UserPin0003"), aes_key);
  ASSERT_EQ(Status(VerifyFrame(kUser, "UserPin0003")), 0);
  const Bytes e = Sm3(Text("signed after three PIN changes"));
  // The public key is read back from the token, so the signature is checked against the key the
  // token holds, not against the test vector.
  ossl::Pkey public_key = Sm2PublicKey(Run({0xc8, 0, 1}).data);
  EXPECT_TRUE(OpenSslSm2VerifiesDigest(public_key.get(), e, Sign(0, e)));
}

TEST_F(EngineFixture, TheTokenKeyStaysInTheSessionOnlyWhileARoleIsLoggedIn) {
  // The fast iterations are enough here, since only session contents are checked.
  StartEngine(token::kTestOnlyPinKdfIterations, "AdminPin0001", "UserPin0001");
  ASSERT_EQ(Status({0xd8, 0}), 0);
  ASSERT_EQ(Status(VerifyFrame(kUser, "UserPin0001")), 0);
  // A successful user login unwraps the token key into slot 0 of the session.
  EXPECT_FALSE(Session().token_keys[0].empty());
  ASSERT_EQ(Status({0xb8, 0}), 0);
  Sign(0, Bytes(32, 1));
  const token::KeyPlace signing{PlaceKind::kSigning, 0};
  // After a signature the opened key stays cached in the session for the application and place.
  EXPECT_TRUE(Session().keys.Entry(0, signing)->opened()) << "the usable key is kept for the next signature";

  ASSERT_EQ(Status({0xd2}), 0);
  // Command 0xd2 clears the token key and every opened key together.
  EXPECT_TRUE(Session().token_keys[0].empty());
  EXPECT_FALSE(Session().keys.Entry(0, signing)->opened());
  // A login without the token key opens nothing.
  Session().login[0] = token::kRoleUser;
  EXPECT_EQ(Status(SignFrame(0, Bytes(32, 1))), -99);

  // Either role keeps the token key; it goes with the last of them.
  ASSERT_EQ(Status(VerifyFrame(kUser, "UserPin0001")), 0);
  ASSERT_EQ(Status(VerifyFrame(kAdmin, "AdminPin0001")), 0);
  // A wrong PIN returns -24 and ends that role's login, but the token key stays while the other
  // role is logged in.
  EXPECT_EQ(Status(VerifyFrame(kUser, "wrong")), -24);
  EXPECT_FALSE(Session().token_keys[0].empty()) << "the administrator is still logged in";
  EXPECT_EQ(Status(VerifyFrame(kAdmin, "wrong")), -24);
  // Once the second role is also gone, the token key is dropped.
  EXPECT_TRUE(Session().token_keys[0].empty());

  // A key replaced by a new one is opened anew.
  ASSERT_EQ(Status(VerifyFrame(kUser, "UserPin0001")), 0);
  Sign(0, Bytes(32, 1));
  // A newly generated key must not be served from a cached opening of the old one.
  ASSERT_EQ(Status({0xb8, 0}), 0);
  EXPECT_FALSE(Session().keys.Entry(0, signing)->opened());
  const Bytes e = Sm3(Text("the new key"));
  ossl::Pkey public_key = Sm2PublicKey(Run({0xc8, 0, 1}).data);
  EXPECT_TRUE(OpenSslSm2VerifiesDigest(public_key.get(), e, Sign(0, e)));
  // Erasing the slot also drops any cached opening, so no key is left usable for a slot that is
  // now empty.
  ASSERT_EQ(Status({0xac, 0, 0}), 0);
  EXPECT_FALSE(Session().keys.Entry(0, signing)->opened()) << "an erased slot leaves no usable key behind";
}

// Each sealed key is bound to its slot, its pair, its public point and its curve, so a copy moved
// to any other context must fail to open.
TEST(SealedKeysTest, ASealedKeyOpensOnlyWhereItWasStored) {
  token::TokenState state = token::MakeInitialState(token::Identity(), token::InitialSecrets(),
                                                    token::kTestOnlyPinKdfIterations);
  token::Application& app = state.applications[0];
  PutSm2SigningKey(app, 0, PrivateScalar(KeyKind::kSm2));
  ASSERT_EQ(OpenedKey(app, {PlaceKind::kSigning, 0}), PrivateScalar(KeyKind::kSm2));
  struct Case {
    const char* what;
    std::function<void(token::Application&)> move;
    token::KeyPlace place;
  };
  const std::vector<Case> cases = {
      {"into another slot", [](token::Application& a) { a.containers[1].sign = a.containers[0].sign; },
       {PlaceKind::kSigning, 1}},
      {"into the encryption pair", [](token::Application& a) { a.containers[0].encrypt = a.containers[0].sign; },
       {PlaceKind::kEncryption, 0}},
      {"with another public point", [](token::Application& a) { a.containers[0].sign.public_key[5] ^= 1; },
       {PlaceKind::kSigning, 0}},
      {"on another curve", [](token::Application& a) { a.containers[0].sign.curve = NID_X9_62_prime256v1; },
       {PlaceKind::kSigning, 0}},
  };
  for (const Case& c : cases) {
    // Each case works on a copy, so a change made for one case does not carry into the next.
    token::Application moved = app;
    c.move(moved);
    EXPECT_TRUE(OpenedKey(moved, c.place).empty()) << c.what;
  }
  EXPECT_TRUE(OpenedKey(app, {PlaceKind::kSigning, 0}, "wrong PIN").empty());
  SecureBytes token_key;
  // "947" is the user PIN that the default secrets set, and the wrap also binds the role, so the
  // correct PIN under the administrator role still fails.
  EXPECT_FALSE(token::UnwrapTokenKey(app.user.wrap, SecureString(std::string("947")), token::kRoleAdmin, &token_key))
      << "a user wrap does not open as the administrator's";
}

// A state file of format 1 as the token wrote it before keys were sealed:
// PINs, the SM2 test key's scalar and an AES key in the clear.
struct FormatOneFile {
  const std::string admin_pin = "AdminPin0001";
  const std::string user_pin = "UserPin0001";
  const Bytes scalar = PrivateScalar(KeyKind::kSm2);
  const Bytes aes_key = Text("AES key at rest!");

  Bytes Encode() const {
    using token::TlvWriter;
    // A PIN record holds the PIN as a string followed by three byte fields.
    auto pin = [](const std::string& value) {
      TlvWriter w;
      w.PutString(1, value);
      w.PutU8(2, 6);
      w.PutU8(3, 6);
      w.PutU8(4, 1);
      return w;
    };
    TlvWriter identity, pair, container, aes, legacy, app, body;
    identity.PutBytes(4, Bytes(16, 0x42));
    pair.PutBytes(1, scalar);
    pair.PutBytes(2, PublicPoint(KeyKind::kSm2));
    container.PutU8(1, 0);
    container.PutNested(2, pair);
    aes.PutU8(1, 3);
    aes.PutBytes(2, aes_key);
    legacy.PutNested(1, aes);
    app.PutU8(1, 0);
    app.PutString(2, "VelmApplication");
    app.PutNested(3, pin(admin_pin));
    app.PutNested(4, pin(user_pin));
    app.PutNested(6, container);
    app.PutNested(0x4c, legacy);
    body.PutU64(1, 5);
    body.PutNested(2, identity);
    body.PutString(4, "1234567812345678");
    body.PutNested(5, app);
    // The header is an eight-byte magic and a little-endian 32-bit format number of 1, then the
    // body and a 32-byte trailer filled in below.
    Bytes file = Cat({Text("VELMTOK1"), {1, 0, 0, 0}, body.bytes(), Bytes(32)});
    unsigned int length = 0;
    // The trailer is the SHA-256 of every byte before it, written into the last 32 bytes.
    EVP_Digest(file.data(), file.size() - 32, file.data() + file.size() - 32, &length, EVP_sha256(), nullptr);
    return file;
  }
  // Any one of the four values appearing in the clear counts as a leak.
  bool LeaksSomething(const Bytes& file) const {
    return Contains(file, Text(admin_pin)) || Contains(file, Text(user_pin)) || Contains(file, scalar) ||
           Contains(file, aes_key);
  }
};

TEST(StateFormatTest, AFormatOneFileIsConvertedAsItIsRead) {
  const FormatOneFile old;
  const Bytes file = old.Encode();
  // This checks that the fixture really leaks, so the later leak checks have something to catch.
  ASSERT_TRUE(old.LeaksSomething(file));
  token::TokenState state;
  std::string error;
  bool converted = false;
  // The iteration count given here is the one the converted wraps must use.
  ASSERT_TRUE(token::DecodeState(file.data(), file.size(), &state, &error, token::kTestOnlyPinKdfIterations,
                                 &converted))
      << error;
  EXPECT_TRUE(converted);
  const token::Application& app = state.applications[0];
  // Conversion wraps the token key with the iterations passed to DecodeState, not with a value
  // taken from the old file.
  EXPECT_EQ(app.user.wrap.iterations, token::kTestOnlyPinKdfIterations);
  EXPECT_FALSE(TokenKeyOf(app, old.user_pin).empty());
  SecureBytes token_key;
  EXPECT_TRUE(token::UnwrapTokenKey(app.admin.wrap, SecureString(old.admin_pin), token::kRoleAdmin, &token_key));
  EXPECT_EQ(OpenedKey(app, {PlaceKind::kSigning, 0}, old.user_pin), old.scalar);
  EXPECT_EQ(OpenedKey(app, {PlaceKind::kLegacyAes, 3}, old.user_pin), old.aes_key);
  EXPECT_EQ(app.containers[0].sign.public_key.size(), 64u);

  Bytes encoded = token::EncodeState(state);
  // Bytes 8 to 11 hold the format number; re-encoding writes 2.
  EXPECT_EQ(Bytes(encoded.begin() + 8, encoded.begin() + 12), (Bytes{2, 0, 0, 0}));
  EXPECT_FALSE(old.LeaksSomething(encoded));
  bool again = true;
  ASSERT_TRUE(token::DecodeState(encoded.data(), encoded.size(), &state, &error, token::kTestOnlyPinKdfIterations,
                                 &again));
  // A file that is already format 2 decodes without reporting a conversion.
  EXPECT_FALSE(again);
}

class TokendKeysAtRestTest : public ::testing::Test {
 protected:
  TokenDirectory dir_;
};

TEST_F(TokendKeysAtRestTest, AFormatOneFileIsStoredAgainConvertedAndItsKeysStillSign) {
  const FormatOneFile old;
  const std::string state = dir_.File("tok.state");
  WriteTestFile(dir_.path(), "tok.state", old.Encode());
  // Starting the daemon on the old file must rewrite it in converted form before it serves any
  // frame.
  TokenProcess token(dir_, "tok", {}, state);
  ASSERT_TRUE(token.running());
  const Bytes converted = ReadFile(state);
  EXPECT_EQ(Bytes(converted.begin() + 8, converted.begin() + 12), (Bytes{2, 0, 0, 0}));
  EXPECT_FALSE(old.LeaksSomething(converted));

  const std::string path = token.socket_path();
  ASSERT_EQ(SendFrame(path, {0xd8, 0}, 2).status(), 0);
  ASSERT_EQ(SendFrame(path, VerifyFrame(kUser, old.user_pin), 3).status(), 0);
  const Bytes e = Sm3(Text("signed by a converted key"));
  ASSERT_EQ(SendFrame(path, SignFrame(0, e), 6).status(), 0);
  TokenAnswer signature = SendFrame(path, kReadSignature, 66);
  ASSERT_EQ(signature.status(), 0);
  // The converted scalar is the SM2 test key's, so OpenSSL's own test key verifies the signature.
  EXPECT_TRUE(OpenSslSm2VerifiesDigest(TestKey(KeyKind::kSm2), e, signature.data()));
}

TEST_F(TokendKeysAtRestTest, OnlyATokenStartedForTestsUsesTheFastPinProtection) {
  {
    // The real-KDF token initializes its state and is stopped when this block ends.
    TokenProcess real(dir_, "real", {"--init"}, "", PinKdf::kReal);
    ASSERT_TRUE(real.running());
  }
  token::TokenState state;
  ASSERT_TRUE(ReadTokenState(dir_.File("real.state"), &state));
  EXPECT_EQ(state.applications[0].admin.wrap.iterations, token::kPinKdfIterations);
  EXPECT_EQ(state.applications[0].user.wrap.iterations, token::kPinKdfIterations);
  // A test-configured token accepts the file made with the real cost.
  TokenProcess test_token_on_real_file(dir_, "real", {});
  EXPECT_TRUE(test_token_on_real_file.running()) << "stronger wraps are accepted";
  test_token_on_real_file.Stop();

  { TokenProcess fast(dir_, "fast"); }
  // A tokend run without the test configuration refuses the fast-KDF file, exits with 1 and prints
  // the reason.
  TokendResult refused = RunTokend({"--state", dir_.File("fast.state"), "--dir", dir_.path(), "--name", "fast"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.output.find("it was made for tests"), std::string::npos) << refused.output;
}

}  // namespace
}  // namespace velm::testing
