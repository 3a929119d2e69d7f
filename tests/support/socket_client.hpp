#pragma once

// Clients over a plain TCP socket to 127.0.0.1, for what an HTTP library would
// not send: a request that stops half-way, raw bytes, and a minimal WebSocket
// client (RFC 6455: the opening handshake, masked frames out, unmasked frames
// in, pings answered). Every read waits for the peer as an event; the timeout
// only bounds a failing test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/eventually.hpp"

namespace pavisk::testing {

class SocketClient {
 public:
  explicit SocketClient(std::uint16_t port, std::chrono::seconds timeout = kPatience) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{};
    tv.tv_sec = timeout.count();
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~SocketClient() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;

  bool connected() const { return connected_; }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0)
        return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  enum class Read { data, closed, timedOut };
  // Appends what arrives next to `into`.
  Read readSome(std::string& into) {
    char chunk[16384];
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got > 0) {
      into.append(chunk, static_cast<std::size_t>(got));
      return Read::data;
    }
    if (got == 0 || errno == ECONNRESET)
      return Read::closed;
    return Read::timedOut;
  }

  // Everything until the peer closes; `closed` tells whether it did (rather
  // than the timeout passing).
  std::string readToEnd(bool* closed = nullptr) {
    std::string all;
    Read read;
    while ((read = readSome(all)) == Read::data) {
    }
    if (closed)
      *closed = read == Read::closed;
    return all;
  }

  // Reads into `buffer` until it holds `marker`; false when the peer closed
  // or the timeout passed first.
  bool readUntil(std::string& buffer, std::string_view marker) {
    while (buffer.find(marker) == std::string::npos) {
      if (readSome(buffer) != Read::data)
        return false;
    }
    return true;
  }

  // Takes one HTTP answer off the front of `buffer` into `answer` (its head
  // and a body of its Content-Length), reading what it still lacks; false
  // when the peer closed or the timeout passed first. What follows the
  // answer stays in `buffer`.
  bool readHttpAnswer(std::string& buffer, std::string& answer) {
    if (!readUntil(buffer, "\r\n\r\n"))
      return false;
    const std::size_t headEnd = buffer.find("\r\n\r\n") + 4;
    std::size_t length = 0;
    std::string head = buffer.substr(0, headEnd);
    for (char& c : head)
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (const std::size_t at = head.find("\r\ncontent-length:"); at != std::string::npos)
      length = std::stoul(head.substr(at + 17));
    while (buffer.size() < headEnd + length) {
      if (readSome(buffer) != Read::data)
        return false;
    }
    answer = buffer.substr(0, headEnd + length);
    buffer.erase(0, headEnd + length);
    return true;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

struct WebSocketFrame {
  int opcode = 0;  // 1 text, 2 binary, 8 close, 9 ping, 10 pong
  std::string payload;
};

class WebSocketClient {
 public:
  // Connects and sends the opening handshake for `target` with the Host header.
  WebSocketClient(std::uint16_t port, const std::string& target, const std::string& host)
      : socket_(port) {
    socket_.send(
        "GET " + target + " HTTP/1.1\r\nHost: " + host +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    if (!socket_.readUntil(buffer_, "\r\n\r\n"))
      return;
    const std::size_t end = buffer_.find("\r\n\r\n") + 4;
    response_ = buffer_.substr(0, end);
    buffer_.erase(0, end);
  }

  // The handshake's answer, up to and including its empty line.
  const std::string& response() const { return response_; }
  bool open() const { return response_.starts_with("HTTP/1.1 101"); }

  // The next data or close frame (pings are answered on the way); none when
  // the connection ended or the timeout passed.
  std::optional<WebSocketFrame> readFrame() {
    for (;;) {
      auto frame = readOneFrame();
      if (!frame)
        return std::nullopt;
      if (frame->opcode == 9) {
        sendFrame(10, frame->payload);
        continue;
      }
      if (frame->opcode == 10)
        continue;
      return frame;
    }
  }

  void sendFrame(int opcode, std::string_view payload) {
    std::string frame;
    frame += static_cast<char>(0x80 | opcode);
    if (payload.size() < 126) {
      frame += static_cast<char>(0x80 | payload.size());
    } else if (payload.size() < 65536) {
      frame += static_cast<char>(0x80 | 126);
      frame += static_cast<char>(payload.size() >> 8);
      frame += static_cast<char>(payload.size() & 0xFF);
    } else {
      frame += static_cast<char>(0x80 | 127);
      for (int shift = 56; shift >= 0; shift -= 8)
        frame += static_cast<char>((payload.size() >> shift) & 0xFF);
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
      frame += static_cast<char>(payload[i] ^ mask[i % 4]);
    socket_.send(frame);
  }
  void sendText(std::string_view text) { sendFrame(1, text); }
  void sendBinary(std::string_view bytes) { sendFrame(2, bytes); }
  // A close frame with the status 1000.
  void sendClose() { sendFrame(8, std::string("\x03\xE8", 2)); }

 private:
  bool fill(std::size_t count) {
    while (buffer_.size() < count) {
      if (socket_.readSome(buffer_) != SocketClient::Read::data)
        return false;
    }
    return true;
  }

  std::optional<WebSocketFrame> readOneFrame() {
    if (!fill(2))
      return std::nullopt;
    const auto b0 = static_cast<unsigned char>(buffer_[0]);
    const auto b1 = static_cast<unsigned char>(buffer_[1]);
    std::size_t header = 2;
    std::uint64_t length = b1 & 0x7F;
    if (length == 126) {
      if (!fill(4))
        return std::nullopt;
      length =
          (static_cast<unsigned char>(buffer_[2]) << 8) | static_cast<unsigned char>(buffer_[3]);
      header = 4;
    } else if (length == 127) {
      if (!fill(10))
        return std::nullopt;
      length = 0;
      for (int i = 2; i < 10; ++i)
        length = (length << 8) | static_cast<unsigned char>(buffer_[i]);
      header = 10;
    }
    if (!fill(header + length))
      return std::nullopt;
    WebSocketFrame frame{b0 & 0x0F, buffer_.substr(header, length)};
    buffer_.erase(0, header + length);
    return frame;
  }

  SocketClient socket_;
  std::string buffer_;
  std::string response_;
};

}  // namespace pavisk::testing
