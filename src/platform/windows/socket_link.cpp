#include "platform/windows/socket_link.h"

#include <algorithm>
#include <cstring>

#include "platform/line.h"

namespace quelm {

bool StartSockets() {
  WSADATA data{};
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

bool IsSocket(SOCKET socket) {
  int type = 0;
  int length = sizeof type;
  return getsockopt(socket, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) == 0;
}

SocketLink::~SocketLink() {
  Stop(true);
}

bool SocketLink::Start(SOCKET socket) {
  socket_ = socket;
  receiving_ = keys_there_ = sending_ = failed_ = false;
  out_count_ = 0;
  receive_.hEvent = WSACreateEvent();
  send_.hEvent = WSACreateEvent();
  return receive_.hEvent != WSA_INVALID_EVENT && send_.hEvent != WSA_INVALID_EVENT;
}

// A send is cancelled only when the line has stopped taking the page and the
// send has not ended after a little while: the caller has stopped reading,
// and would otherwise hold the node for good. The system may then reset the
// connection, which nobody reads any more. A wait for keys, which carries no
// bytes, is always cancelled.
void SocketLink::Stop(bool at_once) {
  if (socket_ == INVALID_SOCKET) return;
  constexpr DWORD kLastSendMs = 1000;
  DWORD count = 0;
  DWORD flags = 0;
  if (sending_) {
    if (at_once && WaitForSingleObject(send_.hEvent, kLastSendMs) == WAIT_TIMEOUT) {
      CancelIoEx(reinterpret_cast<HANDLE>(socket_), &send_);
    }
    WSAGetOverlappedResult(socket_, &send_, &count, TRUE, &flags);
  }
  if (receiving_) {
    CancelIoEx(reinterpret_cast<HANDLE>(socket_), &receive_);
    WSAGetOverlappedResult(socket_, &receive_, &count, TRUE, &flags);
  }
  sending_ = receiving_ = false;
  for (WSAOVERLAPPED* overlapped : {&receive_, &send_}) {
    if (overlapped->hEvent != nullptr && overlapped->hEvent != WSA_INVALID_EVENT) {
      WSACloseEvent(overlapped->hEvent);
    }
    *overlapped = WSAOVERLAPPED{};
  }
  socket_ = INVALID_SOCKET;
}

void SocketLink::WantKeys() {
  if (receiving_ || keys_there_) return;
  WSAResetEvent(receive_.hEvent);
  WSABUF none{0, nullptr};
  DWORD count = 0;
  DWORD flags = 0;
  if (WSARecv(socket_, &none, 1, &count, &flags, &receive_, nullptr) == SOCKET_ERROR &&
      WSAGetLastError() == WSA_IO_PENDING) {
    receiving_ = true;
    return;
  }
  // Keys are there, or the read that comes will say what went wrong.
  keys_there_ = true;
  WSASetEvent(receive_.hEvent);
}

bool SocketLink::KeysThere() {
  if (receiving_ && WaitForSingleObject(receive_.hEvent, 0) == WAIT_OBJECT_0) {
    DWORD count = 0;
    DWORD flags = 0;
    WSAGetOverlappedResult(socket_, &receive_, &count, FALSE, &flags);
    receiving_ = false;
    keys_there_ = true;
  }
  return keys_there_;
}

long SocketLink::ReadKeys(std::uint8_t* bytes, std::size_t size) {
  if (!KeysThere()) return 0;
  keys_there_ = false;
  const int limit = static_cast<int>(std::min<std::size_t>(size, 1 << 16));
  const int got = recv(socket_, reinterpret_cast<char*>(bytes), limit, 0);
  if (got > 0) return got;
  if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return 0;
  return kLineEnded;
}

bool SocketLink::Sending() {
  if (sending_ && WaitForSingleObject(send_.hEvent, 0) == WAIT_OBJECT_0) {
    DWORD sent = 0;
    DWORD flags = 0;
    sending_ = false;
    if (!WSAGetOverlappedResult(socket_, &send_, &sent, FALSE, &flags)) {
      failed_ = true;
    } else if (sent < out_count_) {
      std::memmove(out_, out_ + sent, out_count_ - sent);
      out_count_ -= sent;
      failed_ = !SendBuffered();
    }
  }
  return sending_;
}

// The buffer is the system's until the send ends.
bool SocketLink::SendBuffered() {
  WSAResetEvent(send_.hEvent);
  WSABUF buffer{static_cast<ULONG>(out_count_), out_};
  DWORD sent = 0;
  if (WSASend(socket_, &buffer, 1, &sent, 0, &send_, nullptr) == 0) {
    sending_ = true;  // done at once; its event is set, and Sending() finishes it
    return true;
  }
  if (WSAGetLastError() != WSA_IO_PENDING) return false;
  sending_ = true;
  return true;
}

long SocketLink::Write(const char* bytes, std::size_t count) {
  if (Sending()) return failed_ ? kLineEnded : 0;
  if (failed_) return kLineEnded;
  out_count_ = std::min(count, sizeof out_);
  std::memcpy(out_, bytes, out_count_);
  if (!SendBuffered()) {
    failed_ = true;
    return kLineEnded;
  }
  return static_cast<long>(out_count_);
}

}  // namespace quelm
