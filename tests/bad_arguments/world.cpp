#include "tests/bad_arguments/world.h"

#include <cstring>

#include "tests/support/test_keys.h"

namespace velm::testing {
namespace {

char* S(const char* text) { return const_cast<char*>(text); }

const Kind kAllKinds[] = {Kind::kDevice,     Kind::kApplication, Kind::kContainer, Kind::kHash, Kind::kKey,
                          Kind::kDecryptKey, Kind::kMac,         Kind::kHmacKey,   Kind::kHmac, Kind::kAgreement};

BLOCKCIPHERPARAM EcbParam() {
  BLOCKCIPHERPARAM param;
  std::memset(&param, 0, sizeof(param));
  return param;
}

}  // namespace

World::World() {
  HANDLE dev = Open(Kind::kDevice);
  live_[static_cast<int>(Kind::kDevice)] = dev;
  HANDLE app = Open(Kind::kApplication);
  live_[static_cast<int>(Kind::kApplication)] = app;
  ULONG retries = 0;
  Require(SKF_VerifyPIN(app, USER_TYPE, S("947"), &retries), "SKF_VerifyPIN");
  HANDLE con = nullptr;
  Require(SKF_CreateContainer(app, S("Container0"), &con), "SKF_CreateContainer");
  live_[static_cast<int>(Kind::kContainer)] = con;
  Require(SKF_GenECCKeyPair(con, SGD_SM2_1, &sign_key_), "SKF_GenECCKeyPair");
  Bytes cert = DerCertificate(KeyKind::kSm2);
  Require(SKF_ImportCertificate(con, TRUE, cert.data(), static_cast<ULONG>(cert.size())), "SKF_ImportCertificate");
  for (Kind kind : kAllKinds) {
    HANDLE& slot = live_[static_cast<int>(kind)];
    if (slot == nullptr) slot = Open(kind);
  }

  rsa_key_.AlgID = SGD_RSA;
  rsa_key_.BitLen = 2048;
  Bytes modulus = RsaValue(KeyKind::kRsa2048, "n");
  std::memcpy(rsa_key_.Modulus, modulus.data(), modulus.size() < 256 ? modulus.size() : 256);
  const uint8_t exponent[4] = {0x00, 0x01, 0x00, 0x01};
  std::memcpy(rsa_key_.PublicExponent, exponent, 4);

  cert_file_ = WriteTestFile(dir_.path(), "cert.pem", PemCertificate(KeyKind::kSm2));
  key_file_ = WriteTestFile(dir_.path(), "key.pem", PemPrivateKey(KeyKind::kSm2));
  out_file_ = dir_.File("out.cer");
}

World::~World() {
  // Records that point at others are closed first.
  for (int i = static_cast<int>(sizeof(kAllKinds) / sizeof(kAllKinds[0])) - 1; i >= 0; --i) {
    if (live_[i] != nullptr) Close(kAllKinds[i], live_[i]);
  }
}

void World::Require(ULONG result, const char* step) {
  if (result != SAR_OK && error_.empty()) error_ = std::string(step) + " failed";
}

HANDLE World::Open(Kind kind) {
  HANDLE handle = nullptr;
  ULONG result = SAR_FAIL;
  BYTE key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  BYTE id[16] = {'1', '2', '3', '4', '5', '6', '7', '8', '1', '2', '3', '4', '5', '6', '7', '8'};
  HANDLE dev = Live(Kind::kDevice);
  switch (kind) {
    case Kind::kDevice:
      result = SKF_ConnectDev(const_cast<char*>(token_.socket_path().c_str()), &handle);
      break;
    case Kind::kApplication:
      result = SKF_OpenApplication(dev, S("VelmApplication"), &handle);
      break;
    case Kind::kContainer:
      result = SKF_OpenContainer(Live(Kind::kApplication), S("Container0"), &handle);
      break;
    case Kind::kHash:
      result = SKF_DigestInit(dev, SGD_SM3, nullptr, nullptr, 0, &handle);
      break;
    case Kind::kKey:
    case Kind::kDecryptKey:
      result = SKF_SetSymmKey(dev, key, SGD_SM4_ECB, &handle);
      if (result == SAR_OK) {
        result = kind == Kind::kKey ? SKF_EncryptInit(handle, EcbParam()) : SKF_DecryptInit(handle, EcbParam());
      }
      break;
    case Kind::kMac:
      result = SKF_MacInit(Live(Kind::kKey), EcbParam(), &handle);
      break;
    case Kind::kHmacKey:
      result = SKF_SetSymmKey(dev, key, VELMSKF_ALG_HMAC_KEY, &handle);
      break;
    case Kind::kHmac:
      result = SKF_HMACInit(Live(Kind::kHmacKey), &handle);
      break;
    case Kind::kAgreement: {
      ECCPUBLICKEYBLOB temp;
      result = SKF_GenerateAgreementDataWithECC(Live(Kind::kContainer), SGD_SM4_ECB, &temp, id, sizeof(id), &handle);
      break;
    }
  }
  Require(result, "opening a handle");
  return handle;
}

void World::Close(Kind kind, HANDLE handle) {
  switch (kind) {
    case Kind::kDevice:
      SKF_DisConnectDev(handle);
      break;
    case Kind::kApplication:
      SKF_CloseApplication(handle);
      break;
    case Kind::kContainer:
      SKF_CloseContainer(handle);
      break;
    default:
      SKF_CloseHandle(handle);
      break;
  }
}

HANDLE World::Live(Kind kind) const { return live_[static_cast<int>(kind)]; }

HANDLE World::Closed(Kind kind) {
  HANDLE handle = Open(kind);
  Close(kind, handle);
  return handle;
}

HANDLE World::WrongKind(Kind kind) const {
  switch (kind) {
    case Kind::kDevice:
      return Live(Kind::kApplication);
    case Kind::kApplication:
      return Live(Kind::kContainer);
    case Kind::kContainer:
      return Live(Kind::kHash);
    case Kind::kKey:
    case Kind::kDecryptKey:
    case Kind::kHmacKey:
      return Live(Kind::kHash);
    default:
      return Live(Kind::kContainer);
  }
}

}  // namespace velm::testing
