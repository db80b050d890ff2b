#include "shell/channel.h"

#include <charconv>

namespace vornik::shell {

void ChannelHub::send(std::uint32_t channelId, nlohmann::json message) {
  push(channelId, false, std::move(message));
}

void ChannelHub::end(std::uint32_t channelId) { push(channelId, true, nullptr); }

void ChannelHub::push(std::uint32_t channelId, bool end, nlohmann::json message) {
  {
    std::lock_guard lock(mutex_);
    auto& queue = queues_[channelId];
    if (queue.ended) return;  // nothing follows the end marker
    // The index is fixed here, under the lock, so senders on several threads never share one.
    nlohmann::json entry = {{"index", queue.nextIndex++}};
    if (end) {
      entry["end"] = true;
      queue.ended = true;
    } else {
      entry["message"] = std::move(message);
    }
    queue.pending.push_back(std::move(entry));
  }
  if (wake_) wake_(channelId);
}

std::vector<ChannelMessage> ChannelHub::take(std::uint32_t channelId) {
  std::lock_guard lock(mutex_);
  const auto found = queues_.find(channelId);
  if (found == queues_.end()) return {};
  auto taken = std::move(found->second.pending);
  found->second.pending.clear();
  // Once the end marker has gone out the channel is released.
  if (found->second.ended) queues_.erase(found);
  return taken;
}

Result<std::uint32_t> parseChannelArgument(std::string_view argument) {
  constexpr std::string_view kPrefix = "__CHANNEL__:";
  if (!argument.starts_with(kPrefix)) return fail("invalid channel argument");
  const auto digits = argument.substr(kPrefix.size());
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    return fail("invalid channel argument");
  }
  return id;
}

}  // namespace vornik::shell
