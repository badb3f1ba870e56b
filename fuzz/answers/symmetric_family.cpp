#include <cstring>
#include <vector>

#include "fuzz/answers/fuzz_answers.h"

namespace velm::fuzz {
namespace {

std::vector<BYTE> Data(FuzzInput& input, uint32_t limit, uint32_t multiple = 1) {
  uint32_t size = input.NextU32() % limit;
  return std::vector<BYTE>(size - size % multiple, 0x5a);
}

void ExerciseSm4(FuzzInput& input, HANDLE key) {
  BLOCKCIPHERPARAM param;
  std::memset(&param, 0, sizeof(param));
  param.IVLen = 16;
  SKF_EncryptInit(key, param);
  std::vector<BYTE> data = Data(input, 400, 16);
  std::vector<BYTE> out(data.size());
  ULONG length = static_cast<ULONG>(out.size());
  SKF_EncryptUpdate(key, data.data(), static_cast<ULONG>(data.size()), out.data(), &length);
  length = static_cast<ULONG>(out.size());
  SKF_Encrypt(key, data.data(), static_cast<ULONG>(data.size()), out.data(), &length);
  SKF_EncryptFinal(key, nullptr, &length);
  SKF_DecryptInit(key, param);
  length = static_cast<ULONG>(out.size());
  SKF_DecryptUpdate(key, out.data(), static_cast<ULONG>(out.size()), out.data(), &length);
  length = static_cast<ULONG>(out.size());
  SKF_Decrypt(key, out.data(), static_cast<ULONG>(out.size()), out.data(), &length);
  SKF_DecryptFinal(key, nullptr, &length);

  HANDLE mac = nullptr;
  if (SKF_MacInit(key, param, &mac) == SAR_OK) {
    std::vector<BYTE> message = Data(input, 100);
    SKF_MacUpdate(mac, message.data(), static_cast<ULONG>(message.size()));
    BYTE value[16];
    length = input.NextU8() % 20;
    SKF_MacFinal(mac, value, &length);
    SKF_Mac(mac, message.data(), static_cast<ULONG>(message.size()), value, &length);
    SKF_CloseHandle(mac);
  }
}

void ExerciseHmac(FuzzInput& input, HANDLE key) {
  HANDLE hmac = nullptr;
  if (SKF_HMACInit(key, &hmac) != SAR_OK) return;
  std::vector<BYTE> message = Data(input, 300);
  SKF_HMACUpdate(hmac, message.data(), static_cast<ULONG>(message.size()));
  BYTE value[32];
  ULONG length = input.NextU8() % 40;
  SKF_HMACFinal(hmac, value, &length);
  SKF_HMAC(hmac, message.data(), static_cast<ULONG>(message.size()), value, &length);
  SKF_CloseHandle(hmac);
}

}  // namespace

void ExerciseSymmetricFunctions(FuzzInput& input, DEVHANDLE device) {
  BYTE key_bytes[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const ULONG kAlgorithms[] = {SGD_SM4_ECB, SGD_SM4_CBC, VELMSKF_ALG_HMAC_KEY};
  HANDLE key = nullptr;
  if (SKF_SetSymmKey(device, key_bytes, kAlgorithms[input.NextU8() % 3], &key) == SAR_OK) {
    ExerciseSm4(input, key);
    ExerciseHmac(input, key);
    SKF_CloseHandle(key);
  }
  BYTE random[130];
  SKF_GenRandom(device, random, input.NextU8() % 130);
}

}  // namespace velm::fuzz
