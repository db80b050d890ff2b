/*
 * Looks for a newer release. Every endpoint template is filled in and required to be https before
 * any request goes out. The endpoints are then asked in order: `ask` streams each answer through
 * httpGet's head and body callbacks, which check the status and the size bound. The first 204, or
 * the first parsed release with this platform's entry, decides the result. Failed endpoints only
 * leave their failure as lastError for when none answer. updateRecord shapes a release into the
 * JSON record the page receives.
 */
#include "services/updater/update_check.h"

#include "manifest/identity.h"
#include "services/updater/http_client.h"
#include "services/updater/semver_order.h"
#include "shell/command.h"

namespace vornik::services::updater {

namespace {

using Json = nlohmann::ordered_json;

// manifest::kAppVersion is the program's own version, sent on every request.
const std::string kUserAgent = "vornik-demo-updater/" + std::string(manifest::kAppVersion);

Failure answerTooLarge() {
  // kMaxReleaseAnswerBytes is 1 << 20, so the shift gives "1 MiB".
  return fail("the update server's answer is over the limit of " +
              std::to_string(kMaxReleaseAnswerBytes >> 20) + " MiB");
}

// One endpoint's answer: its status and, for 2xx, its body (bounded).
struct EndpointAnswer {
  long status = 0;
  std::string body;
};

bool isSuccess(long status) { return status >= 200 && status <= 299; }

Result<EndpointAnswer> ask(const std::string& url, const CheckRequest& check) {
  HttpRequest request{url, check.headers, check.timeoutMs, check.caFile};
  // These two are set after the caller's headers are copied, so they replace any of the same name.
  request.headers["Accept"] = "application/json";
  request.headers["User-Agent"] = kUserAgent;
  EndpointAnswer answer;
  const auto transfer = httpGet(
      request,
      [&answer](const HttpAnswer& head) -> Result<void> {
        answer.status = head.status;
        // Another status counts as a failed endpoint: its body is not read at all.
        if (!isSuccess(head.status)) return fail("not a release answer");
        // The head is refused when the declared length is already over the bound, before any body
        // byte is read.
        if (head.contentLength && *head.contentLength > kMaxReleaseAnswerBytes) {
          return answerTooLarge();
        }
        return {};
      },
      [&answer](std::span<const std::uint8_t> piece) -> Result<void> {
        // The running total bounds answers that have no Content-Length, or that send more than
        // they declared.
        if (answer.body.size() + piece.size() > kMaxReleaseAnswerBytes) return answerTooLarge();
        answer.body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return {};
      });
  // A non-2xx status comes back as an answer even though the head callback stopped the transfer. A
  // status of 0 means no head arrived, so the transfer's failure is reported.
  if (answer.status != 0 && !isSuccess(answer.status)) return answer;
  if (!transfer) return transfer.failure();
  return answer;
}

}  // namespace

Result<std::optional<FoundRelease>> findNewerRelease(const CheckRequest& check) {
  std::vector<std::string> urls;
  // All URLs are filled in and checked before the first request, so one insecure endpoint fails
  // the check without any server being contacted.
  for (const auto& endpoint : check.endpoints) {
    urls.push_back(fillEndpoint(endpoint, check.platform, check.currentVersion));
    if (!usesHttps(urls.back())) {
      return fail("The configured updater endpoint must use a secure protocol like `https`.");
    }
  }
  std::optional<Failure> lastError;
  for (const auto& url : urls) {
    auto answer = ask(url, check);
    if (!answer) {
      lastError = answer.failure();
      continue;
    }
    // 204 means no update, and the endpoints after this one are not asked.
    if (answer->status == 204) return std::optional<FoundRelease>();
    // Another status moves on without setting lastError.
    if (!isSuccess(answer->status)) continue;
    auto release = parseRelease(answer->body);
    if (!release) {
      lastError = release.failure();
      continue;
    }
    // The platform entry first: a release without this platform fails whatever its version.
    VORNIK_TRY(auto entry, entryFor(*release, platformKeys(check.platform)));
    // If the running version does not parse, any release counts as newer. For current "0.3.0", a
    // release "0.3.0" compares 0 and gives nothing.
    const auto current = manifest::parseSemanticVersion(check.currentVersion);
    if (current && compareVersions(release->version, *current) <= 0) {
      return std::optional<FoundRelease>();
    }
    return std::optional<FoundRelease>(FoundRelease{std::move(release).value(), std::move(entry)});
  }
  // When every endpoint answered with a non-2xx status other than 204, no failure was kept and the
  // generic text is reported.
  return lastError.value_or(fail("Could not fetch a valid release JSON from the remote"));
}

Json updateRecord(std::string_view currentVersion, const Release& release, Json rawJson,
                  const std::optional<std::string>& installError) {
  // ordered_json keeps insertion order, so the page sees the keys in the order written here.
  Json answer;
  answer["rid"] = 0;
  answer["currentVersion"] = currentVersion;
  answer["version"] = release.versionText;
  // An absent date or notes becomes JSON null, not a missing key.
  answer["date"] = release.pubDate ? Json(*release.pubDate) : Json(nullptr);
  answer["body"] = release.notes ? Json(*release.notes) : Json(nullptr);
  answer["rawJson"] = std::move(rawJson);
  if (installError) answer["installError"] = *installError;
  return answer;
}

}  // namespace vornik::services::updater
