// ManagedStates: one value per type, registered once while the application is assembled and
// reachable by its type for the rest of the process. Registration happens on one thread before
// any command runs; lookups afterwards are read-only and safe from every thread. The values
// guard their own changing parts.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace velmora::app {

class ManagedStates {
 public:
  // A second registration of the same type is a programming error: the process stops.
  template <typename T>
  void manage(std::string_view name, std::shared_ptr<T> value) {
    auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)), Entry{std::string(name), value});
    if (!inserted) {
      fatal("state " + std::string(name) + " is already managed");
    }
    order_.emplace_back(name);
  }

  // Asking for a type that was never registered is a programming error: the process stops.
  template <typename T>
  T& get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) {
      fatal(std::string("state not managed: ") + typeid(T).name());
    }
    return *static_cast<T*>(it->second.value.get());
  }

  template <typename T>
  std::shared_ptr<T> shared() const {
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) {
      fatal(std::string("state not managed: ") + typeid(T).name());
    }
    return std::static_pointer_cast<T>(it->second.value);
  }

  template <typename T>
  bool contains() const {
    return values_.contains(std::type_index(typeid(T)));
  }

  // Names in registration order.
  const std::vector<std::string>& registration_order() const { return order_; }

 private:
  struct Entry {
    std::string name;
    std::shared_ptr<void> value;
  };

  [[noreturn]] static void fatal(const std::string& message) {
    std::fprintf(stderr, "velmora: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
  }

  std::unordered_map<std::type_index, Entry> values_;
  std::vector<std::string> order_;
};

}  // namespace velmora::app
