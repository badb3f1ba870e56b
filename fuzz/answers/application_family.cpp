#include <vector>

#include "fuzz/answers/fuzz_answers.h"

namespace velm::fuzz {

void ExerciseApplicationFunctions(FuzzInput& input, DEVHANDLE device) {
  ULONG size = input.NextU8();
  std::vector<char> list(size + 1);
  SKF_EnumApplication(device, input.NextU8() & 1 ? list.data() : nullptr, &size);
  AuthenticateDevice(device);
  HAPPLICATION created = nullptr;
  if (SKF_CreateApplication(device, const_cast<char*>("Made"), const_cast<char*>("12345678"), 6,
                            const_cast<char*>("1234"), 1 + input.NextU8() % 6, SECURE_USER_ACCOUNT,
                            &created) == SAR_OK) {
    SKF_CloseApplication(created);
  }
  HAPPLICATION opened = nullptr;
  if (SKF_OpenApplication(device, const_cast<char*>("Made"), &opened) == SAR_OK) SKF_CloseApplication(opened);
  SKF_DeleteApplication(device, const_cast<char*>("Made"));
}

void ExercisePinFunctions(FuzzInput& input, HAPPLICATION application) {
  ULONG max = 0, remaining = 0, count = 0;
  BOOL is_default = FALSE;
  ULONG type = input.NextU8() % 3;
  SKF_GetPINInfo(application, type, &max, &remaining, &is_default);
  SKF_VerifyPIN(application, type, const_cast<char*>(type == ADMIN_TYPE ? "40967215" : "947"), &count);
  SKF_ChangePIN(application, type, const_cast<char*>("947"), const_cast<char*>("1234"), &count);
  SKF_UnblockPIN(application, const_cast<char*>("40967215"), const_cast<char*>("947"), &count);
  SKF_ClearSecureState(application);
  VelmSKF_ClearPINAuth(application);
}

}  // namespace velm::fuzz
