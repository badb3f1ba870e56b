// The file functions. The file system is the token's: the library checks
// arguments, frames names and data, and splits reads and writes into
// chunks that fit one frame, each carrying the name and an absolute offset.
#include <cstring>

#include "skf/device/application_context.h"
#include "skf/device/arguments.h"
#include "skf/device/c_boundary.h"
#include "skf/device/name_list.h"
#include "skf/device/name_slot.h"
#include "skf/link/command.h"
#include "skf/link/transfer.h"
#include "velmskf/application.h"

namespace velm::skf {
namespace {

constexpr uint8_t kFileSlots = 8;
constexpr ULONG kMaxFileSize = 1024;
constexpr uint32_t kReadChunk = 128;
constexpr uint32_t kWriteChunk = 192;

// The file a call names, on the application it was selected on.
struct NamedFile {
  const ApplicationContext& application;
  const char* name;
  size_t length;

  const std::string& path() const { return ApplicationPath(application); }
  // Appends the length byte and the name.
  link::CommandFrame& AppendTo(link::CommandFrame& frame) const {
    return frame.U8(static_cast<uint8_t>(length)).Bytes(name, length);
  }
};

// The opening every function on a named file shares (handle, selection, a
// name of 1 to 31 characters), then body(file).
template <typename Body>
ULONG FileCall(HAPPLICATION handle, const char* name, Body&& body) {
  return TokenCall([&]() {
    return WithSelectedApplication(handle, [&](const ApplicationContext& application) -> ULONG {
      size_t length = 0;
      if (!NameLength(name, &length)) return SAR_INVALIDPARAMERR;
      return body(NamedFile{application, name, length});
    });
  });
}

}  // namespace
}  // namespace velm::skf

using velm::link::CommandFrame;
using velm::skf::FileCall;
using velm::skf::NamedFile;

extern "C" {

ULONG DEVAPI SKF_CreateFile(HAPPLICATION hApplication, LPSTR szFileName, ULONG ulFileSize, ULONG ulReadRights,
                            ULONG ulWriteRights) {
  return FileCall(hApplication, szFileName, [&](const NamedFile& file) -> ULONG {
    if (ulFileSize == 0 || ulFileSize > velm::skf::kMaxFileSize) return SAR_INVALIDPARAMERR;
    CommandFrame frame(0xc9);
    file.AppendTo(frame).U32(ulFileSize).U32(ulReadRights).U32(ulWriteRights);
    return velm::link::ExchangeForStatus(file.path(), frame);
  });
}

ULONG DEVAPI SKF_DeleteFile(HAPPLICATION hApplication, LPSTR szFileName) {
  return FileCall(hApplication, szFileName, [&](const NamedFile& file) {
    CommandFrame frame(0xca);
    file.AppendTo(frame);
    return velm::link::ExchangeForStatus(file.path(), frame);
  });
}

ULONG DEVAPI SKF_EnumFiles(HAPPLICATION hApplication, LPSTR szFileList, ULONG* pulSize) {
  using namespace velm::skf;
  return TokenCall([&]() {
    return WithSelectedApplication(hApplication, [&](const ApplicationContext& application) -> ULONG {
      if (pulSize == nullptr) return SAR_INVALIDPARAMERR;
      std::vector<std::string> names;
      ULONG result = CollectSlotNames(ApplicationPath(application), 0xcb, kFileSlots, &names);
      if (result != SAR_OK) return result;
      return BuildNameList(names, szFileList, pulSize);
    });
  });
}

ULONG DEVAPI SKF_GetFileInfo(HAPPLICATION hApplication, LPSTR szFileName, FILEATTRIBUTE* pFileInfo) {
  return FileCall(hApplication, szFileName, [&](const NamedFile& file) -> ULONG {
    if (pFileInfo == nullptr) return SAR_INVALIDPARAMERR;
    CommandFrame frame(0xcc);
    file.AppendTo(frame);
    velm::link::Response response(46);
    ULONG result = velm::link::ExchangeCommand(file.path(), frame, &response);
    if (result != SAR_OK) return result;
    std::memcpy(pFileInfo->FileName, response.At(2), sizeof(pFileInfo->FileName));
    pFileInfo->FileSize = response.U32(34);
    pFileInfo->ReadRights = response.U32(38);
    pFileInfo->WriteRights = response.U32(42);
    return SAR_OK;
  });
}

ULONG DEVAPI SKF_ReadFile(HAPPLICATION hApplication, LPSTR szFileName, ULONG ulOffset, ULONG ulSize,
                          BYTE* pbOutData, ULONG* pulOutLen) {
  return FileCall(hApplication, szFileName, [&](const NamedFile& file) -> ULONG {
    if (pulOutLen == nullptr) return SAR_INVALIDPARAMERR;
    if (pbOutData == nullptr) {
      if (ulSize != 0) return SAR_INVALIDPARAMERR;
      *pulOutLen = 0;
      return SAR_OK;
    }
    if (*pulOutLen < ulSize) {
      *pulOutLen = ulSize;
      return SAR_BUFFER_TOO_SMALL;
    }
    // The exact range is asked for; one that runs past the end of the file
    // is refused by the token's status word.
    ULONG result = velm::link::ReadInChunks(
        file.path(), 0xcd, ulSize, velm::skf::kReadChunk, 2,
        [&](CommandFrame& frame, uint32_t offset, uint32_t chunk) {
          file.AppendTo(frame).U32(ulOffset + offset).U8(static_cast<uint8_t>(chunk));
        },
        pbOutData);
    if (result != SAR_OK) return result;
    *pulOutLen = ulSize;
    return SAR_OK;
  });
}

ULONG DEVAPI SKF_WriteFile(HAPPLICATION hApplication, LPSTR szFileName, ULONG ulOffset, BYTE* pbData,
                           ULONG ulSize) {
  return FileCall(hApplication, szFileName, [&](const NamedFile& file) -> ULONG {
    if (pbData == nullptr && ulSize > 0) return SAR_INVALIDPARAMERR;
    // No file holds more than kMaxFileSize bytes: a larger range is refused
    // before any of the caller's bytes are read, and offsets cannot wrap.
    if (ulSize > velm::skf::kMaxFileSize || ulOffset > velm::skf::kMaxFileSize - ulSize) return SAR_INVALIDPARAMERR;
    return velm::link::WriteInChunks(file.path(), 0xce, ulSize, velm::skf::kWriteChunk,
                                     [&](CommandFrame& frame, uint32_t offset, uint32_t chunk) {
                                       file.AppendTo(frame)
                                           .U32(ulOffset + offset)
                                           .U8(static_cast<uint8_t>(chunk))
                                           .Bytes(pbData + offset, chunk);
                                     });
  });
}

}  // extern "C"
