// Applications, PINs, files, personalisation and containers: the shared
// library's exported interface against a real software token.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/reference_crypto.h"
#include "tests/support/token_process.h"
#include "tests/support/prepared_state.h"
#include "velmskf/velmskf.h"

namespace velm::testing {
namespace {

using Bytes = std::vector<uint8_t>;

char* S(const std::string& text) { return const_cast<char*>(text.c_str()); }

// Splits a GM/T 0016 name list.
std::vector<std::string> Names(const std::string& list) {
  std::vector<std::string> names;
  for (const char* p = list.c_str(); *p != '\0'; p += std::strlen(p) + 1) names.emplace_back(p);
  return names;
}

template <typename Enumerate>
std::vector<std::string> List(Enumerate enumerate) {
  ULONG size = 0;
  EXPECT_EQ(enumerate(nullptr, &size), SAR_OK);
  std::string list(size, '\0');
  EXPECT_EQ(enumerate(&list[0], &size), SAR_OK);
  return Names(list);
}

class ApplicationE2eTest : public ::testing::Test {
 protected:
  ApplicationE2eTest() {
    EXPECT_EQ(SKF_ConnectDev(S(token_.socket_path()), &dev_), SAR_OK);
    EXPECT_EQ(SKF_OpenApplication(dev_, S("VelmApplication"), &app_), SAR_OK);
  }
  ~ApplicationE2eTest() override {
    if (app_ != nullptr) SKF_CloseApplication(app_);
    SKF_DisConnectDev(dev_);
  }

  // Device authentication: a challenge through SKF_Transmit, answered with
  // SM4 by OpenSSL.
  ULONG Authenticate() {
    BYTE command[] = {0xb6, 16};
    BYTE answer[18] = {};
    ULONG length = sizeof(answer);
    ULONG result = SKF_Transmit(dev_, command, 2, answer, &length);
    if (result != SAR_OK) return result;
    Bytes value = Sm4(true, false, kDefaultDeviceAuthKey, {}, Bytes(answer + 2, answer + 18));
    return SKF_DevAuth(dev_, value.data(), 16);
  }

  std::vector<std::string> Applications() {
    return List([&](char* list, ULONG* size) { return SKF_EnumApplication(dev_, list, size); });
  }
  std::vector<std::string> Files(HAPPLICATION app) {
    return List([&](char* list, ULONG* size) { return SKF_EnumFiles(app, list, size); });
  }
  std::vector<std::string> Containers(HAPPLICATION app) {
    return List([&](char* list, ULONG* size) { return SKF_EnumContainer(app, list, size); });
  }

  // Max, remaining and default flag of a PIN.
  std::vector<ULONG> PinInfo(ULONG type, HAPPLICATION app = nullptr) {
    ULONG max = 0, remaining = 0;
    BOOL is_default = 7;
    EXPECT_EQ(SKF_GetPINInfo(app ? app : app_, type, &max, &remaining, &is_default), SAR_OK);
    return {max, remaining, static_cast<ULONG>(is_default)};
  }

  ULONG Verify(ULONG type, const std::string& pin, ULONG* count = nullptr) {
    ULONG local = 0;
    return SKF_VerifyPIN(app_, type, S(pin), count ? count : &local);
  }

  TokenDirectory dir_;
  TokenProcess token_{dir_, "tok"};
  DEVHANDLE dev_ = nullptr;
  HAPPLICATION app_ = nullptr;
};

TEST_F(ApplicationE2eTest, PinLifeCycle) {
  EXPECT_EQ(PinInfo(USER_TYPE), (std::vector<ULONG>{6, 6, TRUE}));
  ULONG count = 0;
  ASSERT_EQ(Verify(USER_TYPE, "947", &count), SAR_OK);
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(Verify(2, "947", &count), SAR_USER_TYPE_INVALID);

  // Wrong until blocked; then even the right PIN is refused.
  for (ULONG remaining = 5; remaining >= 1; --remaining) {
    EXPECT_EQ(Verify(USER_TYPE, "111", &count), SAR_PIN_INCORRECT);
    EXPECT_EQ(count, remaining);
  }
  EXPECT_EQ(Verify(USER_TYPE, "111", &count), SAR_PIN_LOCKED);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Verify(USER_TYPE, "947", &count), SAR_PIN_LOCKED);
  EXPECT_EQ(PinInfo(USER_TYPE), (std::vector<ULONG>{6, 0, TRUE}));

  // Unblock: a wrong administrator PIN costs an administrator retry.
  EXPECT_EQ(SKF_UnblockPIN(app_, S("00000000"), S("2468"), &count), SAR_PIN_INCORRECT);
  EXPECT_EQ(count, 5u);
  ASSERT_EQ(SKF_UnblockPIN(app_, S("40967215"), S("2468"), &count), SAR_OK);
  EXPECT_EQ(PinInfo(USER_TYPE), (std::vector<ULONG>{6, 6, FALSE}));
  EXPECT_EQ(PinInfo(ADMIN_TYPE), (std::vector<ULONG>{6, 6, TRUE}));
  EXPECT_EQ(Verify(USER_TYPE, "947"), SAR_PIN_INCORRECT);
  EXPECT_EQ(Verify(USER_TYPE, "2468"), SAR_OK);

  // Change: verify the old PIN, then set the new one.
  EXPECT_EQ(SKF_ChangePIN(app_, ADMIN_TYPE, S("wrong"), S("13572468"), &count), SAR_PIN_INCORRECT);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(SKF_ChangePIN(app_, ADMIN_TYPE, S("40967215"), S(""), &count), SAR_INVALIDPARAMERR);
  EXPECT_EQ(count, 6u) << "the old PIN was verified";
  ASSERT_EQ(SKF_ChangePIN(app_, ADMIN_TYPE, S("40967215"), S("13572468"), &count), SAR_OK);
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(PinInfo(ADMIN_TYPE), (std::vector<ULONG>{6, 6, FALSE}));
  EXPECT_EQ(Verify(ADMIN_TYPE, "40967215"), SAR_PIN_INCORRECT);
  EXPECT_EQ(Verify(ADMIN_TYPE, "13572468"), SAR_OK);
}

TEST_F(ApplicationE2eTest, FilesAreGuardedByTheirRights) {
  EXPECT_EQ(SKF_CreateFile(app_, S("open"), 8, SECURE_ANYONE_ACCOUNT, SECURE_ANYONE_ACCOUNT),
            SAR_USER_NOT_LOGGED_IN);
  ASSERT_EQ(Verify(USER_TYPE, "947"), SAR_OK);
  ASSERT_EQ(SKF_CreateFile(app_, S("open"), 8, SECURE_ANYONE_ACCOUNT, SECURE_ANYONE_ACCOUNT), SAR_OK);
  ASSERT_EQ(SKF_CreateFile(app_, S("user"), 1000, SECURE_USER_ACCOUNT, SECURE_USER_ACCOUNT), SAR_OK);
  ASSERT_EQ(SKF_CreateFile(app_, S("admin"), 8, SECURE_ADM_ACCOUNT, SECURE_ADM_ACCOUNT), SAR_OK);
  ASSERT_EQ(SKF_CreateFile(app_, S("sealed"), 8, SECURE_ANYONE_ACCOUNT, SECURE_NEVER_ACCOUNT), SAR_OK);
  EXPECT_EQ(SKF_CreateFile(app_, S("open"), 8, SECURE_ANYONE_ACCOUNT, SECURE_ANYONE_ACCOUNT),
            VELMSKF_SAR_DEVICE_111);
  EXPECT_EQ(Files(app_), (std::vector<std::string>{"open", "user", "admin", "sealed"}));

  // A write and a read across several chunks, at an offset.
  Bytes content(700);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 13);
  ASSERT_EQ(SKF_WriteFile(app_, S("user"), 300, content.data(), 700), SAR_OK);
  Bytes back(700);
  ULONG length = 700;
  ASSERT_EQ(SKF_ReadFile(app_, S("user"), 300, 700, back.data(), &length), SAR_OK);
  EXPECT_EQ(back, content);
  // Past the end: refused, never cut short.
  length = 700;
  EXPECT_EQ(SKF_ReadFile(app_, S("user"), 301, 700, back.data(), &length), VELMSKF_SAR_DEVICE_114);
  EXPECT_EQ(SKF_WriteFile(app_, S("open"), 4, content.data(), 5), VELMSKF_SAR_DEVICE_114);
  EXPECT_EQ(SKF_WriteFile(app_, S("sealed"), 0, content.data(), 1), VELMSKF_SAR_DEVICE_113);

  struct Case {
    const char* file;
    ULONG as_nobody, as_user, as_admin;
  };
  const Case cases[] = {
      {"open", SAR_OK, SAR_OK, SAR_OK},
      {"user", SAR_USER_NOT_LOGGED_IN, SAR_OK, SAR_USER_NOT_LOGGED_IN},
      {"admin", SAR_USER_NOT_LOGGED_IN, SAR_USER_NOT_LOGGED_IN, SAR_OK},
  };
  BYTE byte[1];
  auto read = [&](const char* file) {
    ULONG one = 1;
    return SKF_ReadFile(app_, S(file), 0, 1, byte, &one);
  };
  ASSERT_EQ(SKF_ClearSecureState(app_), SAR_OK);
  for (const Case& c : cases) EXPECT_EQ(read(c.file), c.as_nobody) << c.file;
  ASSERT_EQ(Verify(USER_TYPE, "947"), SAR_OK);
  for (const Case& c : cases) EXPECT_EQ(read(c.file), c.as_user) << c.file;
  ASSERT_EQ(VelmSKF_ClearPINAuth(app_), SAR_OK);
  ASSERT_EQ(Verify(ADMIN_TYPE, "40967215"), SAR_OK);
  for (const Case& c : cases) EXPECT_EQ(read(c.file), c.as_admin) << c.file;

  FILEATTRIBUTE info;
  ASSERT_EQ(SKF_GetFileInfo(app_, S("user"), &info), SAR_OK);
  EXPECT_STREQ(info.FileName, "user");
  EXPECT_EQ(info.FileSize, 1000u);
  EXPECT_EQ(info.ReadRights, SECURE_USER_ACCOUNT);
  EXPECT_EQ(info.WriteRights, SECURE_USER_ACCOUNT);
  ASSERT_EQ(SKF_DeleteFile(app_, S("user")), SAR_OK);
  EXPECT_EQ(SKF_GetFileInfo(app_, S("user"), &info), VELMSKF_SAR_DEVICE_110);
  EXPECT_EQ(Files(app_), (std::vector<std::string>{"open", "admin", "sealed"}));
}

TEST_F(ApplicationE2eTest, CreateOpenEnumerateAndDeleteApplications) {
  EXPECT_EQ(Applications(), std::vector<std::string>{"VelmApplication"});
  HAPPLICATION second = nullptr;
  auto create = [&](const char* name, HAPPLICATION* app) {
    return SKF_CreateApplication(dev_, S(name), S("11111111"), 3, S("2222"), 5, SECURE_USER_ACCOUNT, app);
  };
  EXPECT_EQ(create("Second", &second), VELMSKF_SAR_DEVICE_115) << "needs device authentication";
  ASSERT_EQ(Authenticate(), SAR_OK);
  ASSERT_EQ(create("Second", &second), SAR_OK);
  ASSERT_NE(second, nullptr);
  HAPPLICATION other = nullptr;
  EXPECT_EQ(create("VelmApplication", &other), VELMSKF_SAR_DEVICE_111);
  EXPECT_EQ(create("Third", &other), VELMSKF_SAR_DEVICE_112);
  EXPECT_EQ(Applications(), (std::vector<std::string>{"VelmApplication", "Second"}));
  EXPECT_EQ(PinInfo(ADMIN_TYPE, second), (std::vector<ULONG>{3, 3, TRUE}));
  EXPECT_EQ(PinInfo(USER_TYPE, second), (std::vector<ULONG>{5, 5, TRUE}));
  EXPECT_EQ(SKF_OpenApplication(dev_, S("second"), &other), SAR_APPLICATION_NOT_EXISTS);

  // The first application cannot be deleted, whatever the caller does.
  EXPECT_EQ(SKF_DeleteApplication(dev_, S("VelmApplication")), SAR_INVALIDPARAMERR);
  BYTE raw_delete[] = {0xd7, 0};
  BYTE answer[2];
  ULONG length = sizeof(answer);
  EXPECT_EQ(SKF_Transmit(dev_, raw_delete, 2, answer, &length), VELMSKF_SAR_DEVICE_113);
  ASSERT_EQ(SKF_DeleteApplication(dev_, S("Second")), SAR_OK);
  EXPECT_EQ(Applications(), std::vector<std::string>{"VelmApplication"});
  EXPECT_EQ(SKF_OpenApplication(dev_, S("Second"), &other), SAR_APPLICATION_NOT_EXISTS);
  EXPECT_EQ(SKF_DeleteApplication(dev_, S("Second")), SAR_APPLICATION_NOT_EXISTS);
  ULONG count = 0;
  EXPECT_EQ(SKF_VerifyPIN(second, USER_TYPE, S("2222"), &count), VELMSKF_SAR_DEVICE_110)
      << "a handle on a deleted application can no longer select it";
  EXPECT_EQ(SKF_CloseApplication(second), SAR_OK);
  EXPECT_EQ(Verify(USER_TYPE, "947"), SAR_OK);
}

TEST_F(ApplicationE2eTest, ContainerNamesAndEmptySlots) {
  HCONTAINER container = nullptr;
  for (const char* name : {"Container3", "container1", "Container1x", "Container", "Container1 "}) {
    EXPECT_EQ(SKF_CreateContainer(app_, S(name), &container), SAR_OBJERR) << name;
    EXPECT_EQ(SKF_OpenContainer(app_, S(name), &container), SAR_OBJERR) << name;
  }
  EXPECT_EQ(SKF_OpenContainer(app_, S("Container02"), &container), SAR_KEYNOTFOUNTERR);
  EXPECT_EQ(container, nullptr);
  ASSERT_EQ(SKF_CreateContainer(app_, S("Container02"), &container), SAR_OK);
  HCONTAINER again = nullptr;
  ASSERT_EQ(SKF_CreateContainer(app_, S("Container2"), &again), SAR_OK) << "an empty slot can be created again";
  EXPECT_TRUE(Containers(app_).empty());

  EXPECT_EQ(SKF_DeleteContainer(container), SAR_USER_NOT_LOGGED_IN);
  ASSERT_EQ(Verify(USER_TYPE, "947"), SAR_OK);
  ASSERT_EQ(SKF_DeleteContainer(container), SAR_OK) << "the failed delete left the handle usable";
  EXPECT_EQ(SKF_CloseContainer(container), SAR_INVALIDHANDLEERR);
  EXPECT_EQ(SKF_CloseContainer(again), SAR_OK);
}

// Slots filled the way later commands fill them: a key pair in slot 0 and
// a certificate in slot 2 of both applications.
class FilledContainersE2eTest : public ApplicationE2eTest {
 protected:
  void SetUp() override {
    token_.Stop();
    ASSERT_TRUE(EditTokenState(token_.state_path(), [](token::TokenState& state) {
      auto& apps = state.applications;
      PutApplication(apps[1], "Second", "11111111", "2222");
      PutPlaceholderKeyPair(apps[0], 0, "947");
      PutPlaceholderKeyPair(apps[1], 0, "2222");
      for (token::Application& app : apps) {
        app.containers[2].certificates[1].data = {0x30, 0x00};
        app.containers[2].certificates[1].total_length = 2;
      }
    }));
    ASSERT_TRUE(token_.Start());
  }
};

TEST_F(FilledContainersE2eTest, OpenEnumerateAndDeleteOccupiedSlots) {
  EXPECT_EQ(Containers(app_), (std::vector<std::string>{"Container0", "Container2"}));
  HCONTAINER container = nullptr;
  EXPECT_EQ(SKF_CreateContainer(app_, S("Container0"), &container), SAR_OBJERR);
  EXPECT_EQ(SKF_OpenContainer(app_, S("Container1"), &container), SAR_KEYNOTFOUNTERR);
  ASSERT_EQ(SKF_OpenContainer(app_, S("Container0"), &container), SAR_OK);

  // The deletion reaches the container's own application, even when
  // another application was used last.
  HAPPLICATION second = nullptr;
  ASSERT_EQ(SKF_OpenApplication(dev_, S("Second"), &second), SAR_OK);
  ULONG count = 0;
  ASSERT_EQ(SKF_VerifyPIN(second, USER_TYPE, S("2222"), &count), SAR_OK);
  ASSERT_EQ(Verify(USER_TYPE, "947"), SAR_OK);
  EXPECT_EQ(PinInfo(USER_TYPE, second)[1], 6u);  // the token's selection is now "Second"
  ASSERT_EQ(SKF_DeleteContainer(container), SAR_OK);
  EXPECT_EQ(Containers(app_), std::vector<std::string>{"Container2"});
  EXPECT_EQ(Containers(second), (std::vector<std::string>{"Container0", "Container2"}));
  EXPECT_EQ(SKF_CloseApplication(second), SAR_OK);
}

TEST_F(ApplicationE2eTest, ARestartKeepsPinCountersAndFilesButNotTheLogin) {
  ASSERT_EQ(Verify(USER_TYPE, "947"), SAR_OK);
  ASSERT_EQ(SKF_CreateFile(app_, S("kept"), 300, SECURE_USER_ACCOUNT, SECURE_USER_ACCOUNT), SAR_OK);
  Bytes content(300, 0x5a);
  ASSERT_EQ(SKF_WriteFile(app_, S("kept"), 0, content.data(), 300), SAR_OK);
  EXPECT_EQ(Verify(ADMIN_TYPE, "00000000"), SAR_PIN_INCORRECT);

  token_.Kill();  // pulled out without warning
  ULONG count = 0;
  EXPECT_EQ(SKF_VerifyPIN(app_, USER_TYPE, S("947"), &count), SAR_DEVICE_REMOVED);
  ASSERT_TRUE(token_.Start());

  // The same handles work again: every call selects its application anew.
  EXPECT_EQ(PinInfo(ADMIN_TYPE), (std::vector<ULONG>{6, 5, TRUE}));
  Bytes back(300);
  ULONG length = 300;
  EXPECT_EQ(SKF_ReadFile(app_, S("kept"), 0, 300, back.data(), &length), SAR_USER_NOT_LOGGED_IN);
  ASSERT_EQ(Verify(USER_TYPE, "947"), SAR_OK);
  ASSERT_EQ(SKF_ReadFile(app_, S("kept"), 0, 300, back.data(), &length), SAR_OK);
  EXPECT_EQ(back, content);
}

TEST_F(ApplicationE2eTest, PersonalisationRoundTrip) {
  PersonalizationStatus status;
  ASSERT_EQ(VelmSKF_GetPersonalizationStatus(dev_, &status), SAR_OK);
  EXPECT_EQ(status.Personalized, 0u);
  BYTE key[16];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<BYTE>(i);
  auto personalise = [&]() {
    return VelmSKF_PersonalizeDevice(dev_, key, S("Velm"), S("Issuer"), S("SN"), S("Owner"), S("5"), S("6"),
                                     0xcafe, 0x1ff);
  };
  EXPECT_EQ(personalise(), VELMSKF_SAR_DEVICE_115);
  ASSERT_EQ(Authenticate(), SAR_OK);
  ASSERT_EQ(personalise(), SAR_OK);
  ASSERT_EQ(VelmSKF_GetPersonalizationStatus(dev_, &status), SAR_OK);
  EXPECT_EQ(status.Personalized, 1u);
  EXPECT_EQ(status.Value, 0xcafeu);
  EXPECT_EQ(status.SmallValue, 0xff);
  Bytes data = {4, 6, 2, 5, 1, 1};
  for (char c : std::string("VelmIssuerSNOwner56")) data.push_back(static_cast<uint8_t>(c));
  data.resize(80, 0);
  EXPECT_EQ(Bytes(status.Data, status.Data + 80), data);
}

}  // namespace
}  // namespace velm::testing
