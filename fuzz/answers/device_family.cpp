#include <vector>

#include "fuzz/answers/fuzz_answers.h"
#include "tests/support/reference_crypto.h"

namespace velm::fuzz {
namespace {

// The device key of a fresh token.
const BYTE kDefaultDeviceKey[16] = {'1', '2', '3', '4', '5', '6', '7', '8', '1', '2', '3', '4', '5', '6', '7', '8'};

}  // namespace

void AuthenticateDevice(DEVHANDLE device) {
  BYTE challenge[16];
  if (SKF_GenRandom(device, challenge, sizeof(challenge)) != SAR_OK) return;
  testing::Bytes value = testing::Sm4(true, false, testing::Bytes(kDefaultDeviceKey, kDefaultDeviceKey + 16), {},
                                      testing::Bytes(challenge, challenge + sizeof(challenge)));
  SKF_DevAuth(device, value.data(), static_cast<ULONG>(value.size()));
}

void ExerciseDeviceFunctions(FuzzInput& input, DEVHANDLE device, const char* path) {
  DEVINFO info;
  SKF_GetDevInfo(device, &info);
  ULONG version = 0;
  VelmSKF_GetIDVersion(device, &version);
  SKF_SetLabel(device, const_cast<char*>("label"));
  AuthenticateDevice(device);
  SKF_ChangeDevAuthKey(device, const_cast<BYTE*>(kDefaultDeviceKey), sizeof(kDefaultDeviceKey));
  SKF_LockDev(device, 0);
  BYTE command[4] = {0xb6, input.NextU8(), input.NextU8(), input.NextU8()};
  ULONG length = input.NextU32() % 600;
  std::vector<BYTE> answer(length + 1);
  SKF_Transmit(device, command, 1 + input.NextU8() % 4, answer.data(), &length);
  SKF_UnlockDev(device);
  ULONG state = 0;
  SKF_GetDevState(const_cast<char*>(path), &state);
  ULONG size = 0;
  if (SKF_EnumDev(TRUE, nullptr, &size) == SAR_OK) {
    std::vector<char> list(size);
    SKF_EnumDev(TRUE, list.data(), &size);
  }
  // The scripted token is always present: the wait ends at once.
  char name[64];
  ULONG name_length = input.NextU8() % sizeof(name);
  ULONG event = 0;
  SKF_WaitForDevEvent(input.NextU8() & 1 ? name : nullptr, &name_length, &event);
  SKF_CancelWaitForDevEvent();
}

}  // namespace velm::fuzz
