// The family table and the run of one input: the handles of the family's
// scope are opened with the answers the input gives, then its exerciser runs.
#include "fuzz/answers/fuzz_answers.h"
#include "tests/support/scripted_token.h"

namespace velm::fuzz {
namespace {

void Devices(FuzzInput& input, const char* path, DEVHANDLE device, HAPPLICATION, HCONTAINER) {
  ExerciseDeviceFunctions(input, device, path);
}
void Applications(FuzzInput& input, const char*, DEVHANDLE device, HAPPLICATION, HCONTAINER) {
  ExerciseApplicationFunctions(input, device);
}
void Pins(FuzzInput& input, const char*, DEVHANDLE, HAPPLICATION application, HCONTAINER) {
  ExercisePinFunctions(input, application);
}
void Files(FuzzInput& input, const char*, DEVHANDLE, HAPPLICATION application, HCONTAINER) {
  ExerciseFileFunctions(input, application);
}
void Personalisation(FuzzInput& input, const char*, DEVHANDLE device, HAPPLICATION, HCONTAINER) {
  ExercisePersonalisation(input, device);
}
void Containers(FuzzInput& input, const char*, DEVHANDLE, HAPPLICATION application, HCONTAINER) {
  ExerciseContainerFunctions(input, application);
}
void Sm2Keys(FuzzInput& input, const char*, DEVHANDLE, HAPPLICATION application, HCONTAINER container) {
  ExerciseSm2KeyFunctions(input, application, container);
}
void Certificates(FuzzInput& input, const char*, DEVHANDLE, HAPPLICATION, HCONTAINER container) {
  ExerciseCertificateFunctions(input, container);
}
void Digests(FuzzInput& input, const char*, DEVHANDLE device, HAPPLICATION, HCONTAINER) {
  ExerciseDigestFunctions(input, device);
}
void Symmetric(FuzzInput& input, const char*, DEVHANDLE device, HAPPLICATION, HCONTAINER) {
  ExerciseSymmetricFunctions(input, device);
}
void Sm2Operations(FuzzInput& input, const char*, DEVHANDLE device, HAPPLICATION, HCONTAINER container) {
  ExerciseSm2Operations(input, device, container);
}
void Rsa(FuzzInput& input, const char*, DEVHANDLE device, HAPPLICATION, HCONTAINER container) {
  ExerciseRsaFunctions(input, device, container);
}
void Agreement(FuzzInput& input, const char*, DEVHANDLE, HAPPLICATION, HCONTAINER container) {
  ExerciseAgreementFunctions(input, container);
}
void Legacy(FuzzInput& input, const char* path, DEVHANDLE, HAPPLICATION, HCONTAINER) {
  ExerciseLegacyFunctions(input, path);
}
void LegacyFileImports(FuzzInput& input, const char* path, DEVHANDLE, HAPPLICATION application, HCONTAINER) {
  ExerciseLegacyFileImports(input, path, application);
}

// Opens "Container" and a slot the input picks (0-2).
HCONTAINER OpenContainer(FuzzInput& input, HAPPLICATION application) {
  char name[] = "Container0";
  name[9] = static_cast<char>('0' + input.NextU8() % 3);
  HCONTAINER container = nullptr;
  return SKF_OpenContainer(application, name, &container) == SAR_OK ? container : nullptr;
}

// Opens what the family's scope needs and runs it; false when a handle
// would not open.
bool RunInScope(const Family& family, FuzzInput& input, const char* path) {
  if (family.scope == Family::kNoHandle) {
    family.exercise(input, path, nullptr, nullptr, nullptr);
    return true;
  }
  DEVHANDLE device = nullptr;
  if (SKF_ConnectDev(const_cast<char*>(path), &device) != SAR_OK) return false;
  bool exercised = false;
  HAPPLICATION application = nullptr;
  if (family.scope == Family::kDevice) {
    family.exercise(input, path, device, nullptr, nullptr);
    exercised = true;
  } else if (SKF_OpenApplication(device, const_cast<char*>(kFuzzApplication), &application) == SAR_OK) {
    if (family.scope == Family::kApplication) {
      family.exercise(input, path, device, application, nullptr);
      exercised = true;
    } else if (HCONTAINER container = OpenContainer(input, application)) {
      family.exercise(input, path, device, application, container);
      exercised = true;
      SKF_CloseContainer(container);
    }
    SKF_CloseApplication(application);
  }
  SKF_DisConnectDev(device);
  return exercised;
}

}  // namespace

const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      {"devices", Family::kDevice, Devices},
      {"applications", Family::kDevice, Applications},
      {"pins", Family::kApplication, Pins},
      {"files", Family::kApplication, Files},
      {"personalisation", Family::kDevice, Personalisation},
      {"containers", Family::kApplication, Containers},
      {"sm2_keys", Family::kContainer, Sm2Keys},
      {"certificates", Family::kContainer, Certificates},
      {"digests", Family::kDevice, Digests},
      {"sm4_mac_hmac", Family::kDevice, Symmetric},
      {"sm2_operations", Family::kContainer, Sm2Operations},
      {"rsa", Family::kContainer, Rsa},
      {"agreement", Family::kContainer, Agreement},
      {"legacy", Family::kNoHandle, Legacy},
      {"legacy_file_imports", Family::kApplication, LegacyFileImports},
  };
  return families;
}

testing::ScriptedToken& FuzzToken() {
  static testing::ScriptedToken token("tok");
  static testing::ScriptedPlatform platform = [] {
    testing::ScriptedPlatform p;
    p.Add(&token);
    return p;
  }();
  static testing::ScopedPlatform scope(&platform);
  return token;
}

Outcome RunInput(FuzzInput& input) {
  testing::ScriptedToken& token = FuzzToken();
  token.ClearLog();
  token.SetResponder([&input](const testing::Bytes& frame) { return input.Answer(frame); });
  Outcome outcome;
  outcome.family = input.NextU8() % Families().size();
  // Both routes: the HID reports and the SCSI blocks.
  const char* path = (input.NextU8() & 1) ? "drive:tok" : "tok";
  outcome.exercised = RunInScope(Families()[outcome.family], input, path);
  token.SetResponder(nullptr);
  return outcome;
}

}  // namespace velm::fuzz
