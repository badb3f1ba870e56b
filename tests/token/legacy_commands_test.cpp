// The token's legacy key store and private-key operations, frame by frame
// against the dispatcher (frames built by hand; what the token signs and
// encrypts is judged by OpenSSL).
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/objects.h>

#include "common/openssl_ptr.h"
#include "tests/support/prepared_state.h"
#include "tests/support/test_keys.h"
#include "token/commands/dispatcher.h"
#include "token/crypto/rsa_keys.h"
#include "token/state/initial_state.h"

namespace velm::token {
namespace {

using testing::Bytes;
using testing::FromHex;
using testing::KeyKind;

// Lengths and key types in legacy frames are four bytes, low byte first.
Bytes Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The legacy key-type codes are 1 for RSA, then 2 to 4 for the EC curves; 0 is returned for any
// other value.
uint32_t KeyTypeOf(KeyKind kind) {
  switch (kind) {
    case KeyKind::kRsa2048: return 1;
    case KeyKind::kP256: return 2;
    case KeyKind::kBrainpoolP256r1: return 3;
    case KeyKind::kSm2: return 4;
  }
  return 0;
}

// RSA keys are stored as a SubjectPublicKeyInfo, and EC keys as the raw point.
Bytes PublicKeyOf(KeyKind kind) {
  return kind == KeyKind::kRsa2048 ? testing::SubjectPublicKeyInfo(kind) : testing::PublicPoint(kind);
}

Bytes PrivateImageOf(KeyKind kind) {
  // The RSA private image is n followed by d only; unlike the image in the keys-at-rest test, it
  // carries no e.
  if (kind != KeyKind::kRsa2048) return testing::PrivateScalar(kind);
  return Cat({testing::RsaValue(kind, OSSL_PKEY_PARAM_RSA_N), testing::RsaValue(kind, OSSL_PKEY_PARAM_RSA_D)});
}

class LegacyCommandsTest : public ::testing::Test {
 protected:
  struct Answer {
    int16_t status;
    Bytes data;
  };

  Answer Send(const Bytes& frame) {
    // A new context is built for each frame, and its changed flag is copied out so a test can see
    // whether this frame alone altered the state.
    CommandContext context{state_, session_, false, kTestOnlyPinKdfIterations};
    Reply reply = dispatcher_.Dispatch(context, frame.data(), frame.size());
    changed_ = context.changed;
    const SecureBytes& bytes = reply.bytes();
    // The two status bytes are dropped from the data.
    return {reply.status(), Bytes(bytes.data() + 2, bytes.data() + bytes.size())};
  }
  int16_t Status(const Bytes& frame) { return Send(frame).status; }
  // The user PIN of application app verified (0xb5 on it).
  void LogIn(int app = 0) {
    // The selection is restored afterwards so that logging in never changes which application
    // later frames address.
    int selected = session_.selected_application;
    session_.selected_application = app;
    // This frame is 0xb5, role 1, length 3, then the PIN "947".
    ASSERT_EQ(Status({0xb5, 1, 3, '9', '4', '7'}), 0);
    session_.selected_application = selected;
  }
  Bytes Opened(KeyPlace place, int app = 0) { return testing::OpenedKey(state_.applications[app], place); }

  // code; index; u16 offset; u8 length; bytes; zero — in chunks of 128.
  int16_t WriteChunks(uint8_t code, uint8_t index, const Bytes& data) {
    for (size_t offset = 0; offset < data.size(); offset += 128) {
      size_t length = std::min<size_t>(128, data.size() - offset);
      Bytes frame = {code, index, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                     static_cast<uint8_t>(length)};
      frame.insert(frame.end(), data.begin() + offset, data.begin() + offset + length);
      frame.push_back(0);
      // Writing stops at the first chunk with a nonzero status and returns that status.
      if (int16_t s = Status(frame)) return s;
    }
    return 0;
  }
  int16_t WriteCertificate(uint8_t index, uint32_t key_type, const Bytes& certificate, const Bytes& public_key) {
    // The header frame is the index, the key type, the certificate length, the public-key length,
    // then five zero bytes; the bodies follow through 0xa7 and 0xa8.
    Bytes header = Cat({{0xa6, index}, Le32(key_type), Le32(static_cast<uint32_t>(certificate.size())),
                        Le32(static_cast<uint32_t>(public_key.size())), Bytes(5)});
    if (int16_t s = Status(header)) return s;
    if (int16_t s = WriteChunks(0xa7, index, certificate)) return s;
    return WriteChunks(0xa8, index, public_key);
  }
  int16_t Import(uint8_t index, KeyKind kind, bool with_key = true) {
    if (int16_t s = WriteCertificate(index, KeyTypeOf(kind), testing::PemCertificate(kind), PublicKeyOf(kind))) {
      return s;
    }
    // Passing with_key false writes only the certificate and the public key, so a test can leave
    // the slot without a private key.
    return with_key ? WriteChunks(0xb1, index, PrivateImageOf(kind)) : 0;
  }
  Bytes ReadBack(uint8_t code, uint8_t index, size_t size) {
    Bytes out;
    for (size_t offset = 0; offset < size; offset += 128) {
      size_t length = std::min<size_t>(128, size - offset);
      // Each read request gives the offset as 16 bits and the length as 8 bits, followed by a zero
      // byte.
      Answer a = Send({code, index, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                       static_cast<uint8_t>(length), 0});
      EXPECT_EQ(a.status, 0);
      out.insert(out.end(), a.data.begin(), a.data.end());
    }
    return out;
  }
  // 0xb2 EC form, then the result with 0xb3.
  Bytes SignEc(uint8_t index, const std::string& md, const std::string& data, int16_t* status) {
    Bytes frame = {0xb2, index, static_cast<uint8_t>(md.size())};
    frame.insert(frame.end(), md.begin(), md.end());
    frame = Cat({frame, Le32(static_cast<uint32_t>(data.size())), Bytes(data.begin(), data.end()), {0}});
    Answer a = Send(frame);
    *status = a.status;
    if (a.status != 0) return {};
    // The 0xb2 answer starts with the result length as 16 bits, low byte first; that length is
    // then read in one 0xb3 request from offset 0.
    uint32_t length = a.data[0] | (a.data[1] << 8);
    Answer result = Send(Cat({{0xb3, index}, Le32(0), Le32(length), {0}}));
    *status = result.status;
    return result.data;
  }

  ContainerSlot& Slot(int index, int app = 0) { return state_.applications[app].containers[index]; }

  TokenState state_ = MakeInitialState(Identity(), InitialSecrets(), kTestOnlyPinKdfIterations);
  Session session_;
  Dispatcher dispatcher_;
  bool changed_ = false;
};

TEST_F(LegacyCommandsTest, AesKeysEncryptSingleBlocksLikeOpenSsl) {
  LogIn();
  const Bytes key = FromHex("000102030405060708090A0B0C0D0E0F");
  const Bytes iv = FromHex("A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
  const Bytes block = FromHex("00112233445566778899AABBCCDDEEFF");
  // Index 15 is the highest of the sixteen AES places.
  ASSERT_EQ(Status(Cat({{0xa2, 15}, key, {0}})), 0);
  EXPECT_TRUE(changed_);
  struct Case {
    uint8_t code;
    const Bytes* iv;
  };
  // 0xa4 encrypts and 0xa5 decrypts; the byte after the index picks ECB (0) or CBC (1).
  for (const Case& c : {Case{0xa4, nullptr}, Case{0xa4, &iv}, Case{0xa5, nullptr}, Case{0xa5, &iv}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << int{c.code} << (c.iv ? " CBC" : " ECB"));
    // In ECB the IV field is still sent, filled with zeros.
    Answer a = Send(Cat({{c.code, 15, static_cast<uint8_t>(c.iv ? 1 : 0)}, c.iv ? *c.iv : Bytes(16), block, {0}}));
    ASSERT_EQ(a.status, 0);
    // The answer is a 32-bit length followed by the block.
    EXPECT_EQ(Bytes(a.data.begin(), a.data.begin() + 4), Le32(16));
    EXPECT_EQ(Bytes(a.data.begin() + 4, a.data.end()), testing::OpenSslAes128(c.code == 0xa4, key, c.iv, block));
    // Using a key leaves the state unchanged, unlike storing one.
    EXPECT_FALSE(changed_);
  }
  EXPECT_EQ(Status(Cat({{0xa4, 15, 2}, Bytes(32), {0}})), -911) << "IV flag 0 or 1";
  EXPECT_EQ(Status(Cat({{0xa4, 14, 0}, Bytes(32), {0}})), -110) << "no key at index 14";
  EXPECT_EQ(Status(Cat({{0xa2, 16}, key, {0}})), -911) << "16 keys, 0 to 15";
  // Frames that are too short for their command are refused with -67.
  EXPECT_EQ(Status({0xa4, 15, 0, 1, 2}), -67);
  EXPECT_EQ(Status({0xa2, 1, 2, 3}), -67);
  // After 0xa3 removes the key, both using it and removing it again return -110.
  ASSERT_EQ(Status({0xa3, 15, 0}), 0);
  EXPECT_EQ(Status(Cat({{0xa4, 15, 0}, Bytes(32), {0}})), -110);
  EXPECT_EQ(Status({0xa3, 15, 0}), -110);
}

TEST_F(LegacyCommandsTest, WritesAndKeyUseNeedTheUserPinReadsDoNot) {
  // Before login even the certificate header is refused with -99.
  ASSERT_EQ(Import(0, KeyKind::kP256, false), -99);
  LogIn();
  ASSERT_EQ(Import(0, KeyKind::kP256), 0);
  // An administrator login does not stand in for the user PIN.
  session_.login[0] = kRoleAdmin;  // the administrator is not the user
  const std::vector<Bytes> user_frames = {
      Cat({{0xa2, 0}, Bytes(16), {0}}),
      {0xa3, 0, 0},
      Cat({{0xa4, 0, 0}, Bytes(32), {0}}),
      Cat({{0xa5, 0, 0}, Bytes(32), {0}}),
      Cat({{0xa6, 0}, Le32(2), Le32(10), Le32(64), Bytes(5)}),
      {0xa7, 0, 0, 0, 1, 0x30, 0},
      {0xa8, 0, 0, 0, 1, 0x30, 0},
      {0xad, 0},
      {0xaf, 0x66, 0},
      {0xb1, 0, 0, 0, 1, 0x30, 0},
      Cat({{0xb2, 0, 6, 'S', 'H', 'A', '2', '5', '6'}, Le32(1), {'x', 0}}),
  };
  // Every store write and every key use answers -99 without a user login.
  for (const Bytes& frame : user_frames) EXPECT_EQ(Status(frame), -99) << std::hex << int{frame[0]};
  // Key information, certificate and public-key reads, and the lock query all work with no user
  // login.
  EXPECT_EQ(Send({0xa9, 0, 0}).status, 0);
  EXPECT_EQ(Send({0xaa, 0, 0, 0, 16, 0}).status, 0);
  EXPECT_EQ(Send({0xab, 0, 0, 0, 16, 0}).status, 0);
  EXPECT_EQ(Send({0xb0, 0, 0}).status, 0);
}

TEST_F(LegacyCommandsTest, TheSelectedApplicationIsAddressedElseTheFirst) {
  Application& second = state_.applications[1];
  // The second application is made present with "947" as its user PIN, so LogIn(1) works on it.
  testing::PutApplication(second, "Second", "0", "947");
  LogIn(0);
  LogIn(1);
  ASSERT_EQ(Import(1, KeyKind::kP256, false), 0);
  // A fresh session has not selected an application, so the frames address application 0.
  EXPECT_TRUE(Slot(1, 0).legacy.present()) << "nothing selected: the application in slot 0";
  session_.selected_application = 1;
  ASSERT_EQ(Import(2, KeyKind::kSm2, false), 0);
  EXPECT_TRUE(Slot(2, 1).legacy.present());
  EXPECT_FALSE(Slot(2, 0).legacy.present());
  second.present = false;
  // A selected application that is not present is not replaced by the first one; the frame fails
  // with -110.
  EXPECT_EQ(Status({0xa9, 0, 0}), -110);
  session_.selected_application = -1;
  state_.applications[0].present = false;
  // With no selection the first application is used, and with it absent too, the frame again fails
  // with -110.
  EXPECT_EQ(Status({0xa9, 0, 0}), -110);
}

TEST_F(LegacyCommandsTest, CertificatesReadBackWithTheirKeyInformation) {
  LogIn();
  Bytes pem = testing::PemCertificate(KeyKind::kRsa2048);
  Bytes spki = testing::SubjectPublicKeyInfo(KeyKind::kRsa2048);
  ASSERT_EQ(Import(2, KeyKind::kRsa2048, false), 0);
  Answer info = Send({0xa9, 2, 0});
  ASSERT_EQ(info.status, 0);
  // Key information is the type, the certificate length and the public-key length, then four
  // status bytes; byte 12 marks a private key and byte 13 the lock.
  EXPECT_EQ(info.data, Cat({Le32(1), Le32(static_cast<uint32_t>(pem.size())), Le32(static_cast<uint32_t>(spki.size())),
                            {0, 0, 0, 0}}));
  EXPECT_EQ(ReadBack(0xaa, 2, pem.size()), pem);
  EXPECT_EQ(ReadBack(0xab, 2, spki.size()), spki);
  EXPECT_EQ(Send({0xa9, 1, 0}).data, Bytes(16)) << "an empty index answers zeros";

  uint16_t end = static_cast<uint16_t>(pem.size());
  // The total length written in the header bounds both reads and writes: one byte at offset end is
  // refused with -114.
  EXPECT_EQ(Status({0xaa, 2, static_cast<uint8_t>(end), static_cast<uint8_t>(end >> 8), 1, 0}), -114);
  EXPECT_EQ(Status({0xa7, 2, static_cast<uint8_t>(end), static_cast<uint8_t>(end >> 8), 1, 0x30, 0}), -114);
  EXPECT_EQ(Status({0xaa, 1, 0, 0, 1, 0}), -110);
  EXPECT_EQ(Status({0xa7, 1, 0, 0, 1, 0x30, 0}), -110);
  // Only indexes 0 to 2 exist.
  EXPECT_EQ(Status({0xaa, 3, 0, 0, 1, 0}), -911) << "three slots";
  EXPECT_EQ(Status({0xa7, 2, 0, 0, 5, 1, 2}), -67) << "fewer bytes than announced";
}

TEST_F(LegacyCommandsTest, HeadersAreCheckedAgainstTheStoreLimits) {
  LogIn();
  struct Case {
    uint32_t key_type, certificate, public_key;
    int16_t status;
  };
  const Case cases[] = {
      {2, 8192, 64, 0},  {1, 1, 1024, 0},   {2, 8193, 64, -67}, {2, 0, 64, -67},  {2, 100, 65, -67},
      {3, 100, 63, -67}, {1, 100, 1025, -67}, {1, 100, 0, -67}, {0, 100, 64, -911}, {5, 100, 64, -911},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Status(Cat({{0xa6, 0}, Le32(c.key_type), Le32(c.certificate), Le32(c.public_key), Bytes(5)})), c.status)
        << c.key_type << " " << c.certificate << " " << c.public_key;
  }
  EXPECT_EQ(Status(Cat({{0xa6, 3}, Le32(2), Le32(10), Le32(64), Bytes(5)})), -911);
  // A header cut off before its public-key length is refused with -67.
  EXPECT_EQ(Status(Cat({{0xa6, 0}, Le32(2), Le32(10)})), -67);
}

TEST_F(LegacyCommandsTest, ACertificateThatFitsAContainerBecomesTheSigningCertificate) {
  LogIn();
  ASSERT_EQ(Import(1, KeyKind::kSm2, false), 0);
  Bytes pem = testing::PemCertificate(KeyKind::kSm2);
  // The imported PEM is copied into the container's signing certificate, certificates[1], as well.
  EXPECT_EQ(Slot(1).certificates[1].data, pem);
  EXPECT_EQ(Slot(1).certificates[1].total_length, pem.size());
  EXPECT_TRUE(Slot(1).Occupied());
  // A larger one stays in the legacy store only, and the old signing
  // certificate, which it replaces, goes.
  Bytes big(3000, 'B');
  // Rewriting the header and body for index 1 replaces the legacy certificate, and the mirror of
  // the old one is cleared.
  ASSERT_EQ(WriteCertificate(1, 4, big, testing::PublicPoint(KeyKind::kSm2)), 0);
  EXPECT_EQ(Slot(1).legacy.data, big);
  EXPECT_EQ(Slot(1).certificates[1].total_length, 0);
  EXPECT_TRUE(Slot(1).certificates[1].data.empty());
}

TEST_F(LegacyCommandsTest, LockedCertificatesRefuseWritesAndDeletes) {
  LogIn();
  ASSERT_EQ(Import(0, KeyKind::kP256, false), 0);
  EXPECT_EQ(Send({0xb0, 0, 0}).data, Bytes{0});
  // 0xaf with 0x66 sets the lock, and only 0x66 and 0x00 are accepted; the lock is a state change.
  ASSERT_EQ(Status({0xaf, 0x66, 0}), 0);
  EXPECT_TRUE(changed_);
  // The lock covers the whole store: asking through index 2 reports it too.
  EXPECT_EQ(Send({0xb0, 2, 0}).data, Bytes{1});
  EXPECT_EQ(Send({0xa9, 0, 0}).data[13], 1);
  EXPECT_EQ(Import(0, KeyKind::kP256, false), -113);
  EXPECT_EQ(Status({0xa7, 0, 0, 0, 1, 0x30, 0}), -113);
  EXPECT_EQ(WriteChunks(0xb1, 0, PrivateImageOf(KeyKind::kP256)), -113);
  EXPECT_EQ(Status({0xad, 0}), -113);
  // Reads still succeed while the store is locked.
  EXPECT_EQ(ReadBack(0xaa, 0, 10).size(), 10u) << "reads stay possible";
  EXPECT_EQ(Status({0xaf, 0x65, 0}), -911);
  EXPECT_EQ(Status({0xb0, 3, 0}), -911);
  ASSERT_EQ(Status({0xaf, 0x00, 0}), 0);
  EXPECT_EQ(Send({0xb0, 0, 0}).data, Bytes{0});
  EXPECT_EQ(Status({0xad, 0}), 0);
}

TEST_F(LegacyCommandsTest, DeleteAllRemovesCertificatesAndTheirMirrorsButKeepsKeys) {
  LogIn();
  ASSERT_EQ(Import(0, KeyKind::kP256), 0);
  ASSERT_EQ(Import(2, KeyKind::kBrainpoolP256r1, false), 0);
  // Certificate data that does not match the legacy certificate is taken as not a mirror, so
  // delete-all leaves it in place.
  Slot(2).certificates[1] = Certificate{{0x30, 0x00}, 2};  // written by the SKF side, not a mirror
  ASSERT_EQ(Status({0xad, 0}), 0);
  EXPECT_FALSE(Slot(0).legacy.present());
  EXPECT_FALSE(Slot(2).legacy.present());
  EXPECT_EQ(Slot(0).certificates[1].total_length, 0);
  EXPECT_EQ(Slot(2).certificates[1].total_length, 2);
  // Delete-all removes certificates only, and the signing key imported with them stays.
  EXPECT_TRUE(Slot(0).sign.present());
  EXPECT_EQ(Send({0xa9, 0, 0}).data, Bytes(16));
}

TEST_F(LegacyCommandsTest, PrivateKeysBecomeTheSlotsSigningKeys) {
  LogIn();
  struct Case {
    KeyKind kind;
    int curve;
  };
  for (const Case& c : {Case{KeyKind::kP256, NID_X9_62_prime256v1}, Case{KeyKind::kBrainpoolP256r1, NID_brainpoolP256r1},
                        Case{KeyKind::kSm2, NID_sm2}}) {
    SCOPED_TRACE(testing::KeyKindName(c.kind));
    ASSERT_EQ(Import(1, c.kind), 0);
    EXPECT_TRUE(changed_);
    // Each case imports into slot 1, so the pair is overwritten with each new kind.
    const Sm2KeyPair& pair = Slot(1).sign;
    EXPECT_EQ(pair.curve, c.curve);
    EXPECT_EQ(Opened({PlaceKind::kSigning, 1}), testing::PrivateScalar(c.kind));
    EXPECT_EQ(Bytes(pair.public_key.begin(), pair.public_key.end()), testing::PublicPoint(c.kind));
    EXPECT_EQ(Send({0xa9, 1, 0}).data[12], 1) << "key information reports the private key";
  }
  ASSERT_EQ(Import(0, KeyKind::kRsa2048), 0);
  // An RSA key is stored as DER in its own place, not as the slot's EC pair.
  Bytes der = Opened({PlaceKind::kRsa, 0});
  ossl::Pkey rsa = DecodeRsaPrivateKey(SecureBytes(der.data(), der.size()));
  ASSERT_TRUE(rsa);
  EXPECT_EQ(EVP_PKEY_eq(rsa.get(), testing::TestKey(KeyKind::kRsa2048)), 1);
}

TEST_F(LegacyCommandsTest, PrivateKeysThatDoNotBelongToTheCertificateAreRefused) {
  LogIn();
  // With no certificate the slot has no key type, so a private key has nothing to be checked
  // against.
  EXPECT_EQ(WriteChunks(0xb1, 0, PrivateImageOf(KeyKind::kP256)), -110) << "no certificate, no key type";
  ASSERT_EQ(Import(0, KeyKind::kP256, false), 0);
  // A scalar that does not give the certificate's point is refused before anything is stored.
  EXPECT_EQ(WriteChunks(0xb1, 0, PrivateImageOf(KeyKind::kBrainpoolP256r1)), -116);
  EXPECT_FALSE(Slot(0).sign.present());
  EXPECT_FALSE(changed_);
  ASSERT_EQ(Import(2, KeyKind::kRsa2048, false), 0);
  Bytes image = PrivateImageOf(KeyKind::kRsa2048);
  // n takes the first 256 bytes, so byte 300 lies in d.
  image[300] ^= 1;  // the private exponent
  EXPECT_EQ(WriteChunks(0xb1, 2, image), -116);
  image = PrivateImageOf(KeyKind::kRsa2048);
  image[100] ^= 1;  // the modulus
  EXPECT_EQ(WriteChunks(0xb1, 2, image), -116);
  EXPECT_FALSE(Slot(2).has_rsa_key());
  // Chunks in order from offset 0, within the key's size.
  EXPECT_EQ(Status(Cat({{0xb1, 0, 16, 0, 16}, Bytes(16), {0}})), -114);
  Bytes scalar = PrivateImageOf(KeyKind::kP256);
  Bytes first = Cat({{0xb1, 0, 0, 0, 16}, Bytes(scalar.begin(), scalar.begin() + 16), {0}});
  ASSERT_EQ(Status(first), 0);
  // A chunk that skips bytes is refused with -114, and so is one that runs past the 32-byte scalar
  // (16 + 17 = 33).
  EXPECT_EQ(Status(Cat({{0xb1, 0, 20, 0, 12}, Bytes(12), {0}})), -114);
  EXPECT_EQ(Status(Cat({{0xb1, 0, 16, 0, 17}, Bytes(17), {0}})), -114);
  // The key is checked and stored only when its last chunk arrives.
  ASSERT_EQ(Status(Cat({{0xb1, 0, 16, 0, 16}, Bytes(scalar.begin() + 16, scalar.end()), {0}})), 0);
  EXPECT_TRUE(Slot(0).sign.present());
}

TEST_F(LegacyCommandsTest, EcSigningHashesTheDataAndOpenSslVerifies) {
  LogIn();
  struct Case {
    KeyKind kind;
    const char* md;
  };
  // For the non-SM2 curves the hash is chosen freely, so brainpoolP256r1 signs SHA-384.
  for (const Case& c : {Case{KeyKind::kP256, "SHA256"}, Case{KeyKind::kBrainpoolP256r1, "sha384"},
                        Case{KeyKind::kSm2, "SM3"}, Case{KeyKind::kSm2, "sm3"}}) {
    SCOPED_TRACE(::testing::Message() << testing::KeyKindName(c.kind) << " " << c.md);
    ASSERT_EQ(Import(2, c.kind), 0);
    int16_t status = 0;
    Bytes signature = SignEc(2, c.md, "data signed in the token", &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(testing::OpenSslVerifies(c.kind, c.md, "data signed in the token", signature));
    EXPECT_FALSE(testing::OpenSslVerifies(c.kind, c.md, "other data", signature));
  }
  int16_t status = 0;
  // Slot 2 now holds the SM2 key from the last import.
  SignEc(2, "SHA256", "x", &status);
  EXPECT_EQ(status, -911) << "SM2 signs SM3 digests only";
  SignEc(2, "NO-SUCH-HASH", "x", &status);
  EXPECT_EQ(status, -911);
  SignEc(1, "SHA256", "x", &status);
  EXPECT_EQ(status, -110) << "no key in slot 1";
  EXPECT_EQ(Status(Cat({{0xb2, 2, 0}, Le32(1), {'x', 0}})), -67) << "empty hash name";
  EXPECT_EQ(Status(Cat({{0xb2, 2, 3, 'S', 'M', '3'}, Le32(0), {0}})), -67) << "no data";
  EXPECT_EQ(Status(Cat({{0xb2, 2, 3, 'S', 'M', '3'}, Le32(5), {'x', 0}})), -67) << "data cut short";
}

TEST_F(LegacyCommandsTest, ResultsAreReadByTheirSlotWithinTheirLength) {
  LogIn();
  ASSERT_EQ(Import(0, KeyKind::kP256), 0);
  int16_t status = 0;
  Bytes signature = SignEc(0, "SHA256", "x", &status);
  ASSERT_EQ(status, 0);
  uint32_t size = static_cast<uint32_t>(signature.size());
  // The read may leave out its trailing zero byte.
  Answer tail = Send(Cat({{0xb3, 0}, Le32(size - 4), Le32(4)}));  // also without the trailing zero
  ASSERT_EQ(tail.status, 0);
  EXPECT_EQ(tail.data, Bytes(signature.end() - 4, signature.end()));
  EXPECT_EQ(Status(Cat({{0xb3, 0}, Le32(size - 4), Le32(5), {0}})), -114);
  // An offset near 2^32 is refused with -114 instead of wrapping back into range.
  EXPECT_EQ(Status(Cat({{0xb3, 0}, Le32(0xffffffff), Le32(2), {0}})), -114);
  EXPECT_EQ(Status(Cat({{0xb3, 1}, Le32(0), Le32(4), {0}})), -110);
  EXPECT_EQ(Status(Cat({{0xb3, 0}, Le32(0), Le32(511), {0}})), -67);
}

TEST_F(LegacyCommandsTest, RsaFormAppliesThePrivateKeyRawToTheBlock) {
  LogIn();
  ASSERT_EQ(Import(1, KeyKind::kRsa2048), 0);
  Bytes block(256);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
  block[0] = 0;
  // In this form the first chunk carries no trailing zero byte.
  Answer first = Send(Cat({{0xb2, 1, 0, 0, 128}, Bytes(block.begin(), block.begin() + 128)}));  // SKF form, n = C + 5
  ASSERT_EQ(first.status, 0);
  // Until the block is complete the reported result length is 0; the last chunk runs the operation
  // and reports 256.
  EXPECT_EQ(first.data, Le32(0));
  Answer last = Send(Cat({{0xb2, 1, 128, 0, 128}, Bytes(block.begin() + 128, block.end()), {0}}));
  ASSERT_EQ(last.status, 0);
  EXPECT_EQ(last.data, Le32(256));
  Bytes result = Send(Cat({{0xb3, 1}, Le32(0), Le32(256), {0}})).data;
  EXPECT_EQ(result, testing::OpenSslRsaRawPrivate(block));
  // A block not below the modulus is refused.
  Bytes ones(128, 0xff);
  ASSERT_EQ(Status(Cat({{0xb2, 1, 0, 0, 128}, ones, {0}})), 0);
  // Two 0xff halves make a block that is not below the modulus, so the check falls on the last
  // chunk and answers -911.
  EXPECT_EQ(Status(Cat({{0xb2, 1, 128, 0, 128}, ones, {0}})), -911);
}

}  // namespace
}  // namespace velm::token
