// The line over a telnet socket as a Windows board hands it down. Wine does
// not pass a socket to a child process, so the socket is made here, in the
// test's own process, and the line (and a whole session over it) runs on it
// as it would on an inherited one.
#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/terminal_port.h"
#include "platform/windows/socket_link.h"
#include "platform/windows/windows_line.h"
#include "scratch_dir.h"
#include "session/answer_folder.h"
#include "shell/main_menu.h"

namespace quelm {
namespace {

// Two ends of a loopback connection: the board's caller, and the door's socket.
struct SocketPair {
  SOCKET caller = INVALID_SOCKET;
  SOCKET door = INVALID_SOCKET;

  SocketPair() {
    EXPECT_TRUE(StartSockets());
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address);
    door = accept(listener, nullptr, nullptr);
    closesocket(listener);
  }
  ~SocketPair() {
    closesocket(caller);
    closesocket(door);
  }

  Connection TelnetDoor() const {
    Connection connection;
    connection.door = true;
    connection.socket = connection.telnet = true;
    connection.board_socket = door;
    return connection;
  }
};

void SendAll(SOCKET socket, const std::string& bytes) {
  ASSERT_EQ(send(socket, bytes.data(), static_cast<int>(bytes.size()), 0),
            static_cast<int>(bytes.size()));
}

// What the socket has for the time given: "" when nothing came, "<end>" at
// the connection's end.
std::string Receive(SOCKET socket, int timeout_ms) {
  std::string got;
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    if (select(0, &readable, nullptr, nullptr, &timeout) != 1) return got;
    char bytes[4096];
    const int n = recv(socket, bytes, sizeof bytes, 0);
    if (n <= 0) return got + "<end>";
    got.append(bytes, static_cast<std::size_t>(n));
    timeout_ms = 200;  // the rest of what was sent at once
  }
}

std::string ReadKeys(WindowsLine& line) {
  const LineReady ready = line.Wait({.keys = true}, 5000);
  if (!ready.keys) return "";
  std::uint8_t bytes[64];
  const long n = line.ReadKeys(bytes, sizeof bytes);
  if (n == kLineEnded) return "<end>";
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

// Keys in and the page out, then the door lets go: the connection is still
// whole both ways, for the board to go on with.
TEST(SocketLine, CarriesKeysAndPageAndLeavesTheConnectionOpen) {
  SocketPair sockets;
  WindowsLine line;
  Connection connection = sockets.TelnetDoor();
  char message[256] = {};
  ASSERT_TRUE(line.Open(connection, message, sizeof message)) << message;
  EXPECT_TRUE(connection.telnet);

  EXPECT_TRUE(line.Wait({.keys = true}, 100).timed_out) << "no key yet";
  SendAll(sockets.caller, "abc");
  EXPECT_EQ(ReadKeys(line), "abc");
  EXPECT_EQ(line.Write("page", 4), 4);
  EXPECT_EQ(Receive(sockets.caller, 5000), "page");
  EXPECT_TRUE(line.Wait({.writable = true}, 5000).writable);
  line.Close(false);

  EXPECT_TRUE(IsSocket(sockets.door));
  SendAll(sockets.door, "the board's menu");
  EXPECT_EQ(Receive(sockets.caller, 5000), "the board's menu");
  SendAll(sockets.caller, "x");
  EXPECT_EQ(Receive(sockets.door, 5000), "x");
  EXPECT_EQ(Receive(sockets.caller, 200), "") << "no end of the connection";
}

TEST(SocketLine, TheCallersHangUpEndsTheLine) {
  SocketPair sockets;
  WindowsLine line;
  Connection connection = sockets.TelnetDoor();
  char message[256] = {};
  ASSERT_TRUE(line.Open(connection, message, sizeof message)) << message;
  SendAll(sockets.caller, "q");
  closesocket(sockets.caller);
  sockets.caller = INVALID_SOCKET;
  EXPECT_EQ(ReadKeys(line), "q");
  EXPECT_EQ(ReadKeys(line), "<end>");
  line.Close(false);
}

// A caller who stops reading leaves a send under way for good: once the line
// is to stop at once (at a limit or a break) its end waits for it a little
// while only.
TEST(SocketLine, ASendThatNeverEndsDoesNotHoldTheLineAtOnce) {
  SocketPair sockets;
  const int small = 1024;
  setsockopt(sockets.caller, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small),
             sizeof small);
  setsockopt(sockets.door, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small),
             sizeof small);
  WindowsLine line;
  Connection connection = sockets.TelnetDoor();
  char message[256] = {};
  ASSERT_TRUE(line.Open(connection, message, sizeof message)) << message;
  const std::string page(4096, 'x');
  bool stuck = false;
  for (int i = 0; i < 10000 && !stuck; ++i) {
    if (line.Write(page.data(), page.size()) == 0)
      stuck = !line.Wait({.writable = true}, 500).writable;
  }
  ASSERT_TRUE(stuck) << "the caller's side took the page all the same";
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    line.Close(true);
    closed = true;
  });
  for (int i = 0; i < 250 && !closed; ++i) Sleep(20);
  EXPECT_TRUE(closed);
  closesocket(sockets.caller);  // ends the send, should the line still wait for it
  sockets.caller = INVALID_SOCKET;
  closer.join();
}

// A caller who reads slowly but does read gets the whole page, even when the
// line stops at once: its last send is waited for while the caller reads.
TEST(SocketLine, ASlowCallerGetsTheLastSendWholeAtOnce) {
  SocketPair sockets;
  const int small = 1024;
  setsockopt(sockets.caller, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small),
             sizeof small);
  setsockopt(sockets.door, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small),
             sizeof small);
  WindowsLine line;
  Connection connection = sockets.TelnetDoor();
  char message[256] = {};
  ASSERT_TRUE(line.Open(connection, message, sizeof message)) << message;
  const std::string page(4096, 'x');
  std::size_t taken = 0;
  bool stuck = false;
  for (int i = 0; i < 10000 && !stuck; ++i) {
    const long n = line.Write(page.data(), page.size());
    ASSERT_GE(n, 0);
    taken += static_cast<std::size_t>(n);
    if (n == 0) stuck = !line.Wait({.writable = true}, 200).writable;
  }
  ASSERT_TRUE(stuck) << "the caller's side took the page all the same";
  // The caller starts reading a little after the line has begun to stop.
  std::size_t received = 0;
  std::thread caller([&] {
    Sleep(150);
    while (received < taken) {
      const std::string got = Receive(sockets.caller, 3000);
      if (got.empty() || got.ends_with("<end>")) break;
      received += got.size();
    }
  });
  line.Close(true);
  caller.join();
  EXPECT_EQ(received, taken);
}

// A SOCKET is as wide as a pointer: 2^32 + 5 is named whole.
TEST(SocketLine, AHandleThatIsNoSocketIsRefused) {
  struct Case {
    SocketNumber handle;
    const char* message;
  };
  const Case cases[] = {
      {1564, "quelm: handle 1564 is not a socket"},
      {4294967301u, "quelm: handle 4294967301 is not a socket"},
  };
  for (const Case& c : cases) {
    WindowsLine line;
    Connection connection;
    connection.door = connection.socket = connection.telnet = true;
    connection.board_socket = c.handle;
    char message[256] = {};
    EXPECT_FALSE(line.Open(connection, message, sizeof message));
    EXPECT_STREQ(message, c.message);
  }
}

// A caller on telnet through the first answers of the order: FFh typed as IAC
// IAC is one character of the answer and its echo goes out doubled, Enter
// comes as CR NUL; then the caller's connection ends: the session ends with
// 255, every answered line kept.
TEST(SocketLine, ASessionOverTelnetKeepsTheAnswersOfACallerWhoHangsUp) {
  test::ScratchDir dir;
  SocketPair sockets;
  WindowsLine line;
  AnswerFolder answers;
  NameAnswerFolder("answers", CallerStamp{.node = 1, .alias = "Ray"}, answers);
  int exit_code = -1;
  std::thread session([&] {
    TerminalPort port(line, sockets.TelnetDoor());
    char message[256] = {};
    ASSERT_TRUE(port.Open(message, sizeof message)) << message;
    const int program_exit_code = RunProgram(port, answers);
    port.Close();
    exit_code = port.ExitCode(program_exit_code);
  });
  std::string output = Receive(sockets.caller, 10000);
  SendAll(sockets.caller, "O");
  output += Receive(sockets.caller, 2000);
  SendAll(sockets.caller, std::string("R\xff\xffy\r\0", 6));
  output += Receive(sockets.caller, 2000);
  SendAll(sockets.caller, "Ray Sharpe\r");
  output += Receive(sockets.caller, 2000);
  closesocket(sockets.caller);
  sockets.caller = INVALID_SOCKET;
  session.join();

  EXPECT_EQ(exit_code, 255);
  const std::filesystem::path folder = answers.path;
  EXPECT_EQ(test::ReadBytes(folder / "QUELM_O.$$$"), "Alias: R\xffy\r\nReal_Name : Ray Sharpe\r\n");
  // No telnet command went out: an FFh, were one sent, would go out twice.
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (static_cast<unsigned char>(output[i]) != 0xFF) continue;
    ASSERT_LT(i + 1, output.size());
    EXPECT_EQ(static_cast<unsigned char>(output[i + 1]), 0xFF) << "at byte " << i;
    ++i;
  }
}

}  // namespace
}  // namespace quelm
