#include "fuzz/answers/fuzz_answers.h"

namespace velm::fuzz {

void ExercisePersonalisation(FuzzInput& input, DEVHANDLE device) {
  AuthenticateDevice(device);
  BYTE key[16] = {};
  VelmSKF_PersonalizeDevice(device, key, const_cast<char*>("one"), const_cast<char*>("two"),
                            const_cast<char*>("three"), const_cast<char*>("four"), const_cast<char*>("five"),
                            const_cast<char*>("six"), input.NextU32(), input.NextU32());
  PersonalizationStatus status;
  VelmSKF_GetPersonalizationStatus(device, &status);
}

}  // namespace velm::fuzz
