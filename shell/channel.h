#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/result.h"

namespace vornik::shell {

// One queued channel message: {index, message} or the end marker {index, end: true}.
using ChannelMessage = nlohmann::json;

// Holds the messages services send to page channels until the page fetches them.
// Messages are numbered from 0 in send order per channel; the page restores the order.
class ChannelHub {
 public:
  // Called (from any thread) when a channel has new messages to fetch.
  using Wake = std::function<void(std::uint32_t channelId)>;

  explicit ChannelHub(Wake wake) : wake_(std::move(wake)) {}

  void send(std::uint32_t channelId, nlohmann::json message);
  void end(std::uint32_t channelId);
  // Takes every message queued for the channel, in index order.
  std::vector<ChannelMessage> take(std::uint32_t channelId);

 private:
  void push(std::uint32_t channelId, bool end, nlohmann::json message);

  struct Queue {
    std::uint64_t nextIndex = 0;
    bool ended = false;
    std::vector<ChannelMessage> pending;
  };
  Wake wake_;
  std::mutex mutex_;
  std::unordered_map<std::uint32_t, Queue> queues_;
};

// The sending end of one channel, handed to a service command.
class ChannelSender {
 public:
  ChannelSender(std::shared_ptr<ChannelHub> hub, std::uint32_t id)
      : hub_(std::move(hub)), id_(id) {}
  void send(nlohmann::json message) const { hub_->send(id_, std::move(message)); }
  void end() const { hub_->end(id_); }
  std::uint32_t id() const { return id_; }

 private:
  std::shared_ptr<ChannelHub> hub_;
  std::uint32_t id_;
};

// Reads "__CHANNEL__:<id>" as the page writes a channel among command arguments.
Result<std::uint32_t> parseChannelArgument(std::string_view argument);

}  // namespace vornik::shell
