#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

namespace vornik::shell {

// Bounds the bytes of the command bodies the host holds at once, across every request in
// flight: each body takes a share when it arrives and gives it back when its command has
// answered.
class BodyBudget {
 public:
  // A body's share; given back when destroyed. Movable, so it travels with the request.
  class Share {
   public:
    Share(Share&& other) noexcept;
    Share& operator=(Share&& other) noexcept;
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    ~Share();

   private:
    friend class BodyBudget;
    Share(std::shared_ptr<std::atomic<std::size_t>> held, std::size_t bytes)
        : held_(std::move(held)), bytes_(bytes) {}
    void giveBack();

    std::shared_ptr<std::atomic<std::size_t>> held_;
    std::size_t bytes_ = 0;
  };

  explicit BodyBudget(std::size_t limit)
      : limit_(limit), held_(std::make_shared<std::atomic<std::size_t>>(0)) {}

  // A share of `bytes`, or nothing when it would take the bytes held past the limit. Safe from
  // any thread.
  std::optional<Share> take(std::size_t bytes);
  std::size_t held() const { return held_->load(); }

 private:
  std::size_t limit_;
  std::shared_ptr<std::atomic<std::size_t>> held_;
};

}  // namespace vornik::shell
