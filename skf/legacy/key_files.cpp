#include "skf/legacy/key_files.h"

#include <fcntl.h>
#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "skf/legacy/legacy_status.h"

namespace velm::legacy {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

ossl::Bio MemoryBio(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
  return ossl::Bio(BIO_new_mem_buf(data, static_cast<int>(size)));
}

bool ReadFully(int fd, uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

constexpr char kPemMarker[] = "-----BEGIN ";

bool HoldsPemMarker(const uint8_t* data, size_t size) {
  constexpr size_t kMarkerLength = sizeof(kPemMarker) - 1;
  for (size_t i = 0; i + kMarkerLength <= size; ++i) {
    if (std::memcmp(data + i, kPemMarker, kMarkerLength) == 0) return true;
  }
  return false;
}

// A SEQUENCE tag and a length that fits the bytes, as every DER key has.
bool StartsWithDerSequence(const uint8_t* data, size_t size) {
  if (size == 0 || data[0] != (V_ASN1_SEQUENCE | V_ASN1_CONSTRUCTED) ||
      size > static_cast<size_t>(std::numeric_limits<long>::max())) {
    return false;
  }
  const unsigned char* p = data;
  long length = 0;
  int tag = 0, xclass = 0;
  bool ok = (ASN1_get_object(&p, &length, &tag, &xclass, static_cast<long>(size)) & 0x80) == 0;
  ERR_clear_error();
  return ok;
}

}  // namespace

int NoPassword(char*, int, int, void*) { return 0; }

FileRead ReadWholeFile(const char* path, SecureBytes* out) {
  FileDescriptor file(open(path, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return FileRead::kOpenFailed;
  struct stat st {};
  if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<uint64_t>(st.st_size) > std::numeric_limits<uint32_t>::max()) {
    return FileRead::kBadSize;
  }
  SecureBytes bytes;
  try {
    bytes.resize(static_cast<size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    return FileRead::kNoMemory;
  }
  if (!ReadFully(file.get(), bytes.data(), bytes.size())) return FileRead::kShortRead;
  *out = std::move(bytes);
  return FileRead::kOk;
}

int ReadFileForSoftwareCrypto(const char* path, SecureBytes* out) {
  if (path == nullptr || out == nullptr) return kNullArgument;
  switch (ReadWholeFile(path, out)) {
    case FileRead::kOk: return kOk;
    case FileRead::kOpenFailed: return kFileOpenFailed;
    case FileRead::kNoMemory: return kNullArgument;
    default: return kFileReadFailed;
  }
}

ossl::Pkey ParsePrivateKey(const uint8_t* data, size_t size) {
  // OpenSSL's key decoders cost milliseconds to set up: they run only on
  // bytes that hold a PEM block, or that start with a DER SEQUENCE.
  ossl::Pkey key;
  if (HoldsPemMarker(data, size)) {
    if (ossl::Bio bio = MemoryBio(data, size)) {
      key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassword, nullptr));
    }
  }
  if (!key && StartsWithDerSequence(data, size)) {
    const unsigned char* p = data;
    key.reset(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(size)));
  }
  ERR_clear_error();  // a failed first attempt leaves nothing behind for the caller
  return key;
}

ossl::Pkey ParseCertificatePublicKey(const uint8_t* data, size_t size) {
  ossl::X509Ptr certificate;
  if (ossl::Bio bio = MemoryBio(data, size)) {
    certificate.reset(PEM_read_bio_X509(bio.get(), nullptr, NoPassword, nullptr));
  }
  if (!certificate && size <= static_cast<size_t>(std::numeric_limits<long>::max())) {
    const unsigned char* p = data;
    certificate.reset(d2i_X509(nullptr, &p, static_cast<long>(size)));
  }
  ossl::Pkey key;
  if (certificate) key.reset(X509_get_pubkey(certificate.get()));
  ERR_clear_error();
  return key;
}

int LoadPrivateKeyFile(const char* path, ossl::Pkey* key) {
  SecureBytes bytes;
  if (ReadWholeFile(path, &bytes) != FileRead::kOk) return kFileOpenFailed;
  *key = ParsePrivateKey(bytes.data(), bytes.size());
  return *key ? kOk : kFileOpenFailed;
}

}  // namespace velm::legacy
