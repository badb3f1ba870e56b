// The legacy exports fed arbitrary token answers: every function that
// reaches the token, with lengths and names taken from the fuzz input; the
// file imports (a family of their own: reading and parsing the files costs
// more than the rest) with real certificate and key files.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/answers/fuzz_answers.h"
#include "tests/support/test_keys.h"
#include "velmskf/legacy.h"

namespace velm::fuzz {
namespace {

// Certificate and key files written once per process.
struct KeyFiles {
  std::string directory;
  std::string rsa_cert, rsa_key, ec_cert, ec_key, output;

  KeyFiles() {
    char pattern[] = "/tmp/velm-fuzz-legacy-XXXXXX";
    directory = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    using testing::KeyKind;
    rsa_cert = testing::WriteTestFile(directory, "rsa.pem", testing::PemCertificate(KeyKind::kRsa2048));
    rsa_key = testing::WriteTestFile(directory, "rsa.key", testing::PemPrivateKey(KeyKind::kRsa2048));
    ec_cert = testing::WriteTestFile(directory, "sm2.pem", testing::PemCertificate(KeyKind::kSm2));
    ec_key = testing::WriteTestFile(directory, "sm2.key", testing::DerPrivateKey(KeyKind::kSm2));
    output = directory + "/out.cer";
  }
};

constexpr uint8_t kFileImports = 5;

const KeyFiles& Files() {
  static const KeyFiles files;
  return files;
}

void ExerciseKeysAndFlags(FuzzInput& input, const char* port) {
  uint8_t index = input.NextU8();
  BYTE key[16] = {};
  ImportKey(port, index, key);
  BYTE data[16] = {}, iv[16] = {};
  std::vector<BYTE> out(300);
  ULONG length = input.NextU32() % 300;
  Encrypt(port, index, (input.NextU8() & 1) ? iv : nullptr, data, 16, out.data(), &length);
  length = input.NextU32() % 300;
  Decrypt(port, index, iv, data, 16, out.data(), &length);
  DelAesKey(port, index);
  BYTE flag = 0;
  IsKeyExist(port, index, &flag);
  LockCertificate(port, input.NextU8());
  IsCertificateLocked(port, index, &flag);
  char found[VELMSKF_PORT_BUFFER_SIZE];
  FindPort(input.NextU8() % 3, found);
}

void ExerciseReads(FuzzInput& input, const char* port) {
  uint8_t index = input.NextU8();
  ULONG length = input.NextU32() % 1000;
  std::vector<BYTE> buffer(length + 1);
  ReadCertificateBuf(port, index, buffer.data(), length);
  ReadPublicKeyBuf(port, index, buffer.data(), length);
  std::vector<BYTE> largest(VELMSKF_LEGACY_MAX_CERTIFICATE);
  ReadCertificateBufEx(port, index, largest.data());
  ReadCertificateFile(port, index, Files().output.c_str());
}

void ExerciseSigning(FuzzInput& input, const char* port) {
  static const char* const kHashes[] = {"SHA256", "sha1", "SM3", "MD5", ""};
  const char* hash = kHashes[input.NextU8() % 5];
  std::string data(input.NextU8(), 'd');
  std::vector<char> hex(2 * 4096 + 1);  // the largest result the signing worker accepts
  SignDataFile(port, input.NextU8(), hash, data.c_str(), hex.data());
}

}  // namespace

void ExerciseLegacyFunctions(FuzzInput& input, const char* port) {
  ExerciseKeysAndFlags(input, port);
  ExerciseReads(input, port);
  ExerciseSigning(input, port);
  uint8_t index = input.NextU8();
  DelKey(port, index);
  DeleteAllCertificates(port);
}

// One import per input: each reads and parses files, which costs more than
// everything else an input does.
void ExerciseLegacyFileImports(FuzzInput& input, const char* port, HAPPLICATION application) {
  const KeyFiles& files = Files();
  const uint8_t choice = input.NextU8() % kFileImports;
  const uint8_t index = input.NextU8();
  char* cert = const_cast<char*>(files.ec_cert.c_str());
  switch (choice) {
    case 0: ImportCertificateKeyFile(port, index, "ECC", cert, files.ec_key.c_str()); break;
    case 1: ImportCertificateKeyFile(port, index, "RSA2048", files.rsa_cert.c_str(), files.rsa_key.c_str()); break;
    case 2: ImportCertificateFile2UK(port, index, cert); break;
    case 3: VelmSKF_ImportCertificateFile(application, index % 4, cert); break;
    default: VelmSKF_ImportEccContainerFiles(application, index % 4, cert, const_cast<char*>(files.ec_key.c_str()));
  }
}

}  // namespace velm::fuzz
