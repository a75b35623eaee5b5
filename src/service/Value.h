// TValue: one argument, result or member value of a remote call, whatever its type.
// The type descriptor that goes with a value says how to read it; the value only holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace norvo {

class TRemotable;
class FileBytes;
class TReceivedBytes;

// File contents travel as this: an ordered sequence of bytes.
using TByteDynArray = std::vector<uint8_t>;
// A byte array that stays in its open file until it is written out: a Download's result,
// encoded while the answer is sent.
using TFileByteArray = std::shared_ptr<FileBytes>;

struct TValue;
using TValueList = std::vector<TValue>;

struct TValue {
  // Text is UTF-8; date-times are doubles (TDateTime); arrays of anything but bytes are lists;
  // a byte array decoded while the request arrived may be held in a file (ReceivedBytes.h).
  using Data = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                            TByteDynArray, std::shared_ptr<TRemotable>, TValueList,
                            TFileByteArray, std::shared_ptr<TReceivedBytes>>;
  Data data;

  TValue() = default;
  template <typename T>
  TValue(T&& v) requires(!std::is_same_v<std::decay_t<T>, TValue>) : data(std::forward<T>(v)) {}

  bool Empty() const noexcept { return std::holds_alternative<std::monostate>(data); }
  template <typename T> bool Is() const noexcept { return std::holds_alternative<T>(data); }
  template <typename T> T& As() { return std::get<T>(data); }
  template <typename T> const T& As() const { return std::get<T>(data); }
};

}  // namespace norvo
