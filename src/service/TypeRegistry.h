// TRemotableTypeRegistry: native types and their XML namespace and name, in registration
// order. The single source of the XML type names the service reads and writes.
// Start-up registrations add whole constant tables (the built-in set, then each unit's
// block), so filling the registry copies nothing and allocates nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "service/StableList.h"
#include "service/TypeInfo.h"

namespace norvo {

enum class TObjMultiOptions { ocDefault, ocMultiRef, ocNoMultiRef };

struct TRemRegEntry {
  const TTypeInfo* type = nullptr;
  std::string_view uri{};
  std::string_view name{};
  std::string_view extName{};
  bool isScalar = false;
  TObjMultiOptions multiRef = TObjMultiOptions::ocDefault;
  unsigned serializationOptions = 0;
  std::span<const TExternalName> memberExtNames{};  // internal member name -> XML name
};

struct TXmlTypeName {
  std::string uri;
  std::string name;
};

// The same names seen in the registry's entries, which stay in place while the program
// runs: an encoder writing many objects copies nothing.
struct TXmlTypeNameView {
  std::string_view uri;
  std::string_view name;
};

class TRemotableTypeRegistry;

// Every entry of a type registry in registration order, seen through its blocks; it stays
// current as entries are added.
class TRemRegEntries {
public:
  class Iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TRemRegEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const TRemRegEntry*;
    using reference = const TRemRegEntry&;

    Iterator() = default;
    Iterator(const TRemotableTypeRegistry* registry, std::size_t block, std::size_t index);
    reference operator*() const;
    pointer operator->() const { return &**this; }
    Iterator& operator++();
    Iterator operator++(int) { Iterator old = *this; ++*this; return old; }
    bool operator==(const Iterator& other) const {
      return block_ == other.block_ && index_ == other.index_;
    }

  private:
    void SkipEmpty();
    const TRemotableTypeRegistry* registry_ = nullptr;
    std::size_t block_ = 0;
    std::size_t index_ = 0;
  };

  explicit TRemRegEntries(const TRemotableTypeRegistry& registry) : registry_(&registry) {}
  Iterator begin() const;
  Iterator end() const;
  std::size_t size() const;
  bool empty() const { return begin() == end(); }
  const TRemRegEntry& operator[](std::size_t i) const;

private:
  const TRemotableTypeRegistry* registry_;
};

class TRemotableTypeRegistry {
public:
  TRemotableTypeRegistry();
  TRemotableTypeRegistry(const TRemotableTypeRegistry&) = delete;
  TRemotableTypeRegistry& operator=(const TRemotableTypeRegistry&) = delete;

  // Start-up registration of a unit's constant entries, in their order. The table must
  // live as long as the registry; an entry whose type already has an entry of that name
  // (from a registration made while the program runs) is left out, and registering the
  // same table again changes nothing.
  void RegisterTable(std::span<const TRemRegEntry> table);

  // Registrations: empty texts ask for the default names.
  void RegisterXSClass(const TClassInfo& cls, std::string_view uri = "",
                       std::string_view name = "", std::string_view extName = "",
                       bool isScalar = false,
                       TObjMultiOptions multiRef = TObjMultiOptions::ocDefault);
  void RegisterXSInfo(const TTypeInfo* type, std::string_view uri = "",
                      std::string_view name = "", std::string_view extName = "");

  // Writing: the XML name of a native type. An unknown type is registered on the spot
  // with its default names.
  TXmlTypeName TypeInfoToXSD(const TTypeInfo* type);
  TXmlTypeNameView TypeInfoToXSDView(const TTypeInfo* type);
  // Whether a type has an entry, without registering it.
  bool IsRegistered(const TTypeInfo* type) const;
  // Reading: the native type for an XML name, or nullptr.
  const TTypeInfo* XSDToTypeInfo(std::string_view uri, std::string_view name) const;
  // The XML name of a class member.
  std::string_view GetExternalPropName(const TTypeInfo* type, std::string_view internal) const;

  // Every entry in registration order (read-only after start-up).
  TRemRegEntries Entries() const noexcept { return TRemRegEntries(*this); }

  // Ends start-up. An entry registered after it (an unknown type met while a request is
  // answered, such as an exception class written into a fault) serves the rest of that
  // request only: ForgetRequestEntries, at the end of every request, takes it away, so
  // that each request sees the registry as start-up left it, as in a process of its own.
  void EndStartUp() noexcept;
  void ForgetRequestEntries() noexcept;

private:
  friend class TRemRegEntries;
  void Register(const TTypeInfo* type, std::string_view uri, std::string_view name,
                std::string_view extName, bool isScalar, TObjMultiOptions multiRef);
  const TRemRegEntry* FindWriting(const TTypeInfo* type) const;
  // The first entry, in registration order, for which match(entry) holds, or nullptr.
  template <class Match>
  const TRemRegEntry* FindFirst(Match match) const {
    for (const auto& block : blocks_)
      for (const TRemRegEntry& e : block)
        if (match(e)) return &e;
    return nullptr;
  }
  bool HasRunTimeEntry(const TTypeInfo* type, std::string_view name) const;
  std::string_view Keep(std::string text);

  mutable std::recursive_mutex lock_;
  // Blocks of entries in registration order: constant tables, and single entries added
  // while the program runs (those live in runTimeEntries_).
  StableList<std::span<const TRemRegEntry>, 16> blocks_;
  StableList<TRemRegEntry, 0> runTimeEntries_;
  StableList<std::string, 0> texts_;  // names made for run-time entries
  // The last answer of FindWriting: an encoder asks for the same few types again and again.
  mutable const TTypeInfo* lastWritten_ = nullptr;
  mutable const TRemRegEntry* lastWrittenEntry_ = nullptr;
  // Sizes of the lists when start-up ended.
  struct TStartUpSizes {
    std::size_t blocks, runTimeEntries, texts;
  };
  std::optional<TStartUpSizes> startUp_;
};

// The process's type registry; the built-in set is in it from the first use.
TRemotableTypeRegistry& RemTypeRegistry();

// Default XML names of a type: "urn:" + unit for classes and arrays, "urn:" for the rest.
TXmlTypeName DefaultXmlName(const TTypeInfo* type);

}  // namespace norvo
