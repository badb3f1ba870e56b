#include "tests/bad_arguments/export_table.h"

#include <cstring>

#include "velmskf/velmskf.h"

namespace velm::testing {
namespace {

#define EXPORT(fn, ...) Export(#fn, &fn, __VA_ARGS__)
#define EXPORT_NO_ARGUMENTS(fn) Export(#fn, &fn)

constexpr ULONG kHuge = 0xFFFFFFFFu;

const Expect kParam = Is(SAR_INVALIDPARAMERR);
const Expect kTooSmall = Is(SAR_BUFFER_TOO_SMALL);
const Expect kDataLen = Is(SAR_INDATALENERR);
const Expect kNotSupported = Is(SAR_NOTSUPPORTYETERR);
const Expect kOk = Is(SAR_OK);
const Expect kNullPointer = Is(LONG{-911});
const Expect kZeroLength = Is(LONG{-909});
const Expect kOutOfRange = Is(LONG{-67});

Handle Dev() { return Handle{Kind::kDevice}; }
Handle App() { return Handle{Kind::kApplication}; }
Handle Con() { return Handle{Kind::kContainer}; }
Handle Hash() { return Handle{Kind::kHash}; }
Handle Key() { return Handle{Kind::kKey}; }
Handle DecryptKey() { return Handle{Kind::kDecryptKey}; }
Handle Mac() { return Handle{Kind::kMac}; }
Handle HmacKey() { return Handle{Kind::kHmacKey}; }
Handle Hmac() { return Handle{Kind::kHmac}; }
Handle Agreement() { return Handle{Kind::kAgreement}; }

template <typename T>
Value<T> Fixed(T value) {
  return Value<T>{value};
}

String Port() {
  return String{[](World& w) { return w.port(); }, kNullPointer};
}
String CertFile(Expect null_expect) {
  return String{[](World& w) { return w.cert_file(); }, null_expect};
}
String KeyFile(Expect null_expect) {
  return String{[](World& w) { return w.key_file(); }, null_expect};
}
Value<BYTE> Index() { return Fixed<BYTE>(5); }

// A bytes variation that sets a 32-bit field.
std::function<void(Bytes&)> SetU32(size_t offset, ULONG value) {
  return [offset, value](Bytes& bytes) { std::memcpy(bytes.data() + offset, &value, sizeof(value)); };
}

Input<ECCPUBLICKEYBLOB> EccKey(Expect bad_bits, Expect null_expect = kParam) {
  return Input<ECCPUBLICKEYBLOB>{
      [](World& w) { return BytesOf(w.sign_key()); },
      null_expect,
      {{"key BitLen 0", SetU32(0, 0), bad_bits}, {"key BitLen 0xFFFFFFFF", SetU32(0, kHuge), bad_bits}}};
}

Input<RSAPUBLICKEYBLOB> RsaKey(Expect bad_bits) {
  return Input<RSAPUBLICKEYBLOB>{
      [](World& w) { return BytesOf(w.rsa_key()); },
      kParam,
      {{"key BitLen 0", SetU32(4, 0), bad_bits}, {"key BitLen 0xFFFFFFF8", SetU32(4, 0xFFFFFFF8u), bad_bits}}};
}

// An SM2 ciphertext blob with 16 Cipher bytes.
Bytes CipherBlob() {
  Bytes bytes(offsetof(ECCCIPHERBLOB, Cipher) + 16, 0x33);
  ULONG length = 16;
  std::memcpy(bytes.data() + offsetof(ECCCIPHERBLOB, CipherLen), &length, sizeof(length));
  return bytes;
}
const size_t kCipherLen = offsetof(ECCCIPHERBLOB, CipherLen);

Bytes Envelope() {
  Bytes bytes(sizeof(ENVELOPEDKEYBLOB) + 15, 0x44);
  ENVELOPEDKEYBLOB blob;
  std::memcpy(&blob, bytes.data(), sizeof(blob));
  blob.Version = 1;
  blob.ulSymmAlgID = SGD_SM4_ECB;
  blob.ulBits = 256;
  blob.PubKey.BitLen = 256;
  blob.ECCCipherBlob.CipherLen = 16;
  std::memcpy(bytes.data(), &blob, sizeof(blob));
  return bytes;
}

BLOCKCIPHERPARAM EcbParam(ULONG padding = 0) {
  BLOCKCIPHERPARAM param;
  std::memset(&param, 0, sizeof(param));
  param.PaddingType = padding;
  return param;
}

// Bad PIN strings: empty and one character too long.
std::vector<std::pair<std::string, Expect>> BadPins() { return {{"", kParam}, {Chars(16), kParam}}; }
std::vector<std::pair<std::string, Expect>> BadNames(size_t limit) {
  return {{"", kParam}, {Chars(limit + 1), kParam}};
}

std::vector<Entry> Devices() {
  return {
      EXPORT(SKF_EnumDev, Fixed<BOOL>(TRUE), BufferOf<char>(4096, kOk),
             RoomPtr(4096, kParam, {{1, "room 1", kTooSmall}})),
      EXPORT(SKF_ConnectDev, String{[](World& w) { return w.port(); }, kParam, {{"", kParam}}}, Out<DEVHANDLE>(kParam)),
      EXPORT(SKF_DisConnectDev, Dev()),
      EXPORT(SKF_GetDevState, String{[](World& w) { return w.port(); }, kParam}, Out<ULONG>(kParam)),
      EXPORT(SKF_GetDevInfo, Dev(), Out<DEVINFO>(kParam)),
      EXPORT(SKF_SetLabel, Dev(), Str("label", kParam, {{Chars(32), kParam}})),
      EXPORT(SKF_DevAuth, Dev(), In(16, kParam),
             Length(16, {{0, "length 0", kParam},
                         {15, "length 15", kParam},
                         {17, "length 17", kParam},
                         {kHuge, "length 0xFFFFFFFF", kParam}})),
      EXPORT(SKF_ChangeDevAuthKey, Dev(), In(16, kParam),
             Length(16, {{0, "length 0", kParam}, {17, "length 17", kParam}, {kHuge, "length 0xFFFFFFFF", kParam}})),
      EXPORT(SKF_Transmit, Dev(), Input<>{[](World&) { return Bytes{0x01}; }, kParam},
             Length(1, {{0, "command length 0", kParam}, {kHuge, "command length 0xFFFFFFFF", AnyError()}}),
             Buffer(256, kParam), RoomPtr(256, kParam, {{1, "room 1", AnyDefined()}, {0, "room 0", AnyDefined()}})),
      EXPORT(SKF_LockDev, Dev(), Fixed<ULONG>(0)),
      EXPORT(SKF_UnlockDev, Dev()),
      EXPORT(SKF_WaitForDevEvent, BufferOf<char>(512, kOk),
             RoomPtr(512, kParam, {{1, "room 1", kTooSmall}, {0, "room 0", kTooSmall}}), Out<ULONG>(kParam)),
      EXPORT_NO_ARGUMENTS(SKF_CancelWaitForDevEvent),
      EXPORT(VelmSKF_GetIDVersion, Dev(), Out<ULONG>(kParam)),
  };
}

std::vector<Entry> Legacy() {
  Num data_length = Length(16, {{0, "length 0", kOutOfRange},
                                {15, "length 15", kOutOfRange},
                                {32, "length 32", kOutOfRange},
                                {kHuge, "length 0xFFFFFFFF", kOutOfRange}});
  Num read_length = Room(
      64,
      {{0, "length 0", kZeroLength}, {65536, "length 65536", AnyError()}, {kHuge, "length 0xFFFFFFFF", AnyError()}});
  return {
      EXPORT(FindPort, Fixed<int>(0), BufferOf<char>(VELMSKF_PORT_BUFFER_SIZE, kNullPointer)),
      EXPORT(ImportKey, Port(), Index(), Input<const BYTE>{[](World&) { return Bytes(16, 1); }, kNullPointer}),
      EXPORT(DelAesKey, Port(), Index()),
      EXPORT(Encrypt, Port(), Index(), Input<const BYTE>{[](World&) { return Bytes(16, 2); }, AnyDefined()},
             Input<const BYTE>{[](World&) { return Bytes(16, 3); }, kNullPointer}, data_length,
             Buffer(256, kNullPointer), RoomPtr(256, kNullPointer, {{1, "room 1", AnyError()}})),
      EXPORT(Decrypt, Port(), Index(), Input<const BYTE>{[](World&) { return Bytes(16, 2); }, AnyDefined()},
             Input<const BYTE>{[](World&) { return Bytes(16, 3); }, kNullPointer}, data_length,
             Buffer(256, kNullPointer), RoomPtr(256, kNullPointer, {{1, "room 1", AnyError()}})),
      EXPORT(DelKey, Port(), Index()),
      EXPORT(DeleteAllCertificates, Port()),
      EXPORT(IsKeyExist, Port(), Index(), Out<BYTE>(kNullPointer)),
      EXPORT(LockCertificate, Port(), Fixed<int>(0)),
      EXPORT(IsCertificateLocked, Port(), Index(), Out<BYTE>(kNullPointer)),
      EXPORT(ImportCertificateFile2UK, Port(), Index(), CertFile(kNullPointer)),
      EXPORT(ImportCertificateKeyFile, Port(), Index(), Str("ECC", kNullPointer), CertFile(kNullPointer),
             KeyFile(kNullPointer)),
      EXPORT(SignDataFile, Port(), Index(), Str("SHA256", kNullPointer, {{"", AnyError()}, {Chars(65), AnyError()}}),
             Str("abc", kNullPointer, {{"", AnyError()}}), BufferOf<char>(1024, kNullPointer)),
      EXPORT(ReadCertificateBuf, Port(), Index(), Buffer(64, kNullPointer), read_length),
      EXPORT(ReadCertificateBufEx, Port(), Index(), Buffer(VELMSKF_LEGACY_MAX_CERTIFICATE, kNullPointer)),
      EXPORT(ReadPublicKeyBuf, Port(), Index(), Buffer(64, kNullPointer), read_length),
      EXPORT(ReadCertificateFile, Port(), Index(), String{[](World& w) { return w.out_file(); }, kNullPointer}),
      EXPORT(VelmSKF_ImportCertificateFile, App(), Num{0, {{3, "slot 3", kParam}, {kHuge, "slot 0xFFFFFFFF", kParam}}},
             CertFile(kParam)),
      EXPORT(VelmSKF_ImportEccContainerFiles, App(),
             Num{0, {{3, "slot 3", kParam}, {kHuge, "slot 0xFFFFFFFF", kParam}}}, CertFile(kParam), KeyFile(kParam)),
  };
}

std::vector<Entry> SoftwareCrypto() {
  auto aes = [](const char* name, LONG (*fn)(const BYTE*, const BYTE*, const BYTE*, ULONG, BYTE*, ULONG*)) {
    return Export(name, fn, Input<const BYTE>{[](World&) { return Bytes(16, 1); }, kNullPointer},
                  Input<const BYTE>{[](World&) { return Bytes(16, 2); }, AnyDefined()},
                  Input<const BYTE>{[](World&) { return Bytes(16, 3); }, kNullPointer},
                  Length(16, {{0, "length 0", kZeroLength},
                              {0x80000000u, "length 2^31", kOutOfRange},
                              {kHuge, "length 0xFFFFFFFF", kOutOfRange}}),
                  Buffer(64, kNullPointer),
                  RoomPtr(64, kNullPointer, {{1, "room 1", kOutOfRange}, {15, "room 15", kOutOfRange}}));
  };
  auto files = [](World& w) { return w.cert_file(); };
  return {
      aes("SoftwareAesEncrypt", &SoftwareAesEncrypt),
      aes("SoftwareAesDecrypt", &SoftwareAesDecrypt),
      EXPORT(SoftwareSignByPrivateKeyFile, Str("prime256v1", kNullPointer), Str("SHA256", kNullPointer),
             KeyFile(kNullPointer), Str("abc", kNullPointer), BufferOf<char>(1024, kNullPointer)),
      EXPORT(SoftwareVerifySignByCertificateFile, Str("prime256v1", kNullPointer), Str("SHA256", kNullPointer),
             String{files, kNullPointer}, Str("abc", kNullPointer),
             Str("00", kNullPointer, {{"", AnyError()}, {"0", AnyError()}})),
  };
}

std::vector<Entry> Digests() {
  // A one-shot call with valid data finishes the hash, so only updates
  // get the empty-data probe.
  Num data = Length(32, {{0, "length 0", kOk}});
  Num one_shot = Length(32, {});
  return {
      EXPORT(SKF_DigestInit, Dev(), Num{SGD_SM3, {{SGD_SHA256, "algorithm SHA-256", kParam}}}, EccKey(kParam, kOk),
             In(16, kParam),
             Length(16, {{0, "ID length 0", kParam},
                         {8192, "ID length 8192", kParam},
                         {kHuge, "ID length 0xFFFFFFFF", kParam}}),
             Out<HANDLE>(kParam)),
      EXPORT(SKF_DigestUpdate, Hash(), In(32, kParam), data),
      EXPORT(SKF_DigestFinal, Hash(), Buffer(32, AnyDefined()),
             RoomPtr(32, kParam, {{31, "room 31", kTooSmall}, {0, "room 0", kTooSmall}})),
      EXPORT(SKF_Digest, Hash(), In(32, kParam), one_shot, Buffer(32, AnyDefined()),
             RoomPtr(32, kParam, {{31, "room 31", kTooSmall}})),
  };
}

std::vector<Entry> SessionKeys() {
  Num block = Length(16, {{0, "length 0", kParam},
                          {15, "length 15", kParam},
                          {144, "length 144", kParam},
                          {kHuge, "length 0xFFFFFFFF", kParam}});
  Num update = Length(16, {{15, "length 15", kParam},
                           {kHuge, "length 0xFFFFFFFF", kParam},
                           {0xFFFFFFF0u, "length 0xFFFFFFF0", AnyError()}});
  RoomPointer room = RoomPtr(128, kParam, {{1, "room 1", kTooSmall}, {0, "room 0", kTooSmall}});
  Value<BLOCKCIPHERPARAM> param{EcbParam(), {{EcbParam(1), "padding type 1", kParam}}};
  Num mac_data = Length(16, {{0, "length 0", kOk}});
  Num one_shot = Length(16, {});
  RoomPointer mac_room = RoomPtr(16, kParam, {{15, "room 15", kTooSmall}});
  RoomPointer hmac_room = RoomPtr(32, kParam, {{31, "room 31", kTooSmall}});
  return {
      EXPORT(SKF_SetSymmKey, Dev(), In(32, kParam),
             Num{SGD_SM4_ECB, {{SGD_SM1_ECB, "algorithm SM1", kParam}, {kHuge, "algorithm 0xFFFFFFFF", kParam}}},
             Out<HANDLE>(kParam)),
      EXPORT(SKF_EncryptInit, Key(), param),
      EXPORT(SKF_Encrypt, Key(), In(16, kParam), block, Buffer(128, kOk), room),
      EXPORT(SKF_EncryptUpdate, Key(), In(16, kParam), update, Buffer(128, kParam), room),
      EXPORT(SKF_EncryptFinal, Key(), Buffer(16, AnyDefined()), RoomPtr(16, kParam)),
      EXPORT(SKF_DecryptInit, DecryptKey(), param),
      EXPORT(SKF_Decrypt, DecryptKey(), In(16, kParam), block, Buffer(128, kOk), room),
      EXPORT(SKF_DecryptUpdate, DecryptKey(), In(16, kParam), update, Buffer(128, kParam), room),
      EXPORT(SKF_DecryptFinal, DecryptKey(), Buffer(16, AnyDefined()), RoomPtr(16, kParam)),
      EXPORT(SKF_MacInit, Key(), param, Out<HANDLE>(kParam)),
      EXPORT(SKF_MacUpdate, Mac(), In(16, kParam), mac_data),
      EXPORT(SKF_MacFinal, Mac(), Buffer(16, kOk), mac_room),
      EXPORT(SKF_Mac, Mac(), In(16, kParam), one_shot, Buffer(16, kOk), mac_room),
      EXPORT(SKF_GenRandom, Dev(), Buffer(128, kParam),
             Room(16, {{0, "length 0", kParam}, {129, "length 129", kParam}, {kHuge, "length 0xFFFFFFFF", kParam}})),
      EXPORT(SKF_CloseHandle, Hash()),
      EXPORT(SKF_HMACInit, HmacKey(), Out<HANDLE>(kParam)),
      EXPORT(SKF_HMACUpdate, Hmac(), In(16, kParam), mac_data),
      EXPORT(SKF_HMACFinal, Hmac(), Buffer(32, kOk), hmac_room),
      EXPORT(SKF_HMAC, Hmac(), In(16, kParam), one_shot, Buffer(32, kOk), hmac_room),
  };
}

std::vector<Entry> Applications() {
  Num retries{3,
              {{0, "retry count 0", kParam}, {7, "retry count 7", kParam}, {kHuge, "retry count 0xFFFFFFFF", kParam}}};
  Num pin_type{USER_TYPE, {{2, "PIN type 2", Is(SAR_USER_TYPE_INVALID)}}};
  return {
      EXPORT(SKF_EnumApplication, Dev(), BufferOf<char>(512, kOk), RoomPtr(512, kParam, {{1, "room 1", kTooSmall}})),
      EXPORT(SKF_OpenApplication, Dev(), Str("VelmApplication", kParam), Out<HAPPLICATION>(kParam)),
      EXPORT(SKF_CreateApplication, Dev(), Str("Other", kParam, BadNames(31)), Str("11111111", kParam, BadPins()),
             retries, Str("2222", kParam, BadPins()), retries,
             Num{SECURE_USER_ACCOUNT, {{SECURE_ANYONE_ACCOUNT, "rights 0xFF", kParam}}}, Out<HAPPLICATION>(kParam)),
      EXPORT(SKF_DeleteApplication, Dev(), Str("Absent", kParam, {{"VelmApplication", kParam}})),
      EXPORT(SKF_CloseApplication, App()),
      EXPORT(SKF_GetPINInfo, App(), Num{USER_TYPE, {{2, "PIN type 2", kParam}, {kHuge, "PIN type 0xFFFFFFFF", kParam}}},
             Out<ULONG>(kParam), Out<ULONG>(kParam), Out<BOOL>(kParam)),
      EXPORT(SKF_VerifyPIN, App(), pin_type, Str("947", kParam, BadPins()), Out<ULONG>(kParam)),
      EXPORT(SKF_ChangePIN, App(), pin_type, Str("947", kParam, BadPins()), Str("947", kParam, BadPins()),
             Out<ULONG>(kParam)),
      EXPORT(SKF_UnblockPIN, App(), Str("11111111", kParam, BadPins()), Str("947", kParam, BadPins()),
             Out<ULONG>(kParam)),
      EXPORT(SKF_ClearSecureState, App()),
      EXPORT(VelmSKF_ClearPINAuth, App()),
  };
}

std::vector<Entry> Files() {
  return {
      EXPORT(SKF_CreateFile, App(), Str("file", kParam, BadNames(31)),
             Num{16, {{0, "size 0", kParam}, {1025, "size 1025", kParam}, {kHuge, "size 0xFFFFFFFF", kParam}}},
             Fixed<ULONG>(SECURE_ANYONE_ACCOUNT), Fixed<ULONG>(SECURE_ANYONE_ACCOUNT)),
      EXPORT(SKF_DeleteFile, App(), Str("absent", kParam, BadNames(31))),
      EXPORT(SKF_EnumFiles, App(), BufferOf<char>(512, kOk), RoomPtr(512, kParam, {{0, "room 0", AnyDefined()}})),
      EXPORT(SKF_GetFileInfo, App(), Str("file", kParam, BadNames(31)), Out<FILEATTRIBUTE>(kParam)),
      EXPORT(SKF_ReadFile, App(), Str("file", kParam, BadNames(31)), Num{0, {{kHuge, "offset 0xFFFFFFFF", AnyError()}}},
             Num{16, {{kHuge, "size 0xFFFFFFFF", kTooSmall}, {65, "size 65", kTooSmall}}}, Buffer(64, kParam),
             RoomPtr(64, kParam, {{15, "room 15", kTooSmall}})),
      EXPORT(SKF_WriteFile, App(), Str("file", kParam, BadNames(31)),
             Num{0, {{kHuge, "offset 0xFFFFFFFF", kParam}, {1009, "offset 1009", kParam}}}, In(16, kParam),
             Length(16, {{kHuge, "size 0xFFFFFFFF", kParam}, {1025, "size 1025", kParam}})),
      EXPORT(VelmSKF_PersonalizeDevice, Dev(), In(16, kParam), Str("t1", kParam, BadNames(31)),
             Str("t2", kParam, BadNames(31)), Str("t3", kParam, BadNames(15)), Str("t4", kParam, BadNames(31)),
             Str("t5", kParam, BadNames(15)), Str("t6", kParam, BadNames(15)), Fixed<ULONG>(1), Fixed<ULONG>(2)),
      EXPORT(VelmSKF_GetPersonalizationStatus, Dev(), Out<PersonalizationStatus>(kParam)),
  };
}

std::vector<Entry> Containers() {
  std::vector<std::pair<std::string, Expect>> bad_names{
      {"", AnyError()}, {"Container3", AnyError()}, {Chars(300), AnyError()}};
  return {
      EXPORT(SKF_CreateContainer, App(), Str("Container1", kParam, bad_names), Out<HCONTAINER>(kParam)),
      EXPORT(SKF_OpenContainer, App(), Str("Container0", kParam, bad_names), Out<HCONTAINER>(kParam)),
      EXPORT(SKF_EnumContainer, App(), BufferOf<char>(512, kOk), RoomPtr(512, kParam, {{1, "room 1", kTooSmall}})),
      EXPORT(SKF_DeleteContainer, Con()),
      EXPORT(SKF_CloseContainer, Con()),
      EXPORT(SKF_GenECCKeyPair, Con(), Num{SGD_SM2_1, {{SGD_SM2_3, "algorithm SM2-3", kParam}}},
             Out<ECCPUBLICKEYBLOB>(kParam)),
      EXPORT(VelmSKF_GenerateSm2EncryptionKeyPair, Con(), Out<ECCPUBLICKEYBLOB>(kParam)),
      EXPORT(SKF_ImportECCKeyPair, Con(),
             Input<ENVELOPEDKEYBLOB>{
                 [](World&) { return Envelope(); },
                 kParam,
                 {{"version 2", SetU32(0, 2), kParam},
                  {"CipherLen 32", SetU32(offsetof(ENVELOPEDKEYBLOB, ECCCipherBlob) + kCipherLen, 32), kParam},
                  {"CipherLen 0xFFFFFFFF", SetU32(offsetof(ENVELOPEDKEYBLOB, ECCCipherBlob) + kCipherLen, kHuge),
                   kParam}}}),
      EXPORT(SKF_ExportPublicKey, Con(), Fixed<BOOL>(TRUE), Buffer(sizeof(ECCPUBLICKEYBLOB), kOk),
             RoomPtr(sizeof(ECCPUBLICKEYBLOB), kParam, {{131, "room 131", kTooSmall}, {0, "room 0", kTooSmall}})),
      EXPORT(VelmSKF_GenerateSm2Container, App(), Num{1, {{3, "slot 3", kParam}, {kHuge, "slot 0xFFFFFFFF", kParam}}},
             Output<>{64, kParam}),
      EXPORT(SKF_GenRSAKeyPair, Con(),
             Num{2048, {{1024, "1024 bits", kParam}, {0, "0 bits", kParam}, {kHuge, "0xFFFFFFFF bits", kParam}}},
             Out<RSAPUBLICKEYBLOB>(kParam)),
      EXPORT(SKF_ImportRSAKeyPair, Con(), Num{SGD_SM4_ECB, {{SGD_SM4_CBC, "algorithm SM4-CBC", kParam}}},
             In(256, kParam),
             Length(256, {{0, "wrapped length 0", kParam},
                          {255, "wrapped length 255", kParam},
                          {kHuge, "wrapped length 0xFFFFFFFF", kParam}}),
             In(2320, kParam),
             Length(2320, {{0, "data length 0", kParam},
                           {2304, "data length 2304", kParam},
                           {2321, "data length 2321", kParam},
                           {kHuge, "data length 0xFFFFFFFF", kParam},
                           {0xFFFFFFF0u, "data length 0xFFFFFFF0", AnyError()}})),
      EXPORT(
          SKF_ImportCertificate, Con(), Fixed<BOOL>(FALSE), In(64, kParam),
          Length(64, {{0, "length 0", kParam}, {2049, "length 2049", kParam}, {kHuge, "length 0xFFFFFFFF", kParam}})),
      EXPORT(SKF_ExportCertificate, Con(), Fixed<BOOL>(TRUE), Buffer(4096, kOk),
             RoomPtr(4096, kParam, {{1, "room 1", kTooSmall}, {0, "room 0", kTooSmall}})),
      EXPORT(SKF_GetContainerType, Con(), Out<ULONG>(kParam)),
  };
}

std::vector<Entry> Sm2Operations() {
  Input<ECCCIPHERBLOB> cipher{[](World&) { return CipherBlob(); },
                              kParam,
                              {{"CipherLen 0", SetU32(kCipherLen, 0), kDataLen},
                               {"CipherLen 129", SetU32(kCipherLen, 129), kDataLen},
                               {"CipherLen 0xFFFFFFFF", SetU32(kCipherLen, kHuge), kDataLen}}};
  Output<ECCCIPHERBLOB> cipher_out{offsetof(ECCCIPHERBLOB, Cipher) + 16, kParam};
  Num algorithm{SGD_SM4_ECB,
                {{SGD_SM1_ECB, "algorithm SM1", kNotSupported}, {kHuge, "algorithm 0xFFFFFFFF", kNotSupported}}};
  Num id_length = Length(
      16, {{0, "ID length 0", kDataLen}, {33, "ID length 33", kDataLen}, {kHuge, "ID length 0xFFFFFFFF", kDataLen}});
  return {
      EXPORT(SKF_ECCSignData, Con(), In(32, kParam),
             Length(32, {{0, "length 0", kParam},
                         {31, "length 31", kParam},
                         {33, "length 33", kParam},
                         {kHuge, "length 0xFFFFFFFF", kParam}}),
             Out<ECCSIGNATUREBLOB>(kParam)),
      EXPORT(SKF_ECCVerify, Dev(), EccKey(kDataLen), In(32, kParam),
             Length(32, {{31, "length 31", kDataLen}, {kHuge, "length 0xFFFFFFFF", kDataLen}}),
             Input<ECCSIGNATUREBLOB>{[](World&) { return Bytes(sizeof(ECCSIGNATUREBLOB), 1); }, kParam}),
      EXPORT(SKF_ExtECCEncrypt, Dev(), EccKey(kDataLen), In(16, kParam),
             Length(16,
                    {{0, "length 0", kDataLen}, {129, "length 129", kDataLen}, {kHuge, "length 0xFFFFFFFF", kDataLen}}),
             cipher_out),
      EXPORT(SKF_ECCDecrypt, Con(), cipher, Buffer(16, kOk), RoomPtr(16, kParam, {{15, "room 15", kTooSmall}})),
      EXPORT(SKF_ECCExportSessionKey, Con(), algorithm, EccKey(AnyError()), cipher_out, Out<HANDLE>(kParam)),
      EXPORT(
          SKF_ImportSessionKey, Con(), algorithm,
          Input<>{[](World&) { return CipherBlob(); },
                  kParam,
                  {{"CipherLen 32", SetU32(kCipherLen, 32), kDataLen},
                   {"CipherLen 0xFFFFFFFF", SetU32(kCipherLen, kHuge), kDataLen}}},
          Length(180,
                 {{0, "length 0", kDataLen}, {179, "length 179", kDataLen}, {kHuge, "length 0xFFFFFFFF", AnyError()}}),
          Out<HANDLE>(kParam)),
      EXPORT(SKF_GenerateAgreementDataWithECC, Con(), algorithm, Out<ECCPUBLICKEYBLOB>(kParam), In(16, kParam),
             id_length, Out<HANDLE>(kParam)),
      EXPORT(SKF_GenerateAgreementDataAndKeyWithECC, Con(), algorithm, EccKey(kParam), EccKey(kParam),
             Out<ECCPUBLICKEYBLOB>(kParam), In(16, kParam), id_length, In(16, kParam), id_length, Out<HANDLE>(kParam)),
      EXPORT(SKF_GenerateKeyWithECC, Agreement(), EccKey(kParam), EccKey(kParam), In(16, kParam), id_length,
             Out<HANDLE>(kParam)),
  };
}

std::vector<Entry> RsaOperations() {
  return {
      EXPORT(SKF_RSASignData, Con(), In(32, kParam),
             Length(32,
                    {{0, "length 0", kDataLen}, {246, "length 246", kDataLen}, {kHuge, "length 0xFFFFFFFF", kDataLen}}),
             Buffer(256, kOk), RoomPtr(256, kParam, {{255, "room 255", kTooSmall}, {0, "room 0", kTooSmall}})),
      EXPORT(SKF_RSAVerify, Dev(), RsaKey(kDataLen), In(32, kParam),
             Length(32,
                    {{0, "length 0", kDataLen}, {246, "length 246", kDataLen}, {kHuge, "length 0xFFFFFFFF", kDataLen}}),
             In(256, kParam),
             Length(256, {{255, "signature length 255", kDataLen}, {kHuge, "signature length 0xFFFFFFFF", kDataLen}})),
      EXPORT(SKF_ExtRSAPubKeyOperation, Dev(), RsaKey(kDataLen), In(256, kParam),
             Length(256,
                    {{255, "length 255", kDataLen}, {0, "length 0", kDataLen}, {kHuge, "length 0xFFFFFFFF", kDataLen}}),
             Buffer(256, kOk), RoomPtr(256, kParam, {{255, "room 255", kTooSmall}})),
      EXPORT(SKF_RSAExportSessionKey, Con(), Num{SGD_SM4_ECB, {{SGD_SM1_ECB, "algorithm SM1", kParam}}},
             RsaKey(AnyError()), Buffer(256, kOk), RoomPtr(256, kParam, {{255, "room 255", kTooSmall}}),
             Out<HANDLE>(kParam)),
  };
}

std::vector<Entry> MakeTable() {
  std::vector<Entry> table;
  for (auto family : {Devices, Legacy, SoftwareCrypto, Digests, SessionKeys, Applications, Files, Containers,
                      Sm2Operations, RsaOperations}) {
    for (Entry& entry : family()) table.push_back(std::move(entry));
  }
  return table;
}

}  // namespace

const std::vector<Entry>& ExportTable() {
  static const std::vector<Entry> table = MakeTable();
  return table;
}

}  // namespace velm::testing
