#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "shell/result.h"

namespace vornik::shell {

// One queued channel message: {index, message} or the end marker {index, end: true}.
using ChannelMessage = nlohmann::json;

// Counts the documents the web view has loaded. The page numbers its channels from 1 again
// in every document, so a channel is known by the page load and the page's id together.
using PageLoad = std::uint64_t;

class ChannelSender;

// Holds the messages services send to page channels until the page fetches them.
// Messages are numbered from 0 in send order per channel; the page restores the order.
// One page is shown at a time: when a new document replaces it, every channel of the old
// one is freed and whatever is still sent to them is dropped.
class ChannelHub : public std::enable_shared_from_this<ChannelHub> {
 public:
  // Called (from any thread) when a channel has new messages to fetch.
  using Wake = std::function<void(PageLoad page, std::uint32_t channelId)>;

  explicit ChannelHub(Wake wake) : wake_(std::move(wake)) {}

  // The page load that commands arriving now come from.
  PageLoad currentPage() const;
  // A new document replaced the page (or the page is gone): frees every channel of earlier
  // loads. Returns the new page load.
  PageLoad beginPage();

  // The sending end of the page's channel `id`. A channel of a page that is gone, or one
  // whose end marker the page has already fetched, takes no more messages.
  ChannelSender open(PageLoad page, std::uint32_t id);
  // Takes every message queued for the channel, in index order. Once the end marker has
  // been taken the channel is released.
  std::vector<ChannelMessage> take(PageLoad page, std::uint32_t id);
  // How many channels hold a queue (messages not yet fetched, or an end still to come).
  std::size_t openChannels() const;

 private:
  friend class ChannelSender;
  struct Queue;
  void push(Queue& queue, bool end, ChannelMessage message);

  Wake wake_;
  mutable std::mutex mutex_;
  PageLoad page_ = 0;
  std::map<std::pair<PageLoad, std::uint32_t>, std::shared_ptr<Queue>> queues_;
};

// The sending end of one channel, handed to a service command. Copies share the channel.
class ChannelSender {
 public:
  void send(ChannelMessage message) const;
  void end() const;
  std::uint32_t id() const;

 private:
  friend class ChannelHub;
  ChannelSender(std::shared_ptr<ChannelHub> hub, std::shared_ptr<ChannelHub::Queue> queue);

  std::shared_ptr<ChannelHub> hub_;
  std::shared_ptr<ChannelHub::Queue> queue_;
};

// Reads "__CHANNEL__:<id>" as the page writes a channel among command arguments.
Result<std::uint32_t> parseChannelArgument(std::string_view argument);

}  // namespace vornik::shell
