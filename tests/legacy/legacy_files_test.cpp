// The legacy interface's file readers and helpers against files made by
// OpenSSL in the test: certificate public-key extraction, key and
// certificate loading, the hex decoder, algorithm names, r||s to DER.
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>

#include "skf/legacy/algorithm_names.h"
#include "skf/legacy/certificate_public_key.h"
#include "skf/legacy/ecdsa_signature.h"
#include "skf/legacy/hex.h"
#include "skf/legacy/key_files.h"
#include "tests/support/scripted_token.h"
#include "tests/support/test_keys.h"
#include "tests/support/token_process.h"

namespace velm::legacy {
namespace {

using testing::Bytes;
using testing::KeyKind;

class LegacyFilesTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& content) {
    return testing::WriteTestFile(dir_.path(), name, content);
  }
  testing::TokenDirectory dir_;
};

TEST_F(LegacyFilesTest, ExtractionGivesKeyTypeAndKeyBytesOfPemCertificates) {
  struct Case {
    KeyKind kind;
    uint32_t key_type;
  };
  for (const Case& c : {Case{KeyKind::kRsa2048, 1}, Case{KeyKind::kP256, 2}, Case{KeyKind::kBrainpoolP256r1, 3},
                        Case{KeyKind::kSm2, 4}}) {
    SCOPED_TRACE(testing::KeyKindName(c.kind));
    CertificatePublicKey key;
    ASSERT_EQ(ExtractCertificatePublicKey(Write("cert.pem", testing::PemCertificate(c.kind)).c_str(), &key), 0);
    EXPECT_EQ(key.key_type, c.key_type);
    Bytes expected = c.kind == KeyKind::kRsa2048 ? testing::SubjectPublicKeyInfo(c.kind) : testing::PublicPoint(c.kind);
    EXPECT_EQ(key.bytes, expected);
  }
}

TEST_F(LegacyFilesTest, ExtractionFailuresHaveTheirOwnCodes) {
  CertificatePublicKey key;
  std::string pem = Write("cert.pem", testing::PemCertificate(KeyKind::kP256));
  EXPECT_EQ(ExtractCertificatePublicKey(static_cast<const char*>(nullptr), &key), -1);
  EXPECT_EQ(ExtractCertificatePublicKey(pem.c_str(), nullptr), -1);
  EXPECT_EQ(ExtractCertificatePublicKey(dir_.File("missing.pem").c_str(), &key), -2);
  EXPECT_EQ(ExtractCertificatePublicKey(Write("cert.der", testing::DerCertificate(KeyKind::kP256)).c_str(), &key), -3);
  EXPECT_EQ(ExtractCertificatePublicKey(Write("empty.pem", {}).c_str(), &key), -3);
  EXPECT_EQ(ExtractCertificatePublicKey(Write("key.pem", testing::PemPrivateKey(KeyKind::kP256)).c_str(), &key), -3);
}

TEST_F(LegacyFilesTest, KeysAndCertificatesLoadFromPemAndDer) {
  for (KeyKind kind : {KeyKind::kRsa2048, KeyKind::kP256, KeyKind::kBrainpoolP256r1, KeyKind::kSm2}) {
    SCOPED_TRACE(testing::KeyKindName(kind));
    for (const Bytes& file : {testing::PemPrivateKey(kind), testing::DerPrivateKey(kind)}) {
      ossl::Pkey key;
      ASSERT_EQ(LoadPrivateKeyFile(Write("key", file).c_str(), &key), 0);
      EXPECT_EQ(EVP_PKEY_eq(key.get(), testing::TestKey(kind)), 1);
    }
    for (const Bytes& file : {testing::PemCertificate(kind), testing::DerCertificate(kind)}) {
      ossl::Pkey key = ParseCertificatePublicKey(file.data(), file.size());
      ASSERT_TRUE(key);
      EXPECT_EQ(EVP_PKEY_eq(key.get(), testing::TestKey(kind)), 1);
    }
  }
}

TEST_F(LegacyFilesTest, KeyDecodersSeePemBlocksAnywhereAndDerFromTheFirstByte) {
  const Bytes pem = testing::PemPrivateKey(KeyKind::kP256);
  const Bytes der = testing::DerPrivateKey(KeyKind::kP256);
  const std::string text = "key of the test token\n";
  struct Case {
    const char* what;
    Bytes file;
    bool parses;
  };
  const Case cases[] = {
      {"PEM after a line of text", testing::Concat({Bytes(text.begin(), text.end()), pem}), true},
      {"DER with bytes after it", testing::Concat({der, {0, 0, 0}}), true},
      {"DER behind one byte", testing::Concat({{0}, der}), false},
      {"DER one byte short", Bytes(der.begin(), der.end() - 1), false},
  };
  for (const Case& c : cases) {
    ossl::Pkey key = ParsePrivateKey(c.file.data(), c.file.size());
    EXPECT_EQ(static_cast<bool>(key), c.parses) << c.what;
    if (key) {
      EXPECT_EQ(EVP_PKEY_eq(key.get(), testing::TestKey(KeyKind::kP256)), 1) << c.what;
    }
  }
}

TEST_F(LegacyFilesTest, UnusableKeyFilesAreRefusedWithoutAPrompt) {
  ossl::Pkey key;
  EXPECT_EQ(LoadPrivateKeyFile(dir_.File("missing").c_str(), &key), -31);
  EXPECT_EQ(LoadPrivateKeyFile(Write("empty", {}).c_str(), &key), -31);
  EXPECT_EQ(LoadPrivateKeyFile(Write("cert", testing::PemCertificate(KeyKind::kP256)).c_str(), &key), -31);
  // An encrypted key would need a password: it is refused, never asked for.
  ossl::Bio bio(BIO_new(BIO_s_mem()));
  ASSERT_EQ(PEM_write_bio_PrivateKey(bio.get(), testing::TestKey(KeyKind::kP256), EVP_aes_128_cbc(),
                                     reinterpret_cast<const unsigned char*>("secret"), 6, nullptr, nullptr),
            1);
  char* pem = nullptr;
  long pem_size = BIO_get_mem_data(bio.get(), &pem);
  EXPECT_EQ(LoadPrivateKeyFile(Write("encrypted", Bytes(pem, pem + pem_size)).c_str(), &key), -31);
  EXPECT_EQ(LoadPrivateKeyFile(dir_.path().c_str(), &key), -31);  // a directory has no usable size
}

TEST_F(LegacyFilesTest, WholeFileReaderReportsEachFailure) {
  SecureBytes bytes;
  EXPECT_EQ(ReadWholeFile(dir_.File("missing").c_str(), &bytes), FileRead::kOpenFailed);
  EXPECT_EQ(ReadWholeFile(Write("empty", {}).c_str(), &bytes), FileRead::kBadSize);
  EXPECT_EQ(ReadWholeFile(dir_.path().c_str(), &bytes), FileRead::kBadSize);
  ASSERT_EQ(ReadWholeFile(Write("three", {1, 2, 3}).c_str(), &bytes), FileRead::kOk);
  EXPECT_EQ(bytes, SecureBytes(Bytes{1, 2, 3}.data(), 3));
  EXPECT_EQ(ReadFileForSoftwareCrypto(dir_.File("missing").c_str(), &bytes), -31);
  EXPECT_EQ(ReadFileForSoftwareCrypto(Write("empty", {}).c_str(), &bytes), -32);
  EXPECT_EQ(ReadFileForSoftwareCrypto(nullptr, &bytes), -911);
}

TEST(HexTest, DecodesEitherCaseAndRefusesBadText) {
  struct Case {
    const char* text;
    int status;
    Bytes bytes;
  };
  const Case cases[] = {
      {"00FFa5", 0, {0x00, 0xff, 0xa5}}, {"0aB1", 0, {0x0a, 0xb1}}, {"", -20, {}},
      {"ABC", -20, {}},                  {"0G", -20, {}},          {"0 ", -20, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_EQ(DecodeHex(c.text, &out), c.status) << c.text;
    if (c.status == 0) {
      EXPECT_EQ(out, c.bytes) << c.text;
    }
  }
  std::vector<uint8_t> out;
  EXPECT_EQ(DecodeHex(nullptr, &out), -911);
  char text[7];
  const uint8_t bytes[] = {0x00, 0xab, 0x9f};
  WriteHex(bytes, sizeof(bytes), text);
  EXPECT_STREQ(text, "00AB9F");
}

TEST(AlgorithmNamesTest, NamesAcceptOnlyTheirKeys) {
  struct Case {
    const char* name;
    KeyKind kind;
    bool matches;
  };
  const Case cases[] = {
      {"RSA2048", KeyKind::kRsa2048, true},
      {"rsa2048", KeyKind::kRsa2048, true},
      {"RSA2048", KeyKind::kP256, false},
      {"prime256v1", KeyKind::kP256, true},
      {"SECP256R1", KeyKind::kP256, true},
      {"secp256v1", KeyKind::kP256, true},
      {"ECC_SECP256R1", KeyKind::kP256, true},
      {"SECP256 v1", KeyKind::kP256, true},
      {"SECP256R1", KeyKind::kBrainpoolP256r1, false},
      {"PRIME256V1", KeyKind::kSm2, false},
      {"BRAINPOOLP256R1", KeyKind::kBrainpoolP256r1, true},
      {"ecc_brainpool_p256r1", KeyKind::kBrainpoolP256r1, true},
      {"ECC Brainpool P256r1", KeyKind::kBrainpoolP256r1, true},
      {"brainpoolP256r1", KeyKind::kP256, false},
      {"SM2", KeyKind::kSm2, false},
      {"ECC", KeyKind::kP256, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AlgorithmMatchesKey(c.name, testing::TestKey(c.kind)), c.matches)
        << c.name << " with " << testing::KeyKindName(c.kind);
  }
  ossl::Pkey rsa1024(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{1024}));
  EXPECT_FALSE(AlgorithmMatchesKey("RSA2048", rsa1024.get()));
}

TEST(EcdsaSignatureTest, RawSignatureBecomesTheSameDerOpenSslReads) {
  Bytes raw(64);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i + 1);
  raw[32] = 0x80;  // s with its top bit set needs a leading zero in DER
  std::vector<uint8_t> der;
  ASSERT_EQ(RawEcdsaToDer(raw.data(), &der), 0);
  const unsigned char* p = der.data();
  ossl::EcdsaSig parsed(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())));
  ASSERT_TRUE(parsed);
  Bytes r(32), s(32);
  BN_bn2binpad(ECDSA_SIG_get0_r(parsed.get()), r.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(parsed.get()), s.data(), 32);
  EXPECT_EQ(r, Bytes(raw.begin(), raw.begin() + 32));
  EXPECT_EQ(s, Bytes(raw.begin() + 32, raw.end()));
}

}  // namespace
}  // namespace velm::legacy
