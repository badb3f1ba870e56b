#include <cstring>
#include <vector>

#include "fuzz/answers/fuzz_answers.h"

namespace velm::fuzz {

void ExerciseSm2KeyFunctions(FuzzInput& input, HAPPLICATION application, HCONTAINER container) {
  ECCPUBLICKEYBLOB blob;
  SKF_GenECCKeyPair(container, SGD_SM2_1, &blob);
  VelmSKF_GenerateSm2EncryptionKeyPair(container, &blob);
  ULONG length = input.NextU8();
  std::vector<BYTE> buffer(length);
  SKF_ExportPublicKey(container, input.NextU8() & 1, input.NextU8() & 1 ? buffer.data() : nullptr, &length);

  // An envelope that passes the library's checks, with room for its cipher.
  std::vector<uint8_t> storage(sizeof(ENVELOPEDKEYBLOB) + 16, 0x3c);
  ENVELOPEDKEYBLOB* envelope = reinterpret_cast<ENVELOPEDKEYBLOB*>(storage.data());
  envelope->Version = 1;
  envelope->ulSymmAlgID = SGD_SM4_ECB;
  envelope->ulBits = 256;
  envelope->PubKey.BitLen = 256;
  envelope->ECCCipherBlob.CipherLen = 16;
  SKF_ImportECCKeyPair(container, envelope);

  BYTE point[64];
  VelmSKF_GenerateSm2Container(application, input.NextU32(), point);
}

}  // namespace velm::fuzz
