// Where 0xde takes its fresh RSA-2048 keys: GenerateRsaKey, unless a test
// installs another source. The fuzzer hands out ready keys, since one
// generation costs more than a whole fuzz input may.
#ifndef VELM_TOKEN_COMMANDS_RSA_KEY_SOURCE_H
#define VELM_TOKEN_COMMANDS_RSA_KEY_SOURCE_H

#include "common/openssl_ptr.h"

namespace velm::token {

using RsaKeySource = ossl::Pkey (*)();

// nullptr puts GenerateRsaKey back.
void InstallRsaKeySourceForTesting(RsaKeySource source);

}  // namespace velm::token

#endif  // VELM_TOKEN_COMMANDS_RSA_KEY_SOURCE_H
