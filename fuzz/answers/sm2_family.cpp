#include <cstddef>
#include <cstring>
#include <vector>

#include "fuzz/answers/fuzz_answers.h"

namespace velm::fuzz {
namespace {

constexpr size_t kCipherHeader = offsetof(ECCCIPHERBLOB, Cipher);

// A cipher blob with room for `room` Cipher bytes.
std::vector<uint8_t> CipherStorage(size_t room) { return std::vector<uint8_t>(kCipherHeader + room, 0x21); }

ECCCIPHERBLOB* AsCipher(std::vector<uint8_t>& storage) { return reinterpret_cast<ECCCIPHERBLOB*>(storage.data()); }

// The container's public key as the token gives it, or filler that is no
// point of the curve when it gives none.
ECCPUBLICKEYBLOB ContainerKey(HCONTAINER container, BOOL signing) {
  ECCPUBLICKEYBLOB key;
  ULONG length = sizeof(key);
  if (SKF_ExportPublicKey(container, signing, reinterpret_cast<BYTE*>(&key), &length) != SAR_OK) {
    std::memset(&key, 0x42, sizeof(key));
    key.BitLen = 256;
  }
  return key;
}

}  // namespace

// With the container's own keys, so that a token's answers can carry every
// call to its end.
void ExerciseSm2Operations(FuzzInput& input, DEVHANDLE device, HCONTAINER container) {
  BYTE digest[32] = {1};
  ECCSIGNATUREBLOB signature;
  SKF_ECCSignData(container, digest, 32, &signature);
  ECCPUBLICKEYBLOB signing_key = ContainerKey(container, TRUE);
  SKF_ECCVerify(device, &signing_key, digest, 32, &signature);

  ECCPUBLICKEYBLOB key = ContainerKey(container, FALSE);
  ULONG length = 1 + input.NextU8() % 140;
  std::vector<BYTE> plaintext(length, 0x11);
  std::vector<uint8_t> cipher = CipherStorage(plaintext.size());
  SKF_ExtECCEncrypt(device, &key, plaintext.data(), length, AsCipher(cipher));
  const ULONG claimed = input.NextU8();  // a length the blob claims, up to 255
  if (claimed != 0) {
    AsCipher(cipher)->CipherLen = claimed;
    cipher.resize(kCipherHeader + claimed, 0x21);
  }
  ULONG out_length = 140 - input.NextU8() % 140;
  std::vector<BYTE> out(out_length + 1);
  SKF_ECCDecrypt(container, AsCipher(cipher), input.NextU8() & 1 ? nullptr : out.data(), &out_length);

  std::vector<uint8_t> wrapped = CipherStorage(16);
  HANDLE session = nullptr;
  if (SKF_ECCExportSessionKey(container, SGD_SM4_ECB, &key, AsCipher(wrapped), &session) == SAR_OK) {
    SKF_CloseHandle(session);
  }
  AsCipher(wrapped)->CipherLen = 16;  // as an export that succeeded left it
  session = nullptr;
  ULONG wrapped_length = static_cast<ULONG>(wrapped.size()) - input.NextU8() % 2;
  if (SKF_ImportSessionKey(container, SGD_SM4_CBC, wrapped.data(), wrapped_length, &session) == SAR_OK) {
    SKF_CloseHandle(session);
  }
}

}  // namespace velm::fuzz
