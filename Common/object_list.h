#pragma once
// The record base class and the keyed, ordered, optionally owning list of records.

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vqtts {

// Base of records that carry a run-time class name. The class name is never written to a file.
class TMyClassInfor {
 public:
  TMyClassInfor() = default;
  explicit TMyClassInfor(std::string className) : ClassName(std::move(className)) {}
  TMyClassInfor(const TMyClassInfor&) = default;
  TMyClassInfor& operator=(const TMyClassInfor&) = default;
  virtual ~TMyClassInfor() = default;

  // Copies all five fields, the class name included.
  virtual void Assign(const TMyClassInfor& source) {
    ClassName = source.ClassName;
    Text2 = source.Text2;
    Text3 = source.Text3;
    Number1 = source.Number1;
    Number2 = source.Number2;
  }

  std::string ClassName = "Unknown";
  std::string Text2;
  std::string Text3;
  std::int32_t Number1 = 0;
  std::int32_t Number2 = 0;
};

// Keys compare ignoring the case of ASCII letters; keys are UTF-8 in memory, whose multi-byte
// sequences hold no ASCII bytes, so other characters compare exactly.
bool SameKey(std::string_view a, std::string_view b);

// An ordered list of (key, record) pairs. Keys need not be unique; lookups find the first.
// An owning list destroys its items in Clear and in its destructor; a borrowing list never
// destroys them. Whether it owns is fixed at construction.
template <class T>
class ObjectList : public TMyClassInfor {
 public:
  explicit ObjectList(bool ownsItems = true) : TMyClassInfor("ObjectList"), m_owns(ownsItems) {}
  ObjectList(const ObjectList&) = delete;
  ObjectList& operator=(const ObjectList&) = delete;
  ~ObjectList() override { Clear(); }

  bool OwnsItems() const { return m_owns; }

  // Owning list: appends the pair and takes the item.
  T* Add(std::string key, std::unique_ptr<T> item) {
    assert(m_owns && "a borrowing list cannot take ownership");
    T* raw = item.get();
    m_items.push_back({std::move(key), raw, std::move(item)});
    return raw;
  }
  // Borrowing list: appends the pair; the caller keeps the item alive while it is listed.
  T* Add(std::string key, T* item) {
    assert(!m_owns && "an owning list takes its items as unique_ptr");
    m_items.push_back({std::move(key), item, nullptr});
    return item;
  }

  int Count() const { return static_cast<int>(m_items.size()); }

  // Null when index is negative or not below Count().
  T* Item(int index) const { return InRange(index) ? m_items[Index(index)].item : nullptr; }
  const std::string& Key(int index) const {
    static const std::string kNone;
    return InRange(index) ? m_items[Index(index)].key : kNone;
  }

  // Index of the first pair whose key equals key ignoring letter case, or -1.
  int IndexOf(std::string_view key) const {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
      if (SameKey(m_items[i].key, key)) return static_cast<int>(i);
    }
    return -1;
  }
  // The same, also giving the item (null when not found).
  int IndexOf(std::string_view key, T*& item) const {
    const int index = IndexOf(key);
    item = Item(index);
    return index;
  }

  // False, changing nothing, when index is out of range.
  bool SetKey(int index, std::string key) {
    if (!InRange(index)) return false;
    m_items[Index(index)].key = std::move(key);
    return true;
  }

  // Removes the pair without destroying its item. An owning list hands the item back to the
  // caller; a borrowing list returns null (the item was never its own).
  std::unique_ptr<T> Delete(int index) {
    if (!InRange(index)) return nullptr;
    std::unique_ptr<T> owned = std::move(m_items[Index(index)].owned);
    m_items.erase(m_items.begin() + index);
    return owned;
  }

  // An owning list destroys every item in index order; then the list is empty.
  void Clear() {
    for (auto& entry : m_items) entry.owned.reset();
    m_items.clear();
  }

 private:
  struct Entry {
    std::string key;
    T* item;
    std::unique_ptr<T> owned;  // the same item, in an owning list
  };

  bool InRange(int index) const { return index >= 0 && Index(index) < m_items.size(); }
  static std::size_t Index(int index) { return static_cast<std::size_t>(index); }

  std::vector<Entry> m_items;
  bool m_owns;
};

}  // namespace vqtts
