#include "token/daemon/server.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/virtual_wire.h"
#include "token/daemon/report_descriptor.h"

namespace velm::token {
namespace {

constexpr size_t kMaxConnections = 256;
constexpr uint8_t kOutputReportId = 2;
constexpr uint8_t kScsiCheckCondition = 2;

struct Connection {
  int fd = -1;
  SecureBytes answer;
  bool has_answer = false;
};

bool FillAddress(const std::string& path, struct sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// True when a token process is answering on path.
bool SomeoneListens(const struct sockaddr_un& address) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool alive = connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return alive;
}

// Non-blocking: a client that does not read its answers is dropped rather
// than stalling every other client.
bool SendReply(int fd, const std::vector<uint8_t>& packet) {
  ssize_t sent = send(fd, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return sent == static_cast<ssize_t>(packet.size());
}

class ConnectionHandler {
 public:
  ConnectionHandler(Engine& engine, SecureBytes& last_answer)
      : engine_(engine), last_answer_(last_answer), info_(BuildInfo(engine.state().identity)) {}

  // Handles one packet; false when the connection should be dropped.
  bool Handle(Connection& conn, const std::vector<uint8_t>& packet) {
    if (packet.empty()) return false;
    switch (packet[0]) {
      case wire::kInfo: return SendReply(conn.fd, Info());
      case wire::kSetFeature: return SendReply(conn.fd, SetFeature(conn, packet));
      case wire::kGetFeature: return SendReply(conn.fd, GetFeature(conn, packet));
      case wire::kScsi: return SendReply(conn.fd, Scsi(conn, packet));
      default: return false;
    }
  }

  // The token's identity and report descriptor (the info packet).
  const std::vector<uint8_t>& Info() const { return info_; }

 private:
  static std::vector<uint8_t> BuildInfo(const Identity& id) {
    std::vector<uint8_t> descriptor = BuildReportDescriptor(id.report_length);
    std::vector<uint8_t> reply{wire::kInfo};
    wire::PutU16(&reply, id.vendor);
    wire::PutU16(&reply, id.product);
    wire::PutU16(&reply, static_cast<uint16_t>(descriptor.size()));
    reply.insert(reply.end(), descriptor.begin(), descriptor.end());
    return reply;
  }

  void RunFrame(Connection& conn, const uint8_t* frame, size_t size) {
    conn.answer = engine_.Process(frame, size);
    conn.has_answer = true;
    last_answer_ = conn.answer;
  }

  // The first length bytes of the connection's answer, zero padded.
  void AppendAnswer(const Connection& conn, size_t length, std::vector<uint8_t>* out) {
    const SecureBytes& answer = conn.has_answer ? conn.answer : last_answer_;
    size_t copied = std::min(length, answer.size());
    out->insert(out->end(), answer.data(), answer.data() + copied);
    out->resize(out->size() + (length - copied), 0);
  }

  std::vector<uint8_t> SetFeature(Connection& conn, const std::vector<uint8_t>& packet) {
    size_t report_length = packet.size() - 1;
    bool ok = report_length >= 2 && report_length <= wire::kMaxReportLength && packet[1] == kOutputReportId;
    if (ok) RunFrame(conn, packet.data() + 2, report_length - 1);
    return {wire::kSetFeature, static_cast<uint8_t>(ok ? 0 : 1)};
  }

  std::vector<uint8_t> GetFeature(const Connection& conn, const std::vector<uint8_t>& packet) {
    if (packet.size() != 4) return {wire::kGetFeature, 1};
    size_t length = wire::GetU16(packet.data() + 1);
    if (length == 0 || length > wire::kMaxReportLength) return {wire::kGetFeature, 1};
    std::vector<uint8_t> reply{wire::kGetFeature, 0};
    AppendAnswer(conn, length, &reply);
    return reply;
  }

  // The two vendor commands: DD FE (request out, length in CDB bytes 3-4)
  // and D1 FE (answer in, length in CDB bytes 5-6). Byte 0 of the request
  // is not interpreted.
  std::vector<uint8_t> Scsi(Connection& conn, const std::vector<uint8_t>& packet) {
    wire::ScsiMessage message;
    if (!wire::DecodeScsi(packet.data(), packet.size(), &message)) return {wire::kScsi, kScsiCheckCondition};
    const uint8_t* cdb = message.cdb;
    bool is_write = cdb[0] == 0xdd && cdb[1] == 0xfe && message.direction == wire::kDataOut &&
                    static_cast<uint32_t>(cdb[3] | (cdb[4] << 8)) == message.length && message.length >= 2;
    bool is_read = cdb[0] == 0xd1 && cdb[1] == 0xfe && message.direction == wire::kDataIn &&
                   static_cast<uint32_t>(cdb[5] | (cdb[6] << 8)) == message.length;
    std::vector<uint8_t> reply{wire::kScsi, static_cast<uint8_t>(is_write || is_read ? 0 : kScsiCheckCondition)};
    if (is_write) RunFrame(conn, message.data.data() + 1, message.data.size() - 1);
    if (message.direction == wire::kDataIn) {
      if (is_read) {
        AppendAnswer(conn, message.length, &reply);
      } else {
        reply.resize(reply.size() + message.length, 0);
      }
    }
    SecureWipe(message.data.data(), message.data.size());
    return reply;
  }

  Engine& engine_;
  SecureBytes& last_answer_;
  const std::vector<uint8_t> info_;
};

int MakeSignalFd() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return -1;
  return signalfd(-1, &signals, SFD_CLOEXEC);
}

}  // namespace

Server::~Server() {
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(socket_path_.c_str());
  }
}

bool Server::Listen(const std::string& socket_path, std::string* error) {
  struct sockaddr_un address;
  if (!FillAddress(socket_path, &address)) {
    *error = "socket path " + socket_path + " is too long";
    return false;
  }
  struct stat st {};
  if (lstat(socket_path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *error = socket_path + " exists and is not a socket";
      return false;
    }
    if (SomeoneListens(address)) {
      *error = "a token is already answering at " + socket_path;
      return false;
    }
    unlink(socket_path.c_str());  // left behind by a token that died
  }
  listen_fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0 ||
      bind(listen_fd_, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) != 0) {
    *error = "cannot bind " + socket_path + ": " + std::strerror(errno);
    if (listen_fd_ >= 0) close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  socket_path_ = socket_path;
  chmod(socket_path.c_str(), 0600);
  if (listen(listen_fd_, 64) != 0) {
    *error = std::string("cannot listen: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool Server::Run(std::string* error) {
  int signal_fd = MakeSignalFd();
  if (signal_fd < 0) {
    *error = std::string("cannot watch signals: ") + std::strerror(errno);
    return false;
  }
  SecureBytes last_answer;
  ConnectionHandler handler(engine_, last_answer);
  std::vector<Connection> connections;
  std::vector<uint8_t> packet;
  std::vector<struct pollfd> fds;  // kept across turns: no allocation per turn
  fds.reserve(2 + kMaxConnections);
  for (;;) {
    fds.clear();
    fds.push_back({signal_fd, POLLIN, 0});
    fds.push_back({listen_fd_, POLLIN, 0});
    for (const Connection& conn : connections) fds.push_back({conn.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      *error = std::string("poll: ") + std::strerror(errno);
      close(signal_fd);
      return false;
    }
    if (fds[0].revents != 0) break;  // SIGTERM or SIGINT
    // Serve the connections that were polled before accepting new ones.
    for (size_t i = connections.size(); i-- > 0;) {
      if (fds[2 + i].revents == 0) continue;
      bool keep = wire::ReceivePacket(connections[i].fd, &packet, 0) == wire::ReceiveResult::kOk &&
                  handler.Handle(connections[i], packet);
      SecureWipe(packet.data(), packet.size());
      if (!keep) {
        close(connections[i].fd);
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (fds[1].revents & POLLIN) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0 && connections.size() >= kMaxConnections) {
        close(fd);
      } else if (fd >= 0 && SendReply(fd, handler.Info())) {
        // The identity goes out unasked: it saves every exchange a round trip.
        connections.push_back(Connection{fd, SecureBytes(), false});
      } else if (fd >= 0) {
        close(fd);
      }
    }
  }
  for (Connection& conn : connections) close(conn.fd);
  close(signal_fd);
  return true;
}

}  // namespace velm::token
