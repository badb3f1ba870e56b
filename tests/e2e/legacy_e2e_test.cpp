// The legacy key-store exports and the two file-import extensions through
// the shared library against a real software token, with certificate and
// key files made by OpenSSL and OpenSSL as the judge of every signature.
#include <gtest/gtest.h>
#include <openssl/obj_mac.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/reference_crypto.h"
#include "tests/support/sm2_reference.h"
#include "tests/support/test_keys.h"
#include "tests/support/token_process.h"
#include "tests/support/prepared_state.h"
#include "velmskf/velmskf.h"

namespace velm::testing {
namespace {

char* S(const std::string& text) { return const_cast<char*>(text.c_str()); }

class LegacyE2eTest : public ::testing::Test {
 protected:
  LegacyE2eTest() {
    EXPECT_EQ(SKF_ConnectDev(S(token_.socket_path()), &dev_), SAR_OK);
    EXPECT_EQ(SKF_OpenApplication(dev_, S("VelmApplication"), &app_), SAR_OK);
    ULONG retries = 0;
    EXPECT_EQ(SKF_VerifyPIN(app_, USER_TYPE, S("947"), &retries), SAR_OK);
  }
  ~LegacyE2eTest() override {
    SKF_CloseApplication(app_);
    SKF_DisConnectDev(dev_);
  }

  const char* port() const { return token_.socket_path().c_str(); }
  std::string Write(const std::string& name, const Bytes& content) { return WriteTestFile(dir_.path(), name, content); }
  std::string CertFile(KeyKind kind) { return Write("cert.pem", PemCertificate(kind)); }
  std::string KeyFile(KeyKind kind, bool der = false) {
    return Write("key", der ? DerPrivateKey(kind) : PemPrivateKey(kind));
  }
  // SignDataFile into a hex text; the status in *status.
  Bytes Sign(uint8_t index, const char* hash, const std::string& data, LONG* status) {
    std::vector<char> hex(2 * 4096 + 1);
    *status = SignDataFile(port(), index, hash, data.c_str(), hex.data());
    return FromHex(hex.data());
  }
  Bytes ReadCertificate(uint8_t index, size_t size) {
    Bytes out(size);
    EXPECT_EQ(ReadCertificateBuf(port(), index, out.data(), static_cast<ULONG>(size)), 0);
    return out;
  }

  TokenDirectory dir_;
  TokenProcess token_{dir_, "tok"};
  DEVHANDLE dev_ = nullptr;
  HAPPLICATION app_ = nullptr;
};

TEST_F(LegacyE2eTest, FindPortNamesTheToken) {
  char buffer[VELMSKF_PORT_BUFFER_SIZE];
  ASSERT_EQ(FindPort(0, buffer), 0);
  EXPECT_EQ(std::string(buffer), token_.socket_path());
  EXPECT_EQ(FindPort(1, buffer), -92);
}

TEST_F(LegacyE2eTest, RsaKeysSignWithPkcs1ThatOpenSslVerifies) {
  for (bool der : {false, true}) {
    SCOPED_TRACE(der ? "DER key file" : "PEM key file");
    ASSERT_EQ(ImportCertificateKeyFile(port(), 0, "rsa2048", S(CertFile(KeyKind::kRsa2048)),
                                       S(KeyFile(KeyKind::kRsa2048, der))),
              0);
    for (const char* hash : {"sha256", "SHA1", "SHA512"}) {
      LONG status = 1;
      Bytes signature = Sign(0, hash, "legacy text to sign", &status);
      ASSERT_EQ(status, 0) << hash;
      EXPECT_EQ(signature.size(), 256u);
      EXPECT_TRUE(OpenSslVerifies(KeyKind::kRsa2048, hash, "legacy text to sign", signature)) << hash;
    }
  }
  LONG status = 0;
  Sign(0, "MD5", "x", &status);
  EXPECT_EQ(status, -20);
}

TEST_F(LegacyE2eTest, EcKeysSignInTheTokenAndOpenSslVerifies) {
  struct Case {
    KeyKind kind;
    uint8_t index;
    const char* hash;
  };
  for (const Case& c : {Case{KeyKind::kP256, 0, "SHA256"}, Case{KeyKind::kBrainpoolP256r1, 1, "sha384"},
                        Case{KeyKind::kSm2, 2, "SM3"}}) {
    SCOPED_TRACE(KeyKindName(c.kind));
    ASSERT_EQ(ImportCertificateKeyFile(port(), c.index, "ECC", S(CertFile(c.kind)), S(KeyFile(c.kind, true))), 0);
    LONG status = 1;
    Bytes signature = Sign(c.index, c.hash, "signed by the token", &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(OpenSslVerifies(c.kind, c.hash, "signed by the token", signature));
  }
}

TEST_F(LegacyE2eTest, ReadersReturnTheImportedFileAndKey) {
  Bytes pem = PemCertificate(KeyKind::kBrainpoolP256r1);
  ASSERT_EQ(ImportCertificateFile2UK(port(), 1, S(CertFile(KeyKind::kBrainpoolP256r1))), 0);
  EXPECT_EQ(ReadCertificate(1, pem.size()), pem);
  Bytes largest(VELMSKF_LEGACY_MAX_CERTIFICATE);
  ASSERT_EQ(ReadCertificateBufEx(port(), 1, largest.data()), 0);
  EXPECT_EQ(Bytes(largest.begin(), largest.begin() + pem.size()), pem);
  std::string out = dir_.File("out.pem");
  ASSERT_EQ(ReadCertificateFile(port(), 1, out.c_str()), 0);
  EXPECT_EQ(ReadTestFile(out), pem);
  Bytes point(64);
  ASSERT_EQ(ReadPublicKeyBuf(port(), 1, point.data(), 64), 0);
  EXPECT_EQ(point, PublicPoint(KeyKind::kBrainpoolP256r1));
  BYTE exists = 0;
  ASSERT_EQ(IsKeyExist(port(), 1, &exists), 0);
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(ReadCertificateFile(port(), 0, out.c_str()), -909) << "nothing stored at index 0";
  EXPECT_EQ(ImportCertificateFile2UK(port(), 1, S(Write("c.der", DerCertificate(KeyKind::kP256)))), -3);
}

TEST_F(LegacyE2eTest, TheLockKeepsCertificatesFromChangingOrGoing) {
  ASSERT_EQ(ImportCertificateFile2UK(port(), 2, S(CertFile(KeyKind::kP256))), 0);
  ASSERT_EQ(LockCertificate(port(), 7), 0);
  BYTE locked = 0;
  ASSERT_EQ(IsCertificateLocked(port(), 2, &locked), 0);
  EXPECT_EQ(locked, 1);
  EXPECT_EQ(ImportCertificateFile2UK(port(), 2, S(CertFile(KeyKind::kSm2))), -113);
  EXPECT_EQ(DeleteAllCertificates(port()), -113);
  EXPECT_EQ(DelKey(port(), 2), -113);
  ASSERT_EQ(LockCertificate(port(), 0), 0);
  ASSERT_EQ(IsCertificateLocked(port(), 2, &locked), 0);
  EXPECT_EQ(locked, 0);
  ASSERT_EQ(DelKey(port(), 2), 0);
  BYTE exists = 1;
  ASSERT_EQ(IsKeyExist(port(), 2, &exists), 0);
  EXPECT_EQ(exists, 0);
}

TEST_F(LegacyE2eTest, SymmetricKeysEncryptOneBlockLikeOpenSsl) {
  const Bytes key = FromHex("2B7E151628AED2A6ABF7158809CF4F3C");
  const Bytes iv = FromHex("000102030405060708090A0B0C0D0E0F");
  const Bytes block = FromHex("6BC1BEE22E409F96E93D7E117393172A");
  ASSERT_EQ(ImportKey(port(), 9, key.data()), 0);
  for (const Bytes* chain : {static_cast<const Bytes*>(nullptr), &iv}) {
    Bytes out(16);
    ULONG length = 16;
    ASSERT_EQ(Encrypt(port(), 9, chain ? chain->data() : nullptr, block.data(), 16, out.data(), &length), 0);
    EXPECT_EQ(out, OpenSslAes128(true, key, chain, block));
    Bytes back(16);
    ASSERT_EQ(Decrypt(port(), 9, chain ? chain->data() : nullptr, out.data(), 16, back.data(), &length), 0);
    EXPECT_EQ(back, block);
  }
  ASSERT_EQ(DelAesKey(port(), 9), 0);
  Bytes out(16);
  ULONG length = 16;
  EXPECT_EQ(Encrypt(port(), 9, nullptr, block.data(), 16, out.data(), &length), -110);
  ASSERT_EQ(SKF_ClearSecureState(app_), SAR_OK);
  EXPECT_EQ(ImportKey(port(), 9, key.data()), -99) << "the token's status, unmapped";
}

TEST_F(LegacyE2eTest, EccContainerFilesFillTheSlotsSigningKeyAndCertificate) {
  std::string cert = CertFile(KeyKind::kSm2);
  std::string key = KeyFile(KeyKind::kSm2);
  ASSERT_EQ(VelmSKF_ImportEccContainerFiles(app_, 1, S(cert), S(key)), SAR_OK);
  ULONG size = 0;
  ASSERT_EQ(SKF_EnumContainer(app_, nullptr, &size), SAR_OK);
  std::string list(size, '\0');
  ASSERT_EQ(SKF_EnumContainer(app_, &list[0], &size), SAR_OK);
  EXPECT_EQ(list, std::string("Container1\0\0", 12));
  HCONTAINER container = nullptr;
  ASSERT_EQ(SKF_OpenContainer(app_, S("Container1"), &container), SAR_OK);
  SKF_CloseContainer(container);

  // The legacy readers and the legacy signer see the same slot.
  Bytes pem = PemCertificate(KeyKind::kSm2);
  EXPECT_EQ(ReadCertificate(1, pem.size()), pem);
  LONG status = 1;
  Bytes signature = Sign(1, "SM3", "container slot 1", &status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(OpenSslVerifies(KeyKind::kSm2, "SM3", "container slot 1", signature));
  ASSERT_EQ(VelmSKF_ImportCertificateFile(app_, 2, S(CertFile(KeyKind::kP256))), SAR_OK);

  // The token keeps them as the slot's signing key pair and certificate.
  token_.Stop();
  token::TokenState state;
  ASSERT_TRUE(ReadTokenState(token_.state_path(), &state));
  const token::ContainerSlot& slot = state.applications[0].containers[1];
  EXPECT_EQ(slot.sign.curve, NID_sm2);
  EXPECT_EQ(OpenedKey(state.applications[0], {token::PlaceKind::kSigning, 1}), PrivateScalar(KeyKind::kSm2));
  EXPECT_EQ(Bytes(slot.sign.public_key.begin(), slot.sign.public_key.end()), PublicPoint(KeyKind::kSm2));
  EXPECT_EQ(slot.certificates[1].data, pem);
  EXPECT_EQ(slot.certificates[1].total_length, pem.size());
  const token::ContainerSlot& cert_only = state.applications[0].containers[2];
  EXPECT_EQ(cert_only.certificates[1].data, PemCertificate(KeyKind::kP256));
  EXPECT_FALSE(cert_only.sign.present());
}

// A slot filled from files serves the SKF side: its certificate exports as
// it was read, and it signs with the imported key (OpenSSL judges).
TEST_F(LegacyE2eTest, EccContainerFilesServeTheSkfCertificateAndSigningFunctions) {
  ASSERT_EQ(VelmSKF_ImportEccContainerFiles(app_, 1, S(CertFile(KeyKind::kSm2)), S(KeyFile(KeyKind::kSm2))),
            SAR_OK);
  HCONTAINER container = nullptr;
  ASSERT_EQ(SKF_OpenContainer(app_, S("Container1"), &container), SAR_OK);
  ULONG length = 0;
  ASSERT_EQ(SKF_ExportCertificate(container, TRUE, nullptr, &length), SAR_OK);
  Bytes exported(length);
  ASSERT_EQ(SKF_ExportCertificate(container, TRUE, exported.data(), &length), SAR_OK);
  EXPECT_EQ(exported, PemCertificate(KeyKind::kSm2));

  ECCPUBLICKEYBLOB key;
  ULONG key_length = sizeof(key);
  ASSERT_EQ(SKF_ExportPublicKey(container, TRUE, reinterpret_cast<BYTE*>(&key), &key_length), SAR_OK);
  Bytes point(key.XCoordinate + 32, key.XCoordinate + 64);
  point.insert(point.end(), key.YCoordinate + 32, key.YCoordinate + 64);
  EXPECT_EQ(point, PublicPoint(KeyKind::kSm2));

  Bytes message = Text("signed by a key imported from a file");
  HANDLE hash = nullptr;
  ASSERT_EQ(SKF_DigestInit(dev_, SGD_SM3, &key, reinterpret_cast<BYTE*>(S("1234567812345678")), 16, &hash), SAR_OK);
  BYTE e[32];
  ULONG e_length = sizeof(e);
  ASSERT_EQ(SKF_Digest(hash, message.data(), static_cast<ULONG>(message.size()), e, &e_length), SAR_OK);
  SKF_CloseHandle(hash);
  ECCSIGNATUREBLOB signature;
  ASSERT_EQ(SKF_ECCSignData(container, e, sizeof(e), &signature), SAR_OK);
  SKF_CloseContainer(container);
  Bytes rs(signature.r + 32, signature.r + 64);
  rs.insert(rs.end(), signature.s + 32, signature.s + 64);
  ossl::Pkey public_key = Sm2PublicKey(PublicPoint(KeyKind::kSm2));
  ASSERT_TRUE(public_key != nullptr);
  EXPECT_TRUE(OpenSslSm2VerifiesMessage(public_key.get(), message, rs));
}

TEST_F(LegacyE2eTest, FileImportExtensionsMapTheTokensRefusals) {
  ASSERT_EQ(SKF_ClearSecureState(app_), SAR_OK);
  EXPECT_EQ(VelmSKF_ImportCertificateFile(app_, 0, S(CertFile(KeyKind::kSm2))), SAR_USER_NOT_LOGGED_IN);
  EXPECT_EQ(VelmSKF_ImportEccContainerFiles(app_, 3, S(CertFile(KeyKind::kSm2)), S(KeyFile(KeyKind::kSm2))),
            SAR_INVALIDPARAMERR);
  token_.Stop();
  EXPECT_EQ(VelmSKF_ImportCertificateFile(app_, 0, S(CertFile(KeyKind::kSm2))), SAR_DEVICE_REMOVED);
}

}  // namespace
}  // namespace velm::testing
