// RSA key pairs and operations through the shared library's exported
// interface against a real software token. OpenSSL judges every signature
// and makes the keys imported from the host.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/e2e/session_key_cipher.h"
#include "tests/support/prepared_state.h"
#include "tests/support/reference_crypto.h"
#include "tests/support/test_keys.h"
#include "tests/support/token_process.h"
#include "velmskf/velmskf.h"

namespace velm::testing {
namespace {

char* S(const std::string& text) { return const_cast<char*>(text.c_str()); }

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The DER DigestInfo of SHA-256(data).
Bytes Sha256DigestInfo(const Bytes& data) {
  Bytes info = FromHex("3031300D060960864801650304020105000420");
  unsigned char digest[32];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr), 1);
  info.insert(info.end(), digest, digest + size);
  return info;
}

Pkey KeyOf(const RSAPUBLICKEYBLOB& blob) {
  return Pkey(NewOpenSslRsaPublicKey(Bytes(blob.Modulus, blob.Modulus + blob.BitLen / 8),
                                     Bytes(blob.PublicExponent, blob.PublicExponent + 4)),
              EVP_PKEY_free);
}

// A value of the RSA-2048 test key, left-aligned in a field of its size.
void PutValue(const char* name, BYTE* field, size_t field_size) {
  BIGNUM* value = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(TestKey(KeyKind::kRsa2048), name, &value), 1) << name;
  ASSERT_LE(static_cast<size_t>(BN_num_bytes(value)), field_size);
  BN_bn2bin(value, field);
  BN_clear_free(value);
}

// The RSA-2048 test key, made by OpenSSL on the host, as an
// RSAPRIVATEKEYBLOB padded with zeros to 2320 bytes.
Bytes TestKeyPrivateBlob() {
  RSAPRIVATEKEYBLOB blob;
  std::memset(&blob, 0, sizeof(blob));
  blob.AlgID = SGD_RSA;
  blob.BitLen = 2048;
  PutValue(OSSL_PKEY_PARAM_RSA_N, blob.Modulus, 256);
  Bytes e = RsaValue(KeyKind::kRsa2048, OSSL_PKEY_PARAM_RSA_E);
  std::memcpy(blob.PublicExponent, e.data() + e.size() - 4, 4);
  PutValue(OSSL_PKEY_PARAM_RSA_D, blob.PrivateExponent, 256);
  PutValue(OSSL_PKEY_PARAM_RSA_FACTOR1, blob.Prime1, 256);
  PutValue(OSSL_PKEY_PARAM_RSA_FACTOR2, blob.Prime2, 256);
  PutValue(OSSL_PKEY_PARAM_RSA_EXPONENT1, blob.Prime1Exponent, 256);
  PutValue(OSSL_PKEY_PARAM_RSA_EXPONENT2, blob.Prime2Exponent, 256);
  PutValue(OSSL_PKEY_PARAM_RSA_COEFFICIENT1, blob.Coefficient, 256);
  Bytes bytes(reinterpret_cast<uint8_t*>(&blob), reinterpret_cast<uint8_t*>(&blob) + sizeof(blob));
  bytes.resize(2320, 0);
  return bytes;
}

class RsaE2eTest : public ::testing::Test {
 protected:
  RsaE2eTest() {
    EXPECT_EQ(SKF_ConnectDev(S(token_.socket_path()), &dev_), SAR_OK);
    EXPECT_EQ(SKF_OpenApplication(dev_, S("VelmApplication"), &app_), SAR_OK);
    ULONG retries = 0;
    EXPECT_EQ(SKF_VerifyPIN(app_, USER_TYPE, S("947"), &retries), SAR_OK);
    EXPECT_EQ(SKF_CreateContainer(app_, S("Container1"), &container_), SAR_OK);
  }
  ~RsaE2eTest() override {
    SKF_CloseContainer(container_);
    SKF_CloseApplication(app_);
    SKF_DisConnectDev(dev_);
  }

  Bytes Sign(const Bytes& data) {
    Bytes input = data;
    BYTE signature[256];
    ULONG length = sizeof(signature);
    EXPECT_EQ(SKF_RSASignData(container_, input.data(), static_cast<ULONG>(input.size()), signature, &length), SAR_OK);
    return Bytes(signature, signature + length);
  }
  ULONG Verify(RSAPUBLICKEYBLOB* blob, const Bytes& data, const Bytes& signature) {
    Bytes d = data, s = signature;
    return SKF_RSAVerify(dev_, blob, d.data(), static_cast<ULONG>(d.size()), s.data(), static_cast<ULONG>(s.size()));
  }
  ULONG Import(const Bytes& wrapped, const Bytes& encrypted) {
    Bytes w = wrapped, e = encrypted;
    return SKF_ImportRSAKeyPair(container_, SGD_SM4_ECB, w.data(), static_cast<ULONG>(w.size()), e.data(),
                                static_cast<ULONG>(e.size()));
  }

  TokenDirectory dir_;
  TokenProcess token_{dir_, "tok"};
  DEVHANDLE dev_ = nullptr;
  HAPPLICATION app_ = nullptr;
  HCONTAINER container_ = nullptr;
};

TEST_F(RsaE2eTest, AGeneratedKeyMakesStandardSignaturesThatOpenSslVerifies) {
  RSAPUBLICKEYBLOB blob;
  ASSERT_EQ(SKF_GenRSAKeyPair(container_, 2048, &blob), SAR_OK);
  EXPECT_EQ(Bytes(blob.PublicExponent, blob.PublicExponent + 4), (Bytes{0, 1, 0, 1}));
  EXPECT_EQ(Bytes(blob.Modulus + 256, blob.Modulus + 512), Bytes(256, 0));

  const Bytes message = Text("a message signed by the token's RSA key");
  const Bytes info = Sha256DigestInfo(message);
  Bytes signature = Sign(info);
  ASSERT_EQ(signature.size(), 256u);
  Pkey key = KeyOf(blob);
  EXPECT_TRUE(OpenSslVerifiesRsa(key.get(), "SHA256", message, signature));

  EXPECT_EQ(Verify(&blob, info, signature), SAR_OK);
  Bytes changed = info;
  changed[40] ^= 0x01;
  EXPECT_EQ(Verify(&blob, changed, signature), SAR_FAIL);

  // The public operation gives back the signature block.
  BYTE block[256];
  ULONG length = sizeof(block);
  ASSERT_EQ(SKF_ExtRSAPubKeyOperation(dev_, &blob, signature.data(), 256, block, &length), SAR_OK);
  EXPECT_EQ(Bytes(block, block + 256), Pkcs1SignatureBlock(info));

  // Plain text signs as it is.
  const Bytes text = Text("25 bytes of text to sign.");
  EXPECT_EQ(Verify(&blob, text, Sign(text)), SAR_OK);
}

TEST_F(RsaE2eTest, AKeyPairFromTheHostImportsAndSignsForTheHostsPublicKey) {
  RSAPUBLICKEYBLOB slot_key;
  ASSERT_EQ(SKF_GenRSAKeyPair(container_, 2048, &slot_key), SAR_OK);
  const Bytes sm4_key = FromHex("A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
  Bytes wrapped = OpenSslRsaEncrypt(KeyOf(slot_key).get(), sm4_key);
  Bytes encrypted = Sm4(true, false, sm4_key, {}, TestKeyPrivateBlob());
  ASSERT_EQ(Import(wrapped, encrypted), SAR_OK);

  const Bytes message = Text("signed with a key made on the host");
  Bytes signature = Sign(Sha256DigestInfo(message));
  EXPECT_TRUE(OpenSslVerifiesRsa(TestKey(KeyKind::kRsa2048), "SHA256", message, signature));
  EXPECT_FALSE(OpenSslVerifiesRsa(KeyOf(slot_key).get(), "SHA256", message, signature)) << "the old pair is gone";

  // The import opens its wrapped key with the slot's current pair: the
  // same envelope no longer imports.
  EXPECT_NE(Import(wrapped, encrypted), SAR_OK);
}

TEST_F(RsaE2eTest, AnExportedSessionKeyWrapsAnEnvelopeThatImports) {
  RSAPUBLICKEYBLOB slot_key;
  ASSERT_EQ(SKF_GenRSAKeyPair(container_, 2048, &slot_key), SAR_OK);
  BYTE wrapped[256];
  ULONG length = sizeof(wrapped);
  HANDLE session_key = nullptr;
  ASSERT_EQ(SKF_RSAExportSessionKey(container_, SGD_SM4_ECB, &slot_key, wrapped, &length, &session_key), SAR_OK);
  ASSERT_EQ(length, 256u);

  // The token encrypts the blob under the session key.
  Bytes encrypted = EncryptWithKey(session_key, TestKeyPrivateBlob());
  EXPECT_EQ(SKF_CloseHandle(session_key), SAR_OK);

  ASSERT_EQ(Import(Bytes(wrapped, wrapped + 256), encrypted), SAR_OK);
  const Bytes message = Text("after a round trip");
  EXPECT_TRUE(OpenSslVerifiesRsa(TestKey(KeyKind::kRsa2048), "SHA256", message, Sign(Sha256DigestInfo(message))));
}

TEST_F(RsaE2eTest, TheContainersOwnApplicationIsUsedWhenAnotherWasSelectedLast) {
  token_.Stop();
  ASSERT_TRUE(EditTokenState(token_.state_path(), [](token::TokenState& state) {
    PutApplication(state.applications[1], "Second", "11111111", "2222");
  }));
  ASSERT_TRUE(token_.Start());
  ULONG retries = 0;
  ASSERT_EQ(SKF_VerifyPIN(app_, USER_TYPE, S("947"), &retries), SAR_OK);
  HAPPLICATION second = nullptr;
  ASSERT_EQ(SKF_OpenApplication(dev_, S("Second"), &second), SAR_OK);
  ASSERT_EQ(SKF_VerifyPIN(second, USER_TYPE, S("2222"), &retries), SAR_OK);  // the token now has "Second" selected

  RSAPUBLICKEYBLOB blob;
  ASSERT_EQ(SKF_GenRSAKeyPair(container_, 2048, &blob), SAR_OK);
  HCONTAINER other = nullptr;
  EXPECT_EQ(SKF_OpenContainer(second, S("Container1"), &other), SAR_KEYNOTFOUNTERR) << "the key went to the first";
  const Bytes text = Text("signed in the first application");
  EXPECT_EQ(Verify(&blob, text, Sign(text)), SAR_OK);
  EXPECT_EQ(SKF_CloseApplication(second), SAR_OK);
}

TEST_F(RsaE2eTest, WithoutAKeyOrAPinTheTokenRefuses) {
  Bytes data = Text("data");
  BYTE signature[256];
  ULONG length = sizeof(signature);
  EXPECT_EQ(SKF_RSASignData(container_, data.data(), 4, signature, &length), 0x0A00D110u) << "no key in the slot";
  EXPECT_EQ(Import(Bytes(256, 1), Bytes(2320, 2)), 0x0A00D110u) << "no key to open the wrapped key";

  RSAPUBLICKEYBLOB blob;
  ASSERT_EQ(SKF_GenRSAKeyPair(container_, 2048, &blob), SAR_OK);
  ASSERT_EQ(SKF_ClearSecureState(app_), SAR_OK);
  EXPECT_EQ(SKF_RSASignData(container_, data.data(), 4, signature, &length), SAR_USER_NOT_LOGGED_IN);
  EXPECT_EQ(SKF_GenRSAKeyPair(container_, 2048, &blob), SAR_USER_NOT_LOGGED_IN);
}

}  // namespace
}  // namespace velm::testing
