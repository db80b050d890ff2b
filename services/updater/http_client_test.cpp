// The HTTP client against plain-TCP loopback servers that answer with fixed bytes.
#include "services/updater/http_client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "services/updater/loopback_server.h"

namespace vornik::services::updater {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;

// Waits up to `limit` for `done`, without asserting anything about the time it took.
bool waitFor(const std::atomic<bool>& done, std::chrono::milliseconds limit) {
  // Polls every 5 ms and returns `done`'s final value, so false means the time ran out.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  return done;
}

HttpRequest plain(const std::string& url) {
  // No headers, no total timeout and the system's trust store. httpsOnly is switched off so the
  // plain loopback servers can be reached.
  HttpRequest request{url, {}, 0, ""};
  request.httpsOnly = false;
  return request;
}

// Accepts and drops every piece of the body.
const OnBody kIgnoreBody = [](std::span<const std::uint8_t>) -> Result<void> { return {}; };

TEST(HttpClient, AStalledTransferEndsWithAClearError) {
  // The server sends 10 of the 100 promised bytes, then holds the connection for 3 s. At 1000
  // bytes a second over 1 s, the stall check ends the transfer before the server closes.
  LoopbackServer server([](int client) {
    LoopbackServer::send(client, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
    std::this_thread::sleep_for(3s);
  });
  auto request = plain(server.url());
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
      [&](std::span<const std::uint8_t> piece) -> Result<void> {
        received += piece.size();
        return {};
      });
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "error sending request for url (" + server.url() +
                                "): the transfer stalled: less than 1000 bytes a second for 1 "
                                "seconds");
  // The answer is reported from the end of its headers even though the transfer then fails.
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->contentLength, std::optional<std::uint64_t>(100));
  EXPECT_EQ(received, 10u);
}

TEST(HttpClient, TheAnswerIsReportedWhenItsHeadersArriveBeforeAnyBody) {
  // The server holds the body back until the client has reported the answer (or 20 s passed).
  std::atomic<bool> reported = false;
  std::atomic<bool> reportedBeforeBody = false;
  // The body is held back until the answer is reported. If httpGet waited for body bytes before
  // reporting, the wait would run the full 20 s and reportedBeforeBody would be false.
  LoopbackServer server([&](int client) {
    LoopbackServer::send(client, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
    reportedBeforeBody = waitFor(reported, 20s);
    LoopbackServer::send(client, "hello");
  });
  std::optional<HttpAnswer> head;
  const auto answer = httpGet(
      plain(server.url()),
      [&](const HttpAnswer& a) -> Result<void> {
        head = a;
        reported = true;
        return {};
      },
      kIgnoreBody);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(reportedBeforeBody);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->contentLength, std::optional<std::uint64_t>(5));
}

TEST(HttpClient, InterimAnswersAndFollowedRedirectsAreNotReported) {
  // The target sends a 103 and then the 200 in a single write. The first server redirects with an
  // upper-case LOCATION header, which must still be recognised.
  LoopbackServer target([](int client) {
    LoopbackServer::send(client,
                         "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
                         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  LoopbackServer first([&](int client) {
    LoopbackServer::send(client, "HTTP/1.1 302 Found\r\nLOCATION: " + target.url() +
                                     "\r\nContent-Length: 0\r\n\r\n");
  });
  std::vector<HttpAnswer> reports;
  std::string body;
  const auto answer = httpGet(
      plain(first.url()),
      [&](const HttpAnswer& a) -> Result<void> {
        reports.push_back(a);
        return {};
      },
      [&](std::span<const std::uint8_t> piece) -> Result<void> {
        body.append(piece.begin(), piece.end());
        return {};
      });
  ASSERT_TRUE(answer) << answer.error();
  // Neither the 302 nor the 103 is reported; only the 200 is.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].status, 200);
  EXPECT_EQ(reports[0].contentLength, std::optional<std::uint64_t>(2));
  EXPECT_EQ(body, "ok");
  // A redirect that names no new location is the final answer.
  LoopbackServer nowhere([](int client) {
    LoopbackServer::send(client, "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n");
  });
  reports.clear();
  ASSERT_TRUE(httpGet(
      plain(nowhere.url()),
      [&](const HttpAnswer& a) -> Result<void> {
        reports.push_back(a);
        return {};
      },
      kIgnoreBody));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].status, 302);
}

TEST(HttpClient, TheAnswerCallbackCanRefuseBeforeAnyBody) {
  LoopbackServer server([](int client) {
    LoopbackServer::send(client, "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nnope!");
  });
  std::size_t received = 0;
  const auto answer = httpGet(
      plain(server.url()),
      [](const HttpAnswer& a) -> Result<void> {
        return fail("Download request failed with status: " + std::to_string(a.status));
      },
      [&](std::span<const std::uint8_t> piece) -> Result<void> {
        received += piece.size();
        return {};
      });
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Download request failed with status: 404");
  // The refusal at the end of the headers aborts the transfer before "nope!" reaches the body
  // callback.
  EXPECT_EQ(received, 0u);
}

TEST(HttpClient, TheBodyCallbackCanEndAnEndlessAnswer) {
  // The server would send for a minute; the client stops after 64 KiB.
  LoopbackServer server([](int client) {
    LoopbackServer::send(client, "HTTP/1.1 200 OK\r\n\r\n");
    const std::string piece(16384, 'x');
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
      if (::send(client, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) return;
    }
  });
  std::size_t received = 0;
  // The empty OnAnswer is skipped. With no Content-Length, the body runs until the server closes
  // or the callback refuses.
  const auto answer =
      httpGet(plain(server.url()), {}, [&](std::span<const std::uint8_t> piece) -> Result<void> {
        received += piece.size();
        if (received > 65536) return fail("the answer is over the limit");
        return {};
      });
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "the answer is over the limit");
  // Counting stops with the piece that crosses 65536. The bound leaves room for that piece to be
  // up to four server writes long.
  EXPECT_LE(received, 65536u + 16384u * 4);
}

TEST(HttpClient, HttpsOnlyNeverAsksAPlainHttpServerThatWouldAnswer) {
  LoopbackServer server([](int client) {
    LoopbackServer::send(client, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
  });
  // The same server answers when plain http is allowed...
  ASSERT_TRUE(httpGet(plain(server.url()), {}, kIgnoreBody));
  // connections counts what the server accepted, so the plain request reached it once.
  ASSERT_EQ(server.connections(), 1);
  // ...and is never contacted when only https is.
  HttpRequest request{server.url(), {}, 0, ""};
  // httpsOnly defaults to true. libcurl refuses the "http" scheme before connecting, so the count
  // stays at 1.
  const auto refused = httpGet(request, {}, kIgnoreBody);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("error sending request for url (" + server.url() +
                                          "): Protocol \"http\" not supported"))
      << refused.error();
  EXPECT_EQ(server.connections(), 1);
}

TEST(HttpClient, HeadersCannotBreakLines) {
  // The header check fails first, so this URL is never contacted.
  HttpRequest request{"https://127.0.0.1:9/x", {}, 0, ""};
  request.headers["X-Evil"] = "a\r\nHost: elsewhere";
  EXPECT_EQ(httpGet(request, {}, kIgnoreBody).error(), "invalid request header: X-Evil");
}

}  // namespace
}  // namespace vornik::services::updater
