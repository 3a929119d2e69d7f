#pragma once

// An observable property of the application model: reading it is plain,
// assigning a value equal to the current one notifies nobody, assigning a
// different one calls every observer with the property's name. A change
// action, when set, runs after every assignment, equal or not. Main actor
// only.

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace pavisk {

class ObservationRegistrar {
 public:
  using Observer = std::function<void(std::string_view property)>;
  // Adds an observer for the model's life.
  void observe(Observer observer) { observers_.push_back(std::move(observer)); }
  void changed(std::string_view property) const {
    for (const Observer& observer : observers_)
      observer(property);
  }

 private:
  std::vector<Observer> observers_;
};

template <typename T>
class Observable {
 public:
  Observable(ObservationRegistrar& registrar, std::string_view name, T initial = T{})
      : registrar_(registrar), name_(name), value_(std::move(initial)) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  const T& get() const { return value_; }
  operator const T&() const { return value_; }
  const T* operator->() const { return &value_; }
  std::string_view name() const { return name_; }

  Observable& operator=(T value) {
    set(std::move(value));
    return *this;
  }
  void set(T value) {
    setWithoutAction(std::move(value));
    if (onAssign_)
      onAssign_(value_);
  }
  // Stores and notifies like set(), without the change action.
  void setWithoutAction(T value) {
    const bool differs = !(value == value_);
    value_ = std::move(value);
    if (differs)
      registrar_.changed(name_);
  }
  // Changes the value in place (for maps and lists) and notifies when it changed.
  template <typename F>
  void modify(F change) {
    T copy = value_;
    change(copy);
    set(std::move(copy));
  }
  void setChangeAction(std::function<void(const T&)> action) { onAssign_ = std::move(action); }

 private:
  ObservationRegistrar& registrar_;
  std::string_view name_;
  T value_;
  std::function<void(const T&)> onAssign_;
};

}  // namespace pavisk
