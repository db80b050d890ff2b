// The HTTP client against a loopback server that answers one connection with fixed bytes.
#include "services/updater/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace vornik::services::updater {
namespace {

// Accepts one connection, reads the request head, writes `answer`, then holds the connection
// open for `holdMs` before closing it.
class OneShotServer {
 public:
  OneShotServer(std::string answer, int holdMs) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    socklen_t length = sizeof address;
    EXPECT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, answer = std::move(answer), holdMs] {
      const int client = ::accept(listener_, nullptr, nullptr);
      std::string head;
      char buffer[1024];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const auto got = ::read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      [[maybe_unused]] const auto sent = ::write(client, answer.data(), answer.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
      ::close(client);
    });
  }
  ~OneShotServer() {
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/file"; }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

TEST(HttpClient, AStalledTransferEndsWithAClearError) {
  OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", 3000);
  HttpRequest request{server.url(), {}, 0, ""};
  request.httpsOnly = false;
  request.stallBytesPerSecond = 1000;
  request.stallSeconds = 1;
  std::optional<HttpAnswer> head;
  std::size_t received = 0;
  const auto answer = httpGet(
      request,
      [&](const HttpAnswer& a) -> Result<void> {
        head = a;
        return {};
      },
      [&](std::span<const std::uint8_t> piece) { received += piece.size(); });
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "error sending request for url (" + server.url() +
                                "): the transfer stalled: less than 1000 bytes a second for 1 "
                                "seconds");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->contentLength, std::optional<std::uint64_t>(100));
  EXPECT_EQ(received, 10u);
}

TEST(HttpClient, TheAnswerCallbackCanRefuseBeforeAnyBody) {
  OneShotServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nnope!", 0);
  HttpRequest request{server.url(), {}, 0, ""};
  request.httpsOnly = false;
  std::size_t received = 0;
  const auto answer = httpGet(
      request,
      [](const HttpAnswer& a) -> Result<void> {
        return fail("Download request failed with status: " + std::to_string(a.status));
      },
      [&](std::span<const std::uint8_t> piece) { received += piece.size(); });
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Download request failed with status: 404");
  EXPECT_EQ(received, 0u);
}

TEST(HttpClient, HttpsOnlyRefusesPlainHttpAndHeadersCannotBreakLines) {
  HttpRequest request{"http://127.0.0.1:9/x", {}, 0, ""};
  const auto plain = httpGet(request, {}, {});
  ASSERT_FALSE(plain);
  EXPECT_TRUE(plain.error().starts_with("error sending request for url (http://127.0.0.1:9/x): "))
      << plain.error();
  request.headers["X-Evil"] = "a\r\nHost: elsewhere";
  EXPECT_EQ(httpGet(request, {}, {}).error(), "invalid request header: X-Evil");
}

}  // namespace
}  // namespace vornik::services::updater
