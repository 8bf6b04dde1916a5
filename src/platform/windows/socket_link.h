// A telnet caller's socket, handed down by the board, read and written with
// the system's overlapped calls so that the program never blocks on it and
// changes nothing about it: no event is tied to it and its blocking mode is
// left alone (both belong to the socket, and so to the board as well). Keys
// are waited for by a read of no bytes, which ends when some are there
// without taking them; the page goes out from a buffer of the link's own.
//
// The socket is never closed or shut down, and a send is never cancelled
// while the caller may still be reading: the board goes on with the
// connection when the door ends. The sockets that boards make (socket(),
// accept()) are overlapped ones.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <cstddef>
#include <cstdint>

namespace quelm {

class SocketLink {
 public:
  SocketLink() = default;
  ~SocketLink();
  SocketLink(const SocketLink&) = delete;
  SocketLink& operator=(const SocketLink&) = delete;

  // Takes up the socket; false when the events cannot be had.
  bool Start(SOCKET socket);
  // Waits for the page's last bytes to be sent (a little while only, when the
  // line has stopped taking them), ends the wait for keys, and lets go of the
  // socket, still open.
  void Stop(bool at_once);

  // Starts the wait for keys, unless it is under way or found some.
  void WantKeys();
  // Whether the wait found keys (or the end of the line).
  bool KeysThere();
  HANDLE keys_event() const { return receive_.hEvent; }
  // The keys there: how many, 0 when none is, -1 when the caller is gone.
  long ReadKeys(std::uint8_t* bytes, std::size_t size);

  // Takes as much of the bytes as the buffer has room for while the last send
  // is under way: how many, 0 when it is full, -1 when the caller is gone.
  long Write(const char* bytes, std::size_t count);
  // Set when the send under way has ended.
  HANDLE sent_event() const { return send_.hEvent; }
  bool Sending();

 private:
  bool SendBuffered();

  SOCKET socket_ = INVALID_SOCKET;
  WSAOVERLAPPED receive_{};
  bool receiving_ = false;
  bool keys_there_ = false;
  WSAOVERLAPPED send_{};
  bool sending_ = false;
  bool failed_ = false;
  char out_[4096] = {};
  std::size_t out_count_ = 0;
};

// WSAStartup, once; false when the system has no sockets to give.
bool StartSockets();

// Whether the handle is a socket.
bool IsSocket(SOCKET socket);

}  // namespace quelm
