// SM2 key agreement through the shared library's exported interface
// against a real software token: the key handles of sponsor and responder
// encrypt a block to the same ciphertext.
#include <gtest/gtest.h>

#include <cstring>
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

ECCPUBLICKEYBLOB BlobOf(const Bytes& point) {
  ECCPUBLICKEYBLOB blob;
  std::memset(&blob, 0, sizeof(blob));
  blob.BitLen = 256;
  std::memcpy(blob.XCoordinate + 32, point.data(), 32);
  std::memcpy(blob.YCoordinate + 32, point.data() + 32, 32);
  return blob;
}

// Container0 holds the SM2 test key made by OpenSSL as its signing key
// pair, Container1 a pair the token's key code made; both as the state
// file holds them before the token starts.
class AgreementE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    token_.Stop();
    ASSERT_TRUE(EditTokenState(token_.state_path(), [&](token::TokenState& state) {
      token::Application& app = state.applications[0];
      points_[0] = PutSm2SigningKey(app, 0, PrivateScalar(KeyKind::kSm2));
      points_[1] = PutSm2SigningKey(app, 1);
    }));
    ASSERT_TRUE(token_.Start());
    ASSERT_EQ(SKF_ConnectDev(S(token_.socket_path()), &dev_), SAR_OK);
    ASSERT_EQ(SKF_OpenApplication(dev_, S("VelmApplication"), &app_), SAR_OK);
    ULONG retries = 0;
    ASSERT_EQ(SKF_VerifyPIN(app_, USER_TYPE, S("947"), &retries), SAR_OK);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(SKF_OpenContainer(app_, S("Container" + std::to_string(i)), &containers_[i]), SAR_OK);
    }
  }
  void TearDown() override {
    for (HANDLE handle : handles_) SKF_CloseHandle(handle);
    for (HCONTAINER container : containers_) SKF_CloseContainer(container);
    SKF_CloseApplication(app_);
    SKF_DisConnectDev(dev_);
  }
  HANDLE Keep(HANDLE handle) {
    handles_.push_back(handle);
    return handle;
  }

  struct Keys {
    HANDLE sponsor = nullptr;
    HANDLE responder = nullptr;
  };
  // Sponsor step 1, the responder, sponsor step 2.
  Keys Agree(int sponsor, int responder, ULONG alg, Bytes sponsor_id, Bytes responder_id) {
    Keys keys;
    ECCPUBLICKEYBLOB sponsor_temporary, responder_temporary;
    HANDLE agreement = nullptr;
    EXPECT_EQ(SKF_GenerateAgreementDataWithECC(containers_[sponsor], alg, &sponsor_temporary, sponsor_id.data(),
                                               static_cast<ULONG>(sponsor_id.size()), &agreement),
              SAR_OK);
    Keep(agreement);
    ECCPUBLICKEYBLOB sponsor_key = BlobOf(points_[sponsor]);
    EXPECT_EQ(SKF_GenerateAgreementDataAndKeyWithECC(
                  containers_[responder], alg, &sponsor_key, &sponsor_temporary, &responder_temporary,
                  responder_id.data(), static_cast<ULONG>(responder_id.size()), sponsor_id.data(),
                  static_cast<ULONG>(sponsor_id.size()), &keys.responder),
              SAR_OK);
    Keep(keys.responder);
    ECCPUBLICKEYBLOB responder_key = BlobOf(points_[responder]);
    EXPECT_EQ(SKF_GenerateKeyWithECC(agreement, &responder_key, &responder_temporary, responder_id.data(),
                                     static_cast<ULONG>(responder_id.size()), &keys.sponsor),
              SAR_OK);
    Keep(keys.sponsor);
    return keys;
  }
  TokenDirectory dir_;
  TokenProcess token_{dir_, "tok"};
  DEVHANDLE dev_ = nullptr;
  HAPPLICATION app_ = nullptr;
  HCONTAINER containers_[2] = {};
  Bytes points_[2];
  std::vector<HANDLE> handles_;
};

TEST_F(AgreementE2eTest, TwoContainersAgreeOnOneKey) {
  const Bytes block = FromHex("00112233445566778899AABBCCDDEEFF");
  Keys keys = Agree(0, 1, SGD_SM4_ECB, Text("ALICE123@YAHOO.COM"), Bytes(32, 'B'));
  Bytes sponsor = EncryptWithKey(keys.sponsor, block);
  EXPECT_EQ(sponsor, EncryptWithKey(keys.responder, block));
  EXPECT_NE(sponsor, block);
}

TEST_F(AgreementE2eTest, OneContainerPlaysBothRoles) {
  const Bytes block = FromHex("0F0E0D0C0B0A09080706050403020100");
  Keys keys = Agree(1, 1, SGD_SM4_ECB, Text("sponsor"), Text("responder"));
  EXPECT_EQ(EncryptWithKey(keys.sponsor, block), EncryptWithKey(keys.responder, block));
}

TEST_F(AgreementE2eTest, CbcKeysAgreeToo) {
  const Bytes iv = FromHex("000102030405060708090A0B0C0D0E0F");
  const Bytes data = FromHex("00112233445566778899AABBCCDDEEFF 00112233445566778899AABBCCDDEEFF");
  Keys keys = Agree(1, 0, SGD_SM4_CBC, Text("a"), Text("b"));
  Bytes sponsor = EncryptWithKey(keys.sponsor, data, iv);
  EXPECT_EQ(sponsor, EncryptWithKey(keys.responder, data, iv));
  EXPECT_NE(Bytes(sponsor.begin(), sponsor.begin() + 16), Bytes(sponsor.begin() + 16, sponsor.end()))
      << "chained, not ECB";
}

TEST_F(AgreementE2eTest, SigningKeyPairsMadeThroughTheLibraryAgreeToo) {
  for (int i = 0; i < 2; ++i) {
    ECCPUBLICKEYBLOB blob;
    ASSERT_EQ(SKF_GenECCKeyPair(containers_[i], SGD_SM2_1, &blob), SAR_OK);
    points_[i] = Bytes(blob.XCoordinate + 32, blob.XCoordinate + 64);
    points_[i].insert(points_[i].end(), blob.YCoordinate + 32, blob.YCoordinate + 64);
  }
  const Bytes block = FromHex("FFEEDDCCBBAA99887766554433221100");
  Keys keys = Agree(0, 1, SGD_SM4_ECB, Text("1234567812345678"), Text("1234567812345678"));
  EXPECT_EQ(EncryptWithKey(keys.sponsor, block), EncryptWithKey(keys.responder, block));
}

TEST_F(AgreementE2eTest, TheTokensRefusalsReachTheCaller) {
  HCONTAINER empty = nullptr;
  ASSERT_EQ(SKF_CreateContainer(app_, S("Container2"), &empty), SAR_OK);
  ECCPUBLICKEYBLOB temporary;
  HANDLE agreement = nullptr;
  Bytes id = Text("id");
  EXPECT_EQ(SKF_GenerateAgreementDataWithECC(empty, SGD_SM4_ECB, &temporary, id.data(), 2, &agreement), 0x0A00D110u)
      << "no signing key pair";
  EXPECT_EQ(agreement, nullptr);
  SKF_CloseContainer(empty);

  // The token's agreement ends with its second step.
  ECCPUBLICKEYBLOB key = BlobOf(points_[1]);
  ASSERT_EQ(SKF_GenerateAgreementDataWithECC(containers_[0], SGD_SM4_ECB, &temporary, id.data(), 2, &agreement),
            SAR_OK);
  Keep(agreement);
  HANDLE session_key = nullptr;
  ASSERT_EQ(SKF_GenerateKeyWithECC(agreement, &key, &key, id.data(), 2, &session_key), SAR_OK);
  Keep(session_key);
  EXPECT_EQ(SKF_GenerateKeyWithECC(agreement, &key, &key, id.data(), 2, &session_key), 0x0A00D110u)
      << "the token's agreement is over";

  // A point off the curve.
  ECCPUBLICKEYBLOB off = key;
  off.YCoordinate[63] ^= 1;
  ASSERT_EQ(SKF_ClearSecureState(app_), SAR_OK);
  EXPECT_EQ(SKF_GenerateAgreementDataAndKeyWithECC(containers_[1], SGD_SM4_ECB, &key, &off, &temporary, id.data(), 2,
                                                   id.data(), 2, &session_key),
            SAR_USER_NOT_LOGGED_IN);
  ULONG retries = 0;
  ASSERT_EQ(SKF_VerifyPIN(app_, USER_TYPE, S("947"), &retries), SAR_OK);
  EXPECT_EQ(SKF_GenerateAgreementDataAndKeyWithECC(containers_[1], SGD_SM4_ECB, &key, &off, &temporary, id.data(), 2,
                                                   id.data(), 2, &session_key),
            SAR_INVALIDPARAMERR);
}

}  // namespace
}  // namespace velm::testing
