#include <vector>

#include "fuzz/answers/fuzz_answers.h"
#include "tests/support/test_keys.h"

namespace velm::fuzz {
namespace {

// What is imported: a real certificate (SM2 in DER, RSA in PEM) or filler
// of a length the input gives.
std::vector<BYTE> CertificateToImport(FuzzInput& input) {
  static const std::vector<BYTE> sm2 = testing::DerCertificate(testing::KeyKind::kSm2);
  static const std::vector<BYTE> rsa = testing::PemCertificate(testing::KeyKind::kRsa2048);
  switch (input.NextU8() % 3) {
    case 0: return sm2;
    case 1: return rsa;
    default: return std::vector<BYTE>(input.NextU32() % 2100 + 1, 0x30);
  }
}

}  // namespace

void ExerciseCertificateFunctions(FuzzInput& input, HCONTAINER container) {
  std::vector<BYTE> certificate = CertificateToImport(input);
  SKF_ImportCertificate(container, input.NextU8() & 1, certificate.data(), static_cast<ULONG>(certificate.size()));
  ULONG length = input.NextU32() % 2100;
  std::vector<BYTE> out(length + 1);
  SKF_ExportCertificate(container, input.NextU8() & 1, input.NextU8() & 1 ? out.data() : nullptr, &length);
  ULONG type = 0;
  SKF_GetContainerType(container, &type);
}

}  // namespace velm::fuzz
