// The legacy interface's file readers fed arbitrary file contents: the
// first byte picks the reader (the certificate public-key extraction, the
// private-key parser or the certificate parser, each with an algorithm
// name the key is checked against, or the hex decoder), the rest is the
// file. One reader per input keeps the slow key decoders of OpenSSL from
// setting the pace of the others.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "skf/legacy/algorithm_names.h"
#include "skf/legacy/certificate_public_key.h"
#include "skf/legacy/hex.h"
#include "skf/legacy/key_files.h"

namespace {

using namespace velm;

const char* const kAlgorithmNames[] = {"RSA2048", "prime256v1", "brainpoolP256r1", "ECC", "SM2"};
constexpr size_t kNameCount = sizeof(kAlgorithmNames) / sizeof(kAlgorithmNames[0]);

void ExtractPublicKey(const uint8_t* data, size_t size) {
  ossl::Bio bio(BIO_new_mem_buf(data, static_cast<int>(size)));
  legacy::CertificatePublicKey key;
  if (bio) legacy::ExtractCertificatePublicKey(bio.get(), &key);
}

void DecodeHexText(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> bytes;
  legacy::DecodeHex(text.c_str(), &bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const char* name = kAlgorithmNames[(selector >> 2) % kNameCount];
  ++data;
  --size;
  switch (selector & 3) {
    case 0: ExtractPublicKey(data, size); break;
    case 1:
      if (ossl::Pkey key = legacy::ParsePrivateKey(data, size)) legacy::AlgorithmMatchesKey(name, key.get());
      break;
    case 2:
      if (ossl::Pkey key = legacy::ParseCertificatePublicKey(data, size)) legacy::AlgorithmMatchesKey(name, key.get());
      break;
    default: DecodeHexText(data, size); break;
  }
  return 0;
}
