#include <vector>

#include "fuzz/answers/fuzz_answers.h"

namespace velm::fuzz {
namespace {

// A plain digest, or one that starts with Z of a public key and an ID.
void ExerciseDigest(FuzzInput& input, DEVHANDLE device, ECCPUBLICKEYBLOB* key) {
  BYTE id[] = "1234567812345678";
  HANDLE hash = nullptr;
  if (SKF_DigestInit(device, SGD_SM3, key, id, 16, &hash) != SAR_OK) return;
  std::vector<BYTE> data(input.NextU32() % 600, 0x5a);
  SKF_DigestUpdate(hash, data.data(), static_cast<ULONG>(data.size()));
  BYTE digest[32];
  ULONG length = input.NextU8() % 40;
  SKF_DigestFinal(hash, digest, &length);
  SKF_Digest(hash, data.data(), static_cast<ULONG>(data.size()), digest, &length);
  SKF_CloseHandle(hash);
}

}  // namespace

void ExerciseDigestFunctions(FuzzInput& input, DEVHANDLE device) {
  ExerciseDigest(input, device, nullptr);
  ECCPUBLICKEYBLOB public_key = {};
  public_key.BitLen = 256;
  for (size_t i = 32; i < 64; ++i) public_key.XCoordinate[i] = public_key.YCoordinate[i] = 0x11;
  ExerciseDigest(input, device, &public_key);
}

}  // namespace velm::fuzz
