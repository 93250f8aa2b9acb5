#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/socket.h>
#include <grp.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstring>

#include "claude/private_socket.hpp"
#include "claude/permission_bridge.hpp"
#include "claude/bridge_test_support.hpp"

namespace quorvanta::claude {
namespace {

using namespace test;

const std::string kListenerToken(64, 'a');

class PermissionListenerTest : public ::testing::Test {
 protected:
  // The time a connection's first line may take.
  virtual std::chrono::milliseconds first_line_time() const { return kAuthenticationTimeLimit; }

  void SetUp() override {
    auto socket = listen_on_private_socket();
    ASSERT_TRUE(socket) << socket.error();
    socket_ = socket->path;
    auto started = listen_for_permission_requests(std::move(*socket), app_.handle, "s1", slot_,
                                                  kListenerToken, first_line_time());
    ASSERT_TRUE(started) << started.error();
    listener_.emplace(std::move(*started));
  }

  bool slot_filled() {
    auto slot = slot_->lock();
    return slot->has_value();
  }

  bool wait_for_slot(bool filled) {
    for (int tries = 0; tries < 500; ++tries) {
      if (slot_filled() == filled) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Sends a request and waits for its event: true when the connection is served.
  bool request_arrives(int fd, const std::string& request_id) {
    const auto before = app_.events.events().size();
    send_text(fd, R"({"data":{},"request_id":")" + request_id + R"(","type":"request"})" "\n");
    const auto events = wait_for_events(app_.events, before + 1, 3000ms);
    return events.size() == before + 1 && events.back().second["requestId"] == request_id;
  }

  testing::TestApp app_;
  BridgeStreamSlot slot_ = std::make_shared<BridgeStream>();
  std::filesystem::path socket_;
  std::optional<PermissionListener> listener_;
};

// One listener serves the rows in turn: a refusal closes that connection
// only, without a word, and the next client is heard.
TEST_F(PermissionListenerTest, FirstLineIsBoundedAndMustCarryTheToken) {
  const std::string valid = authenticate_line(kListenerToken);
  const std::string padding(1024 - valid.size(), ' ');
  const std::string fits = valid.substr(0, valid.size() - 1) + padding + "\n";
  ASSERT_EQ(fits.size(), 1024u);
  std::string wrong_character = valid;
  wrong_character[wrong_character.find(kListenerToken) + 63] = 'b';
  struct Case {
    std::string name;
    std::string bytes;
    bool end_after = false;  // the client closes its side after the bytes
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"1024 bytes with the line feed", fits, false, true},
      {"1025 bytes", " " + fits, false, false},
      {"complete JSON, no line feed, then end", valid.substr(0, valid.size() - 1), true, false},
      {"one character differs", wrong_character, false, false},
      {"empty token", authenticate_line(""), false, false},
      {"the token less its last character", authenticate_line(kListenerToken.substr(0, 63)), false, false},
      {"the token and one character more", authenticate_line(kListenerToken + "a"), false, false},
      {"numeric token", R"({"token":1234,"type":"authenticate"})" "\n", false, false},
      {"another type", R"({"token":")" + kListenerToken + R"(","type":"request"})" "\n", false, false},
      {"not JSON", "token " + kListenerToken + "\n", false, false},
      {"carriage return before the line feed", valid.substr(0, valid.size() - 1) + "\r\n", false,
       true},
  };
  int served = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = connect_client(socket_);
    send_text(client.get(), c.bytes);
    if (c.end_after) ::shutdown(client.get(), SHUT_WR);
    if (c.accepted) {
      EXPECT_TRUE(request_arrives(client.get(), "r" + std::to_string(served++)));
    } else {
      EXPECT_TRUE(closed_by_peer(client.get(), 3000ms));
    }
  }
  EXPECT_EQ(app_.events.events().size(), static_cast<std::size_t>(served));
}

// The first line has two seconds in all, however slowly it comes.
TEST_F(PermissionListenerTest, SilentAndTricklingClientsAreDroppedAndTheNextIsHeard) {
  auto silent = connect_client(socket_);
  EXPECT_TRUE(closed_by_peer(silent.get(), 3500ms));

  auto trickling = connect_client(socket_);
  const std::string line = authenticate_line(kListenerToken);
  bool dropped = false;
  for (std::size_t sent = 0; sent < line.size() - 1 && !dropped; ++sent) {
    send_text(trickling.get(), line.substr(sent, 1));
    dropped = closed_by_peer(trickling.get(), 400ms);
  }
  EXPECT_TRUE(dropped);

  auto next = connect_client(socket_);
  send_text(next.get(), line);
  EXPECT_TRUE(request_arrives(next.get(), "after"));
}

// A listener whose clients may take ten minutes over their first line, so
// that no idle client is dropped while a test runs, however slow the machine.
class PatientPermissionListenerTest : public PermissionListenerTest {
 protected:
  std::chrono::milliseconds first_line_time() const override { return 10min; }
};

// Clients that connect and say nothing hold no one else up, however many:
// with a thousand from another process accepted and waiting, an approval
// arrives while every one of them is still open. A listener that heard its
// clients in turn would keep the approval until the idle ones ran out of
// time (ten minutes here); one that made room by closing them would leave
// fewer than a thousand open.
TEST_F(PatientPermissionListenerTest, IdleConnectionsDoNotDelayAnAuthenticatedRequest) {
  constexpr int kIdle = 1000;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_.native().size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_.c_str(), socket_.native().size() + 1);
  int ready[2];
  int check[2];
  int open_count[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(check), 0);
  ASSERT_EQ(::pipe(open_count), 0);
  const pid_t crowd = ::fork();
  ASSERT_GE(crowd, 0);
  if (crowd == 0) {  // system calls only, after a fork in a process with threads
    static pollfd idle[kIdle];
    for (auto& connection : idle) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::_exit(1);
      }
      connection = {fd, POLLIN, 0};
    }
    (void)!::write(ready[1], "x", 1);
    // Once asked: how many the listener has not closed (nothing to read, no hang-up).
    char byte = 0;
    if (::read(check[0], &byte, 1) != 1) ::_exit(1);
    const int changed = ::poll(idle, kIdle, 0);
    const int still_open = changed < 0 ? -1 : kIdle - changed;
    (void)!::write(open_count[1], &still_open, sizeof still_open);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(check[0]);
  ::close(open_count[1]);
  char byte = 0;
  const bool connected = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);

  // The crowd is accepted (each waiting connection has a thread of its own)
  // before the approval comes.
  const auto threads = [] {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
  };
  for (int tries = 0; tries < 12000 && threads() < kIdle; ++tries) std::this_thread::sleep_for(10ms);
  auto client = connect_client(socket_);
  send_text(client.get(), authenticate_line(kListenerToken));
  send_text(client.get(), R"({"data":{},"request_id":"prompt","type":"request"})" "\n");
  const auto events = wait_for_events(app_.events, 1, 60000ms);
  int still_open = -1;
  const bool asked = ::write(check[1], "?", 1) == 1 &&
                     ::read(open_count[0], &still_open, sizeof still_open) == sizeof still_open;
  ::kill(crowd, SIGKILL);
  ::waitpid(crowd, nullptr, 0);
  ::close(check[1]);
  ::close(open_count[0]);
  ASSERT_TRUE(connected);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second["requestId"], "prompt");
  ASSERT_TRUE(asked);
  EXPECT_EQ(still_open, kIdle);
}

// A peer that runs as another user is closed unheard, the right credential
// notwithstanding. The test opens the socket's directory to everyone, so
// that the peer check alone stands in the way; becoming another user needs
// root.
TEST_F(PermissionListenerTest, APeerOfAnotherUserIsClosedUnheard) {
  if (::geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  std::filesystem::permissions(socket_.parent_path(), std::filesystem::perms(0711));
  std::filesystem::permissions(socket_, std::filesystem::perms(0777));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_.native().size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_.c_str(), socket_.native().size() + 1);
  const std::string lines = authenticate_line(kListenerToken) +
                            R"({"data":{},"request_id":"foreign","type":"request"})" "\n";

  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {  // system calls only, after a fork in a process with threads
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::_exit(3);
    }
    (void)::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // Until the listener closes its end: at once when it refuses the peer,
    // after relaying the request when it serves it.
    char buffer[256];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(app_.events.events().empty()) << app_.events.events().front().second.dump();

  // The same lines from this user are heard.
  auto own = connect_client(socket_);
  send_text(own.get(), authenticate_line(kListenerToken));
  EXPECT_TRUE(request_arrives(own.get(), "own"));
}

// Only a peer running as this user is served.
TEST(PermissionBridgePeer, OnlyThisUsersUidIsAllowed) {
  EXPECT_TRUE(peer_allowed(1000, 1000));
  EXPECT_FALSE(peer_allowed(1001, 1000));
  EXPECT_FALSE(peer_allowed(0, 1000));
  EXPECT_FALSE(peer_allowed(std::nullopt, 1000));
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_EQ(peer_uid(pair[0]), ::geteuid());
  ::close(pair[0]);
  ::close(pair[1]);
}

// The socket lives in a directory only this user can enter, removed with it.
TEST(PermissionBridgePeer, TheSocketsDirectoryIsPrivateAndGoesWithIt) {
  std::filesystem::path directory;
  {
    auto socket = listen_on_private_socket();
    ASSERT_TRUE(socket) << socket.error();
    directory = socket->directory.path();
    EXPECT_EQ(socket->path.parent_path(), directory);
    EXPECT_EQ(std::filesystem::status(directory).permissions(), std::filesystem::perms(0700));
  }
  EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST_F(PermissionListenerTest, RequestsAndCancellationsBecomeEvents) {
  auto client = connect_client(socket_);
  // The credential and a request in one packet.
  send_text(client.get(), authenticate_line(kListenerToken) +
                              R"({"data":{"input":{"command":"ls"},"tool_name":"Bash"},"request_id":"mcp-1","type":"request"})" "\n");
  send_text(client.get(), R"({"data":{},"request_id":7,"type":"request"})" "\n"
                          R"({"request_id":"mcp-2","type":"response"})" "\n"
                          R"({"request_id":"mcp-2","type":"ping"})" "\n"
                          "{not json\n"
                          R"({"request_id":"mcp-2","type":"request"})" "\n"
                          R"({"request_id":"mcp-1","type":"cancel"})" "\n");
  const auto events = wait_for_events(app_.events, 3);
  ASSERT_EQ(events.size(), 3u);
  for (const auto& event : events) EXPECT_EQ(event.first, "quorvanta:claude-event:s1");
  EXPECT_EQ(support::json::to_compact_text(events[0].second),
            R"({"sessionId":"s1","kind":"interaction/request","conversationId":null,"text":null,)"
            R"("requestId":"mcp-1","requestMethod":"can_use_tool",)"
            R"("data":{"input":{"command":"ls"},"tool_name":"Bash"}})");
  EXPECT_EQ(events[1].second["requestId"], "mcp-2");
  EXPECT_TRUE(events[1].second["data"].is_null());
  EXPECT_EQ(support::json::to_compact_text(events[2].second),
            R"({"sessionId":"s1","kind":"interaction/cancelled","conversationId":null,"text":null,)"
            R"("requestId":"mcp-1","requestMethod":null,"data":null})");
  EXPECT_TRUE(slot_filled());
}

TEST_F(PermissionListenerTest, DisconnectEmptiesTheSlotForTheNextPromptServer) {
  auto first = connect_client(socket_);
  send_text(first.get(), authenticate_line(kListenerToken));
  ASSERT_TRUE(request_arrives(first.get(), "first"));
  EXPECT_TRUE(slot_filled());
  first.reset();
  EXPECT_TRUE(wait_for_slot(false));

  auto second = connect_client(socket_);
  send_text(second.get(), authenticate_line(kListenerToken));
  EXPECT_TRUE(request_arrives(second.get(), "second"));
  EXPECT_TRUE(slot_filled());
}

// Past the credential lines may be long, but not without end.
TEST_F(PermissionListenerTest, ALineOverSixteenMebibytesEndsTheConnection) {
  auto client = connect_client(socket_);
  send_text(client.get(), authenticate_line(kListenerToken));
  ASSERT_TRUE(request_arrives(client.get(), "first"));
  std::thread flood([fd = client.get()] { send_text(fd, std::string(kBridgeLineLimit + 1, 'x')); });
  EXPECT_TRUE(wait_for_slot(false));
  ::shutdown(client.get(), SHUT_RDWR);
  flood.join();
}

TEST_F(PermissionListenerTest, ClosingEndsTheConnectionAndRefusesNewOnes) {
  auto client = connect_client(socket_);
  send_text(client.get(), authenticate_line(kListenerToken));
  ASSERT_TRUE(request_arrives(client.get(), "first"));
  EXPECT_TRUE(listening_here(socket_));
  listener_->close();
  EXPECT_TRUE(closed_by_peer(client.get(), 1000ms));
  EXPECT_FALSE(slot_filled());
  EXPECT_FALSE(listening_here(socket_));
}

}  // namespace
}  // namespace quorvanta::claude
