#include "shell/channel.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "shell/wire_contract.h"

namespace vornik::shell {

struct ChannelHub::Queue {
  PageLoad page = 0;
  std::uint32_t id = 0;
  std::uint64_t nextIndex = 0;
  bool ended = false;   // the end marker has been sent
  bool closed = false;  // released or its page is gone: everything sent is dropped
  std::vector<ChannelMessage> pending;
};

ChannelSender::ChannelSender(std::shared_ptr<ChannelHub> hub,
                             std::shared_ptr<ChannelHub::Queue> queue)
    : hub_(std::move(hub)), queue_(std::move(queue)) {}

void ChannelSender::send(ChannelMessage message) const {
  hub_->push(*queue_, false, std::move(message));
}

void ChannelSender::end() const { hub_->push(*queue_, true, nullptr); }

std::uint32_t ChannelSender::id() const { return queue_->id; }

PageLoad ChannelHub::currentPage() const {
  std::lock_guard lock(mutex_);
  return page_;
}

PageLoad ChannelHub::beginPage() {
  std::lock_guard lock(mutex_);
  for (auto& [key, queue] : queues_) {
    queue->closed = true;
    queue->pending.clear();
  }
  queues_.clear();
  return ++page_;
}

ChannelSender ChannelHub::open(PageLoad page, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  if (page != page_) {
    // The command came from a page that is gone: its messages have nowhere to go.
    auto orphan = std::make_shared<Queue>();
    orphan->page = page;
    orphan->id = id;
    orphan->closed = true;
    return ChannelSender(shared_from_this(), std::move(orphan));
  }
  auto& queue = queues_[{page, id}];
  if (!queue) {
    queue = std::make_shared<Queue>();
    queue->page = page;
    queue->id = id;
  }
  return ChannelSender(shared_from_this(), queue);
}

void ChannelHub::push(Queue& queue, bool end, ChannelMessage message) {
  {
    std::lock_guard lock(mutex_);
    // Nothing follows the end marker, and a released channel stays released.
    if (queue.closed || queue.ended) return;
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
  if (wake_) wake_(queue.page, queue.id);
}

std::vector<ChannelMessage> ChannelHub::take(PageLoad page, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const auto found = queues_.find({page, id});
  if (found == queues_.end()) return {};
  auto& queue = *found->second;
  auto taken = std::move(queue.pending);
  queue.pending.clear();
  // Once the end marker has gone out the channel is released.
  if (queue.ended) {
    queue.closed = true;
    queues_.erase(found);
  }
  return taken;
}

std::size_t ChannelHub::openChannels() const {
  std::lock_guard lock(mutex_);
  return queues_.size();
}

Result<std::uint32_t> parseChannelArgument(std::string_view argument) {
  if (!argument.starts_with(kChannelArgumentPrefix)) return fail("invalid channel argument");
  const auto digits = argument.substr(kChannelArgumentPrefix.size());
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    return fail("invalid channel argument");
  }
  return id;
}

}  // namespace vornik::shell
