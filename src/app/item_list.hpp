#pragma once

// A list of items that the model holds without copying it: the item store's
// own shared list (which the store never changes once it has handed it out),
// or a list the model made. It reads like a const vector; two lists are
// equal when they hold equal items, so that an observable property holding
// one notifies only when what it holds changed.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "core/sync/item_store.hpp"
#include "model/pav_item.hpp"

namespace pavisk {

class ItemList {
 public:
  ItemList() : items_(none()) {}
  // The store's list, shared; an absent one reads as empty.
  ItemList(ItemStore::SharedItems items) : items_(items ? std::move(items) : none()) {}
  ItemList(std::vector<PavItem> items)
      : items_(std::make_shared<const std::vector<PavItem>>(std::move(items))) {}
  ItemList(std::initializer_list<PavItem> items) : ItemList(std::vector<PavItem>(items)) {}

  const std::vector<PavItem>& items() const { return *items_; }
  std::vector<PavItem>::const_iterator begin() const { return items_->begin(); }
  std::vector<PavItem>::const_iterator end() const { return items_->end(); }
  std::size_t size() const { return items_->size(); }
  bool empty() const { return items_->empty(); }

  bool operator==(const ItemList& other) const {
    return items_ == other.items_ || *items_ == *other.items_;
  }

 private:
  static const ItemStore::SharedItems& none() {
    static const ItemStore::SharedItems empty = std::make_shared<const std::vector<PavItem>>();
    return empty;
  }

  ItemStore::SharedItems items_;
};

}  // namespace pavisk
