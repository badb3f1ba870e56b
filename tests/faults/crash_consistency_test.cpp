// velm-tokend killed with SIGKILL at random moments while a client sends
// commands that change it. Every change the token acknowledged must be in
// the state it loads when it starts again; the one change in flight at the
// kill may or may not be; nothing else may differ.
//
// VELM_CRASH_KILLS sets the number of kills (50 by default),
// VELM_CRASH_SEED the seed (random by default; printed on failure).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "tests/token/token_fixture.h"

namespace velm::testing {
namespace {

constexpr uint32_t kJournalSize = 256;
constexpr uint32_t kJournalRecord = 16;
constexpr int kSpareFiles = 5;  // "f0".."f4", besides the journal
constexpr uint8_t kMaxRetries = 6;
const std::string kJournal = "journal";
const std::string kOtherPin = "52318";
const std::string kWrongPin = "000000";
constexpr int kMaxKillDelayUs = 80000;

// What the token holds, as far as the client can tell.
struct TokenModel {
  Bytes journal = Bytes(kJournalSize, 0);
  std::set<std::string> files;  // besides the journal
  std::string user_pin = kUserPin;
  uint8_t user_remaining = kMaxRetries;
  bool default_pin = true;

  bool operator==(const TokenModel& o) const {
    return journal == o.journal && files == o.files && user_pin == o.user_pin &&
           user_remaining == o.user_remaining && default_pin == o.default_pin;
  }
};

std::string Describe(const TokenModel& m) {
  std::ostringstream out;
  out << "files {";
  for (const std::string& f : m.files) out << " " << f;
  out << " } retries " << int(m.user_remaining) << " default " << m.default_pin << " pin "
      << (m.user_pin == kUserPin ? "first" : "second") << " journal";
  for (uint32_t at = 0; at < kJournalSize; at += kJournalRecord) out << " " << int(m.journal[at]);
  return out.str();
}

Bytes Name(const std::string& name) { return Concat({{static_cast<uint8_t>(name.size())}, Text(name)}); }
Bytes VerifyFrame(const std::string& pin) {
  return Concat({{0xb5, kUser, static_cast<uint8_t>(pin.size())}, Text(pin)});
}

// One changing command, what it must answer, and what the token holds
// once it is done.
struct Change {
  const char* what;
  Bytes frame;
  size_t answer_size = 2;
  int16_t status = 0;
  std::optional<uint8_t> answer_byte;  // the byte after the status word
  TokenModel after;
  bool logged_in_after = true;
};

Change WriteJournal(const TokenModel& m, uint32_t sequence) {
  Change c{"journal write", {}, 2, 0, {}, m, true};
  uint32_t offset = (sequence % (kJournalSize / kJournalRecord)) * kJournalRecord;
  Bytes record(kJournalRecord);
  for (uint32_t i = 0; i < kJournalRecord; ++i) record[i] = static_cast<uint8_t>(sequence >> (8 * (i % 4)));
  std::copy(record.begin(), record.end(), c.after.journal.begin() + offset);
  c.frame = Concat({{0xce}, Name(kJournal), Le32(offset), {static_cast<uint8_t>(record.size())}, record});
  return c;
}

Change CreateOrDeleteFile(const TokenModel& m, int index) {
  std::string name = "f" + std::to_string(index);
  Change c{"file create", {}, 2, 0, {}, m, true};
  if (m.files.count(name) != 0) {
    c.what = "file delete";
    c.after.files.erase(name);
    c.frame = Concat({{0xca}, Name(name)});
  } else {
    c.after.files.insert(name);
    c.frame = Concat({{0xc9}, Name(name), Le32(8), Le32(0xff), Le32(0xff)});
  }
  return c;
}

Change VerifyWrong(const TokenModel& m) {
  Change c{"wrong PIN", VerifyFrame(kWrongPin), 3, -24, {}, m, false};
  c.after.user_remaining = static_cast<uint8_t>(m.user_remaining - 1);
  c.answer_byte = c.after.user_remaining;
  return c;
}

Change VerifyRight(const TokenModel& m) {
  Change c{"right PIN", VerifyFrame(m.user_pin), 3, 0, kMaxRetries, m, true};
  c.after.user_remaining = kMaxRetries;
  return c;
}

Change ChangePin(const TokenModel& m) {
  Change c{"PIN change", {}, 3, 0, kMaxRetries, m, true};
  c.after.user_pin = m.user_pin == kUserPin ? kOtherPin : kUserPin;
  c.after.user_remaining = kMaxRetries;
  c.after.default_pin = false;
  c.frame = Concat({{0xbc, kUser, static_cast<uint8_t>(c.after.user_pin.size())}, Text(c.after.user_pin)});
  return c;
}

// Kills a process with SIGKILL after a delay, from its own thread; joins on
// destruction. Notes whether the process was already gone by itself.
class DelayedKill {
 public:
  DelayedKill(pid_t pid, std::chrono::microseconds delay)
      : thread_([this, pid, delay] {
          std::this_thread::sleep_for(delay);
          siginfo_t info{};
          // WNOWAIT: look without reaping; the TokenProcess reaps it.
          waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
          died_by_itself_ = info.si_pid != 0;
          kill(pid, SIGKILL);
        }) {}
  ~DelayedKill() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  bool died_by_itself() {
    Join();
    return died_by_itself_;
  }

 private:
  bool died_by_itself_ = false;
  std::thread thread_;
};

int KillCount() {
  const char* text = std::getenv("VELM_CRASH_KILLS");
  return text != nullptr ? std::atoi(text) : 50;
}

uint32_t Seed() {
  const char* text = std::getenv("VELM_CRASH_SEED");
  return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

class CrashConsistencyTest : public ::testing::Test {
 protected:
  // A new token holding an empty journal that only the user may write;
  // from here on it starts without --init.
  void SetUp() override {
    {
      TokenProcess init(dir_, "tok");
      std::string path = init.socket_path();
      ASSERT_EQ(SendFrame(path, {0xd8, 0}, 2).status(), 0);
      ASSERT_EQ(SendFrame(path, VerifyFrame(kUserPin), 3).status(), 0);
      Bytes create = Concat({{0xc9}, Name(kJournal), Le32(kJournalSize), Le32(0xff), Le32(0x10)});
      ASSERT_EQ(SendFrame(path, create, 2).status(), 0);
    }
    token_.emplace(dir_, "tok", std::vector<std::string>{});
  }

  TokenAnswer Send(const Bytes& frame, size_t m = 2) { return SendFrame(token_->socket_path(), frame, m); }

  // Reads what the restarted token holds; the PIN is found by verifying the
  // candidates in turn (a wrong candidate costs a retry, the right one
  // restores them, so the counter is read first).
  void Observe(const std::vector<std::string>& pins, TokenModel* seen) {
    ASSERT_EQ(Send({0xd8, 0}).status(), 0) << "select";
    TokenAnswer info = Send({0xbb, kUser}, 5);
    ASSERT_EQ(info.status(), 0);
    ASSERT_EQ(info.bytes[2], kMaxRetries);
    seen->user_remaining = info.bytes[3];
    seen->default_pin = info.bytes[4] != 0;
    bool journal_found = false;
    for (uint8_t slot = 0; slot < 8; ++slot) {
      TokenAnswer file = Send({0xcb, slot}, 35);
      ASSERT_EQ(file.status(), 0);
      if (file.bytes[2] == 0) continue;
      const char* field = reinterpret_cast<const char*>(&file.bytes[3]);
      std::string name(field, strnlen(field, 32));
      if (name == kJournal) {
        journal_found = true;
      } else {
        seen->files.insert(name);
      }
    }
    ASSERT_TRUE(journal_found);
    for (uint32_t offset = 0; offset < kJournalSize; offset += 128) {
      TokenAnswer chunk = Send(Concat({{0xcd}, Name(kJournal), Le32(offset), {128}}), 130);
      ASSERT_EQ(chunk.status(), 0);
      std::copy(chunk.bytes.begin() + 2, chunk.bytes.end(), seen->journal.begin() + offset);
    }
    for (const std::string& pin : pins) {
      TokenAnswer verified = Send(VerifyFrame(pin), 3);
      if (verified.status() == 0) {
        seen->user_pin = pin;
        return;
      }
    }
    FAIL() << "no candidate PIN opens the token";
  }

  // After a restart: the token holds the acknowledged state, or that state
  // with the change in flight at the kill. Adopts what it holds; the user
  // is then logged in.
  void Recover(TokenModel* model, const std::optional<TokenModel>& in_flight) {
    std::vector<std::string> pins{model->user_pin};
    if (in_flight && in_flight->user_pin != model->user_pin) pins.push_back(in_flight->user_pin);
    TokenModel seen;
    ASSERT_NO_FATAL_FAILURE(Observe(pins, &seen));
    bool acknowledged = seen == *model;
    bool with_in_flight = in_flight && seen == *in_flight;
    ASSERT_TRUE(acknowledged || with_in_flight) << "token holds: " << Describe(seen) << "\nacknowledged: "
                                                << Describe(*model) << "\nin flight: "
                                                << (in_flight ? Describe(*in_flight) : "none");
    *model = seen;
    model->user_remaining = kMaxRetries;  // the verification restored them
  }

  Change Next(const TokenModel& model, bool logged_in) {
    if (!logged_in) return VerifyRight(model);
    int pick = std::uniform_int_distribution<int>(0, 99)(random_);
    if (pick < 45) return WriteJournal(model, sequence_++);
    if (pick < 70) return CreateOrDeleteFile(model, std::uniform_int_distribution<int>(0, kSpareFiles - 1)(random_));
    if (pick < 82 && model.user_remaining > 3) return VerifyWrong(model);
    if (pick < 90) return VerifyRight(model);
    return ChangePin(model);
  }

  // Sends changes until the token is killed (answers < 0), or until it has
  // acknowledged that many; sets the change in flight at a kill.
  void SendChanges(TokenModel* model, std::optional<TokenModel>* in_flight, int answers) {
    bool logged_in = true;
    for (int answered = 0; answers < 0 || answered < answers; ++answered) {
      Change change = Next(*model, logged_in);
      TokenAnswer answer = Send(change.frame, change.answer_size);
      if (answer.link_status != 0) {
        *in_flight = change.after;
        return;
      }
      ASSERT_EQ(answer.status(), change.status) << change.what;
      if (change.answer_byte) {
        ASSERT_EQ(answer.bytes[2], *change.answer_byte) << change.what;
      }
      *model = change.after;
      logged_in = change.logged_in_after;
      ++acknowledged_;
    }
  }

  TokenDirectory dir_;
  std::optional<TokenProcess> token_;
  std::mt19937 random_;
  uint32_t sequence_ = 1;
  int acknowledged_ = 0;
};

TEST_F(CrashConsistencyTest, AcknowledgedChangesSurviveSigkill) {
  uint32_t seed = Seed();
  random_.seed(seed);
  SCOPED_TRACE("VELM_CRASH_SEED=" + std::to_string(seed));
  TokenModel model;
  std::optional<TokenModel> in_flight;
  const int kills = KillCount();
  for (int kill = 0; kill < kills; ++kill) {
    SCOPED_TRACE("restart " + std::to_string(kill));
    ASSERT_TRUE(token_->Start()) << "the state does not load: " << token_->ready_line();
    ASSERT_NO_FATAL_FAILURE(Recover(&model, in_flight));
    in_flight.reset();
    if (kill % 2 == 0) {
      // At a random moment, mostly in the middle of a command.
      std::chrono::microseconds delay(std::uniform_int_distribution<int>(0, kMaxKillDelayUs)(random_));
      DelayedKill killer(token_->pid(), delay);
      ASSERT_NO_FATAL_FAILURE(SendChanges(&model, &in_flight, -1));
      ASSERT_FALSE(killer.died_by_itself()) << "the token ended before it was killed";
    } else {
      // Right after an answer: what it acknowledged must already be stored.
      ASSERT_NO_FATAL_FAILURE(SendChanges(&model, &in_flight, std::uniform_int_distribution<int>(1, 6)(random_)));
    }
    token_->Kill();
  }
  ASSERT_TRUE(token_->Start());
  ASSERT_NO_FATAL_FAILURE(Recover(&model, in_flight));
  std::printf("%d kills, %d acknowledged changes\n", kills, acknowledged_);
}

}  // namespace
}  // namespace velm::testing
