#include "token/daemon/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velm::token {

const char kUsage[] =
    "Usage: velm-tokend --state FILE [options]\n"
    "A software Velm token: it publishes a socket in the token directory and\n"
    "answers the library exactly as the USB token does.\n"
    "\n"
    "  --state FILE         the token's state file (required)\n"
    "  --dir DIR            token directory (default: $VELMSKF_TOKEN_DIR, else\n"
    "                       $XDG_RUNTIME_DIR/velmskf, else /tmp/velmskf-UID)\n"
    "  --name NAME          socket name in the directory (default: the state\n"
    "                       file's base name)\n"
    "  --init               create the state file if it does not exist, holding\n"
    "                       the application \"VelmApplication\"\n"
    "  --vid N, --pid N     vendor and product id of a new token (0x3689, 0x8762)\n"
    "  --id-version N       ID version of a new token (26)\n"
    "  --serial HEX32       serial number of a new token (default: random)\n"
    "  --report-length N    feature report length of a new token, 8-512 (512)\n"
    "  --test-only-fast-pin-kdf\n"
    "                       for test suites only: PINs wrap the token key with\n"
    "                       a few key-derivation rounds instead of 100,000, so\n"
    "                       a copied state file gives PINs and keys away. Such\n"
    "                       a state file is refused without this option\n"
    "  --help               show this text\n"
    "Numbers are decimal or 0x-hexadecimal. A new token's PINs and device key\n"
    "come from VELM_TOKEND_ADMIN_PIN (40967215), VELM_TOKEND_USER_PIN (947) and\n"
    "VELM_TOKEND_DEVAUTH_KEY (32 hex digits; default \"1234567812345678\").\n";

namespace {

bool ParseNumber(const char* text, uint32_t max, uint32_t* out) {
  if (text == nullptr || *text == '\0' || *text == '-' || *text == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 0);
  if (errno != 0 || *end != '\0' || v > max) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool ParseHex(const char* text, uint8_t* out, size_t n) {
  if (text == nullptr || std::strlen(text) != 2 * n) return false;
  for (size_t i = 0; i < n; ++i) {
    char byte[3] = {text[2 * i], text[2 * i + 1], '\0'};
    char* end = nullptr;
    if (!std::isxdigit(static_cast<unsigned char>(byte[0])) || !std::isxdigit(static_cast<unsigned char>(byte[1]))) {
      return false;
    }
    out[i] = static_cast<uint8_t>(std::strtoul(byte, &end, 16));
  }
  return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    auto number = [&](uint32_t max, uint32_t* out) {
      const char* text = value();
      if (ParseNumber(text, max, out)) return true;
      *error = "bad value for " + arg + ": " + (text ? text : "(missing)");
      return false;
    };
    uint32_t n = 0;
    if (arg == "--help" || arg == "-h") {
      options->help = true;
    } else if (arg == "--init") {
      options->init = true;
    } else if (arg == "--test-only-fast-pin-kdf") {
      options->test_only_fast_pin_kdf = true;
    } else if (arg == "--state" || arg == "--dir" || arg == "--name") {
      const char* text = value();
      if (text == nullptr || *text == '\0') {
        *error = arg + " needs a value";
        return false;
      }
      (arg == "--state" ? options->state_file : arg == "--dir" ? options->directory : options->name) = text;
    } else if (arg == "--vid" || arg == "--pid") {
      if (!number(0xffff, &n)) return false;
      (arg == "--vid" ? options->vendor : options->product) = static_cast<uint16_t>(n);
    } else if (arg == "--id-version") {
      if (!number(0xff, &n)) return false;
      options->id_version = static_cast<uint8_t>(n);
    } else if (arg == "--report-length") {
      if (!number(512, &n)) return false;
      if (n < 8) {
        *error = "--report-length must be 8 to 512";
        return false;
      }
      options->report_length = static_cast<uint16_t>(n);
    } else if (arg == "--serial") {
      const char* text = value();
      if (!ParseHex(text, options->serial.data(), options->serial.size())) {
        *error = "--serial needs 32 hexadecimal digits";
        return false;
      }
      options->have_serial = true;
    } else {
      *error = "unknown option " + arg;
      return false;
    }
  }
  if (!options->help && options->state_file.empty()) {
    *error = "--state FILE is required";
    return false;
  }
  if (options->name.empty() && !options->state_file.empty()) {
    std::string base = options->state_file.substr(options->state_file.rfind('/') + 1);
    options->name = base;
  }
  if (options->name.find('/') != std::string::npos || options->name.size() > 32 || options->name == "." ||
      options->name == ".." || options->name == "ex_sim") {
    *error = "bad token name \"" + options->name + "\" (at most 32 characters, no '/')";
    return false;
  }
  return true;
}

}  // namespace velm::token
