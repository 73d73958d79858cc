#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include <varnoke/core/invariant.hpp>

namespace varnoke {

// Wraps an error value so that Result<T, E> can be built from it even when T
// and E are the same type.
template <typename E>
struct Err {
  E error;
};
template <typename E>
Err<std::decay_t<E>> err(E&& e) {
  return {std::forward<E>(e)};
}

// A value or an error, in the manner of std::expected. Accessing the wrong side
// is an invariant failure.
template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <typename E2>
  Result(Err<E2> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    require(ok(), "Result::value on an error");
    return std::get<0>(v_);
  }
  const T& value() const& {
    require(ok(), "Result::value on an error");
    return std::get<0>(v_);
  }
  T&& value() && {
    require(ok(), "Result::value on an error");
    return std::get<0>(std::move(v_));
  }
  E& error() & {
    require(!ok(), "Result::error on a value");
    return std::get<1>(v_);
  }
  const E& error() const& {
    require(!ok(), "Result::error on a value");
    return std::get<1>(v_);
  }
  E&& error() && {
    require(!ok(), "Result::error on a value");
    return std::get<1>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, E> v_;
};

// Result of an operation that yields nothing on success.
struct Unit {
  bool operator==(const Unit&) const = default;
};

}  // namespace varnoke
