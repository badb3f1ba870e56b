// The library fed arbitrary token answers: a scripted token answers every
// frame with the next piece of the fuzz input. The input's first byte picks
// one command family, the second the route (HID reports or SCSI blocks);
// the family's exerciser calls its functions the way a program would, with
// lengths and choices taken from the input as well.
#ifndef VELM_FUZZ_ANSWERS_FUZZ_ANSWERS_H
#define VELM_FUZZ_ANSWERS_FUZZ_ANSWERS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "velmskf/velmskf.h"

namespace velm::testing {
class ScriptedToken;
}

namespace velm::fuzz {

// Hands out the fuzz input: answers for the token and values for arguments.
class FuzzInput {
 public:
  // Replays a fuzz input.
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Records one (to make seeds): values come from `values` (zeros after
  // them), answers from `token`, and every byte a replay needs to take the
  // same path is appended to *record.
  using Token = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& frame)>;
  FuzzInput(std::vector<uint8_t> values, Token token, std::vector<uint8_t>* record)
      : values_(std::move(values)), token_(std::move(token)), record_(record) {}

  // The answer to a frame: a length byte, then that many bytes (fewer at
  // the end of the input).
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& frame);
  uint32_t NextU32();
  uint8_t NextU8();

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  std::vector<uint8_t> values_;
  Token token_;
  std::vector<uint8_t>* record_ = nullptr;
};

// One command family: what it needs open, and its exerciser.
struct Family {
  const char* name;
  enum Scope { kNoHandle, kDevice, kApplication, kContainer } scope;
  // Takes the handles its scope opens (the others are null) and the path.
  void (*exercise)(FuzzInput& input, const char* path, DEVHANDLE device, HAPPLICATION application,
                   HCONTAINER container);
};

const std::vector<Family>& Families();

// How far an input got: the family its first byte picked, and whether the
// handles of its scope opened so that its exerciser ran.
struct Outcome {
  size_t family = 0;
  bool exercised = false;
};

// The scripted token "tok" every input talks to (installed as the
// process's platform on first use).
testing::ScriptedToken& FuzzToken();

// Runs one input against it.
Outcome RunInput(FuzzInput& input);

// The name of the application every exerciser works in (the one a fresh
// token holds).
constexpr char kFuzzApplication[] = "VelmApplication";

// Device authentication with a fresh token's device key, which creating
// applications and personalising need.
void AuthenticateDevice(DEVHANDLE device);

// Exercisers, one per family (each in its own file).
void ExerciseDeviceFunctions(FuzzInput& input, DEVHANDLE device, const char* path);
void ExerciseApplicationFunctions(FuzzInput& input, DEVHANDLE device);
void ExercisePinFunctions(FuzzInput& input, HAPPLICATION application);
void ExerciseFileFunctions(FuzzInput& input, HAPPLICATION application);
void ExercisePersonalisation(FuzzInput& input, DEVHANDLE device);
void ExerciseContainerFunctions(FuzzInput& input, HAPPLICATION application);
// SM2 key pairs (with the slot-numbered generation on the application).
void ExerciseSm2KeyFunctions(FuzzInput& input, HAPPLICATION application, HCONTAINER container);
void ExerciseCertificateFunctions(FuzzInput& input, HCONTAINER container);
void ExerciseDigestFunctions(FuzzInput& input, DEVHANDLE device);
// Session keys with SM4 and MAC, HMAC, random numbers.
void ExerciseSymmetricFunctions(FuzzInput& input, DEVHANDLE device);
// SM2 signing, verification, encryption, decryption and session keys.
void ExerciseSm2Operations(FuzzInput& input, DEVHANDLE device, HCONTAINER container);
// RSA key pairs and the RSA operations (the host ones on the device).
void ExerciseRsaFunctions(FuzzInput& input, DEVHANDLE device, HCONTAINER container);
// The three steps of an SM2 key agreement.
void ExerciseAgreementFunctions(FuzzInput& input, HCONTAINER container);
// The legacy exports name the token by its port and need no handle: keys,
// flags, reads and signing.
void ExerciseLegacyFunctions(FuzzInput& input, const char* port);
// The legacy file imports, and the extensions that run them on a slot of
// an application: the first value picks one of the five.
void ExerciseLegacyFileImports(FuzzInput& input, const char* port, HAPPLICATION application);

}  // namespace velm::fuzz

#endif  // VELM_FUZZ_ANSWERS_FUZZ_ANSWERS_H
