/*
 * BodyBudget::take reserves bytes by raising the shared atomic counter with compare-and-swap, and
 * only while the total stays within the limit. Each Share subtracts its bytes from that same
 * counter once, when it is destroyed or overwritten.
 */
#include "shell/body_budget.h"

#include <utility>

namespace vornik::shell {

BodyBudget::Share::Share(Share&& other) noexcept
    : held_(std::move(other.held_)), bytes_(std::exchange(other.bytes_, 0)) {}

BodyBudget::Share& BodyBudget::Share::operator=(Share&& other) noexcept {
  if (this != &other) {
    giveBack();
    held_ = std::move(other.held_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

BodyBudget::Share::~Share() { giveBack(); }

void BodyBudget::Share::giveBack() {
  if (held_) held_->fetch_sub(std::exchange(bytes_, 0));
  held_.reset();
}

std::optional<BodyBudget::Share> BodyBudget::take(std::size_t bytes) {
  auto held = held_->load();
  do {
    // The check is written as limit_ - bytes so that held + bytes is never computed past the limit
    // and cannot overflow.
    if (bytes > limit_ || held > limit_ - bytes) return std::nullopt;
  } while (!held_->compare_exchange_weak(held, held + bytes));
  return Share(held_, bytes);
}

}  // namespace vornik::shell
