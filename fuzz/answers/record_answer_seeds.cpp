// Writes the seeds of the token_answers fuzzer into a directory: every
// family is run against the token's own dispatcher, on a token prepared so
// that the family's calls can succeed (user PIN verified, SM2 key pairs and
// a certificate in every container, a legacy RSA key and certificate), and what
// the run took from its input (answers and values) is written as a seed.
// Each family gets four seeds: HID route with zero values, SCSI route with
// zero values, SCSI route with values from a fixed pseudo-random sequence,
// SCSI route with every answer after the opening of the handles cut to its
// status word (success without the data); the legacy file imports one more for each import after the
// first.
//
//   record_answer_seeds DIR
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fuzz/answers/fuzz_answers.h"
#include "tests/support/scripted_token.h"
#include "tests/support/test_keys.h"
#include "token/commands/dispatcher.h"
#include "token/state/initial_state.h"

namespace velm::fuzz {
namespace {

// A fresh token in the process: its state, session and dispatcher.
class TokenInProcess {
 public:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& frame) {
    static const token::Dispatcher dispatcher;
    token::CommandContext context{state_, session_};
    token::Reply reply = dispatcher.Dispatch(context, frame.data(), frame.size());
    return std::vector<uint8_t>(reply.bytes().data(), reply.bytes().data() + reply.bytes().size());
  }

 private:
  token::TokenState state_ = token::MakeInitialState(token::Identity(), token::InitialSecrets());
  token::Session session_;
};

// The legacy import's certificate and key files.
std::string LegacyFileDirectory() {
  char pattern[] = "/tmp/velm-seeds-XXXXXX";
  std::string directory = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  testing::WriteTestFile(directory, "rsa.pem", testing::PemCertificate(testing::KeyKind::kRsa2048));
  testing::WriteTestFile(directory, "rsa.key", testing::PemPrivateKey(testing::KeyKind::kRsa2048));
  return directory;
}

bool Check(ULONG result, const char* what) {
  if (result != SAR_OK) std::fprintf(stderr, "preparing the token: %s failed with 0x%08x\n", what, result);
  return result == SAR_OK;
}

// What the families need on the token, put there through the library.
bool Prepare(TokenInProcess& token) {
  FuzzToken().SetResponder([&token](const testing::Bytes& frame) { return token.Answer(frame); });
  DEVHANDLE device = nullptr;
  HAPPLICATION application = nullptr;
  ULONG retries = 0;
  bool ok = Check(SKF_ConnectDev(const_cast<char*>("drive:tok"), &device), "connecting") &&
            Check(SKF_OpenApplication(device, const_cast<char*>(kFuzzApplication), &application), "opening") &&
            Check(SKF_VerifyPIN(application, USER_TYPE, const_cast<char*>("947"), &retries), "the user PIN");
  const testing::Bytes certificate = testing::DerCertificate(testing::KeyKind::kSm2);
  for (char slot = '0'; ok && slot <= '2'; ++slot) {
    std::string name = std::string("Container") + slot;
    HCONTAINER container = nullptr;
    ECCPUBLICKEYBLOB blob;
    ok = Check(SKF_CreateContainer(application, &name[0], &container), "a container") &&
         Check(SKF_GenECCKeyPair(container, SGD_SM2_1, &blob), "a signing key pair") &&
         Check(VelmSKF_GenerateSm2EncryptionKeyPair(container, &blob), "an encryption key pair") &&
         Check(SKF_ImportCertificate(container, TRUE, const_cast<BYTE*>(certificate.data()),
                                     static_cast<ULONG>(certificate.size())),
               "a certificate");
    if (container != nullptr) SKF_CloseContainer(container);
  }
  if (ok) {
    // The legacy key store's index 0 (container slot 0): an RSA key pair
    // and its certificate, so that 0xb2 takes its RSA form there.
    static const std::string directory = LegacyFileDirectory();
    ok = ImportCertificateKeyFile("drive:tok", 0, "RSA2048", (directory + "/rsa.pem").c_str(),
                                  (directory + "/rsa.key").c_str()) == 0;
    if (!ok) std::fprintf(stderr, "preparing the token: the legacy import failed\n");
  }
  if (application != nullptr) SKF_CloseApplication(application);
  if (device != nullptr) SKF_DisConnectDev(device);
  FuzzToken().SetResponder(nullptr);
  return ok;
}

struct Variant {
  std::string name;
  uint8_t route;  // 0 HID, 1 SCSI
  bool random_values;
  std::vector<uint8_t> first_values = {};  // the family's first values, before zeros or random ones
  bool status_only = false;                // answers (but those opening the handles) cut to their status word
};

std::vector<uint8_t> Values(size_t family, const Variant& variant) {
  std::vector<uint8_t> values = {static_cast<uint8_t>(family), variant.route};
  values.insert(values.end(), variant.first_values.begin(), variant.first_values.end());
  if (variant.random_values) {
    std::mt19937 random(static_cast<uint32_t>(family) + 1);
    for (int i = 0; i < 256; ++i) values.push_back(static_cast<uint8_t>(random()));
  }
  return values;
}

bool Record(const std::string& directory, size_t family, const Variant& variant) {
  TokenInProcess token;
  if (!Prepare(token)) return false;
  std::vector<uint8_t> seed;
  auto answer = [&token, &variant](const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> bytes = token.Answer(frame);
    // The queries that open the handles keep their data.
    const bool opening = frame[0] == 0x02 || frame[0] == 0xd5 || frame[0] == 0xae;
    if (variant.status_only && !opening && bytes.size() > 2) bytes.resize(2);
    return bytes;
  };
  FuzzInput input(Values(family, variant), answer, &seed);
  Outcome outcome = RunInput(input);
  const std::string path = directory + "/" + Families()[family].name + "_" + variant.name;
  if (!outcome.exercised) {
    std::fprintf(stderr, "%s: the family's handles did not open\n", path.c_str());
    return false;
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  std::printf("%s: %zu bytes\n", path.c_str(), seed.size());
  return out.good();
}

}  // namespace
}  // namespace velm::fuzz

int main(int argc, char** argv) {
  using namespace velm::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: record_answer_seeds DIR\n");
    return 2;
  }
  const std::vector<Variant> variants = {
      {"hid", 0, false}, {"scsi", 1, false}, {"scsi_values", 1, true}, {"scsi_status_only", 1, false, {}, true}};
  bool ok = true;
  for (size_t family = 0; family < Families().size(); ++family) {
    for (const Variant& variant : variants) ok = Record(argv[1], family, variant) && ok;
    if (std::string(Families()[family].name) != "legacy_file_imports") continue;
    // Seeds for the other four imports (the zero value picks the first).
    for (uint8_t choice = 1; choice < 5; ++choice) {
      ok = Record(argv[1], family, {"scsi_import" + std::to_string(choice), 1, false, {choice}}) && ok;
    }
  }
  return ok ? 0 : 1;
}
