#include "shell/request_origin.h"

#include <gtest/gtest.h>

namespace vornik::shell {
namespace {

constexpr const char* kOwn = "vornik://localhost";

TEST(RequestOrigin, OriginOfAnAddress) {
  // An address gives "null" when it has no "://", has it at the very start, has a non-scheme
  // character before it, or has nothing after it.
  const std::pair<const char*, const char*> cases[] = {
      {"vornik://localhost/", "vornik://localhost"},
      {"vornik://localhost", "vornik://localhost"},
      {"vornik://localhost/settings?x=1#y", "vornik://localhost"},
      {"vornik://localhost.evil/", "vornik://localhost.evil"},
      {"http://127.0.0.1:8080/page.html", "http://127.0.0.1:8080"},
      {"data:text/html,<script>fetch('vornik://localhost/')</script>", "null"},
      {"about:blank", "null"},
      {"vornik:///", "null"},
      {"://x", "null"},
      {"", "null"},
  };
  for (const auto& [address, origin] : cases) EXPECT_EQ(originOf(address), origin) << address;
}

TEST(RequestOrigin, AnyOtherOriginTheRequestShowsWins) {
  struct Case {
    const char* view;
    Headers headers;
    const char* origin;
  };
  // A foreign view wins over any headers. With the own view, a differing Origin header wins next,
  // an empty one counting as "null". After that comes the Referer's origin, which a data: referer
  // turns into "null".
  const Case cases[] = {
      // The application's own page; WebKit sends no Origin for its own requests.
      {"vornik://localhost/", {{"referer", "vornik://localhost/exam"}}, kOwn},
      {"vornik://localhost/", {}, kOwn},
      {"vornik://localhost/", {{"origin", kOwn}}, kOwn},
      // The view shows another page.
      {"http://127.0.0.1:8000/", {}, "http://127.0.0.1:8000"},
      {"data:text/html,x", {}, "null"},
      {"", {}, "null"},
      // A frame of another origin inside the application's page.
      {"vornik://localhost/",
       {{"origin", "http://127.0.0.1:8000"}, {"referer", "http://127.0.0.1:8000/f.html"}},
       "http://127.0.0.1:8000"},
      {"vornik://localhost/", {{"origin", "null"}}, "null"},
      {"vornik://localhost/", {{"origin", ""}}, "null"},
      {"vornik://localhost/", {{"referer", "data:text/html,<p>"}}, "null"},
      {"vornik://localhost/",
       {{"referer", "http://127.0.0.1:8000/f.html"}},
       "http://127.0.0.1:8000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(requestOrigin(c.view, c.headers, kOwn), c.origin) << c.view;
  }
}

}  // namespace
}  // namespace vornik::shell
