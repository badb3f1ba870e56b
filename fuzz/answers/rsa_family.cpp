#include <cstring>
#include <vector>

#include "fuzz/answers/fuzz_answers.h"
#include "tests/support/reference_crypto.h"

namespace velm::fuzz {
namespace {

// The SM4 key of the envelope below: a token answer that opens the wrapped
// key to a block around it lets the import reach its key-image chunks.
const testing::Bytes kEnvelopeKey = testing::FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F");

// An RSAPRIVATEKEYBLOB of 2048 bits, padded to size and encrypted under
// kEnvelopeKey.
std::vector<BYTE> Envelope(size_t size) {
  RSAPRIVATEKEYBLOB blob;
  std::memset(&blob, 0x3c, sizeof(blob));
  blob.AlgID = SGD_RSA;
  blob.BitLen = 2048;
  testing::Bytes plain(reinterpret_cast<BYTE*>(&blob), reinterpret_cast<BYTE*>(&blob) + sizeof(blob));
  plain.resize(size, 0);
  return testing::Sm4(true, false, kEnvelopeKey, {}, plain);
}

// kEnvelopeKey in an encryption block (type 2) raised to the key's public
// exponent on the host: what the token opens back to the block.
void WrapEnvelopeKey(DEVHANDLE device, RSAPUBLICKEYBLOB* key, BYTE wrapped[256]) {
  BYTE block[256];
  std::memset(block, 0x5a, sizeof(block));
  block[0] = 0x00;
  block[1] = 0x02;
  block[239] = 0x00;
  std::memcpy(block + 240, kEnvelopeKey.data(), kEnvelopeKey.size());
  ULONG length = 256;
  SKF_ExtRSAPubKeyOperation(device, key, block, sizeof(block), wrapped, &length);
}

// Key sizes the host operations meet: the token's, others RsaKeyFromBlob
// takes, and sizes it refuses (every one at most 4096 bits, so that the
// buffers below hold BitLen / 8 bytes).
constexpr ULONG kBitLengths[] = {2048, 1024, 4096, 1016, 2044};

}  // namespace

void ExerciseRsaFunctions(FuzzInput& input, DEVHANDLE device, HCONTAINER container) {
  RSAPUBLICKEYBLOB blob;
  BYTE wrapped[512] = {};
  if (SKF_GenRSAKeyPair(container, 2048, &blob) == SAR_OK) {
    WrapEnvelopeKey(device, &blob, wrapped);
  } else {
    std::memset(&blob, 0x35, sizeof(blob));
    blob.AlgID = SGD_RSA;
  }
  // The blob's whole blocks, and one or two blocks more.
  static const std::vector<BYTE> kEnvelopes[] = {Envelope(2320), Envelope(2336), Envelope(2352)};
  std::vector<BYTE> encrypted = kEnvelopes[input.NextU8() % 3];
  SKF_ImportRSAKeyPair(container, SGD_SM4_ECB, wrapped, 256, encrypted.data(), static_cast<ULONG>(encrypted.size()));

  blob.BitLen = kBitLengths[input.NextU8() % 5];
  std::vector<BYTE> data(250, 0x61);
  ULONG data_length = input.NextU8() % 250;
  BYTE signature[256] = {};
  ULONG signature_length = input.NextU8() & 1 ? 256 : 255;
  SKF_RSASignData(container, data.data(), data_length, signature, &signature_length);
  SKF_RSAVerify(device, &blob, data.data(), data_length, signature, 256);

  std::vector<BYTE> input_block(512, 0x01), output(512);
  std::memcpy(input_block.data(), signature, sizeof(signature));
  ULONG output_length = input.NextU8() & 1 ? 512 : 100;
  SKF_ExtRSAPubKeyOperation(device, &blob, input_block.data(), blob.BitLen / 8, output.data(), &output_length);

  ULONG wrapped_length = sizeof(wrapped);
  HANDLE key = nullptr;
  ULONG algorithm = input.NextU8() & 1 ? SGD_SM4_CBC : SGD_SM4_ECB;
  if (SKF_RSAExportSessionKey(container, algorithm, &blob, wrapped, &wrapped_length, &key) == SAR_OK) {
    SKF_CloseHandle(key);
  }
}

}  // namespace velm::fuzz
