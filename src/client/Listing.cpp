// Listings from AvailableFiles answers (see Listing.h).
#include "client/Listing.h"

#include <time.h>

#include <ctime>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "client/ClientErrors.h"
#include "client/ContractNames.h"
#include "platform/Exception.h"
#include "soap/ScalarText.h"

namespace norvo::client {
namespace {

// Every node ReadListing uses (the value, each item, each member) passes through here, so any of
// them may be a reference to an element elsewhere in the answer. A null from Resolve becomes an
// error that names the href, so callers can use the result unchecked.
const AnswerNode& Resolved(const AnswerReader& answer, const AnswerNode& node) {
  const AnswerNode* target = answer.Resolve(node);
  if (!target)
    throw TransportError("the listing refers to \"" + node.href + "\", which is not in the answer");
  return *target;
}

// Only an absent member is an error here. A member that is present but empty gives its text as it
// is: ReadListing then refuses it as a size, but keeps it as a date text.
std::string MemberText(const AnswerReader& answer, const AnswerNode& file, std::string_view name) {
  const AnswerNode* member = file.Child(name);
  if (!member)
    throw TransportError("a file in the listing has no " + std::string(name) + " element");
  return Resolved(answer, *member).text;
}

// The result points into the caller's characters, so the string behind `s` must outlive it. Text
// of nothing but white space gives an empty view.
std::string_view Trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // For " 12 " the first kept character is at 1 and the last at 2, so the length is 2 - 1 + 1 = 2.
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Seconds since 1970 UTC of an xsd:dateTime text; none when it is not one.
std::optional<std::int64_t> EpochSeconds(const std::string& text) {
  try {
    // With a zone bias of 0 the value comes out in UTC.
    const TDateTime utc = ParseXsdDateTime(text, 0);
    const std::int64_t ms = DateTimeToMSecs(utc) - DateTimeToMSecs(25569.0);  // 1970-01-01
    // Rounds down on both sides of 1970, where plain division would round towards zero: -1 ms
    // gives -((1 + 999) / 1000) = -1, and -1001 ms gives -2.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  } catch (const Exception&) {
    // An unreadable date does not fail the listing; the file keeps its original text, and the
    // formatters show that instead.
    return std::nullopt;
  }
}

std::string FormatTime(std::int64_t seconds, bool utc) {
  const time_t t = static_cast<time_t>(seconds);
  tm parts{};
  // The conversion fails when the year does not fit into `tm`; the row then shows "?" rather than
  // stopping the whole listing.
  if (!(utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts))) return "?";
  char text[64];
  std::strftime(text, sizeof text, utc ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    // Plain char may be signed; without the cast a UTF-8 byte such as 0xC3 would be negative, pass
    // the `< 0x20` test and be escaped as a control character.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

// An array without children is a valid, empty listing, while an answer without any value is an
// error. The first bad file ends the reading, so callers never get a partial list.
std::vector<RemoteFile> ReadListing(const AnswerReader& answer) {
  const AnswerNode* value = answer.Response().FirstChild();
  if (!value) throw TransportError("the listing answer holds no value");
  const AnswerNode& array = Resolved(answer, *value);
  std::vector<RemoteFile> files;
  files.reserve(array.children.size());
  for (const auto& item : array.children) {
    const AnswerNode& file = Resolved(answer, *item);
    RemoteFile f;
    f.name = MemberText(answer, file, kNameMember);
    // Held in a named string because `digits` is a view into it and the error message quotes it
    // untrimmed.
    const std::string sizeText = MemberText(answer, file, kSizeMember);
    const std::string_view digits = Trimmed(sizeText);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), f.size);
    // from_chars stops at the first character it cannot use, so "12 KB" parses as 12 with `end` at
    // the blank; comparing `end` with the end of the text refuses it. A number too large for the
    // field comes back in `error`.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
      throw TransportError("the listing gives \"" + f.name + "\" the size \"" + sizeText +
                           "\", which is not a number");
    f.modifiedText = std::string(Trimmed(MemberText(answer, file, kModifiedMember)));
    f.modified = EpochSeconds(f.modifiedText);
    files.push_back(std::move(f));
  }
  return files;
}

void SortListing(std::vector<RemoteFile>& files, SortKey key) {
  std::stable_sort(files.begin(), files.end(), [key](const RemoteFile& a, const RemoteFile& b) {
    if (key == SortKey::kSize && a.size != b.size) return a.size > b.size;
    // An empty optional compares less than any value, so files without a readable time come last
    // when the newest are first.
    if (key == SortKey::kTime && a.modified != b.modified) return a.modified > b.modified;
    return a.name < b.name;
  });
}

std::string FormatTable(const std::vector<RemoteFile>& files) {
  // Both widths start at 4, the length of the headings "Name" and "Size". They never drop below
  // that or below the longest entry, so the paddings computed in `line` cannot go negative.
  std::size_t nameWidth = 4, sizeWidth = 4;
  for (const RemoteFile& f : files) {
    nameWidth = std::max(nameWidth, f.name.size());
    sizeWidth = std::max(sizeWidth, std::to_string(f.size).size());
  }
  auto line = [&](const std::string& name, const std::string& size, const std::string& time) {
    std::string l = name + std::string(nameWidth - name.size(), ' ') + "  ";
    l += std::string(sizeWidth - size.size(), ' ') + size + "  " + time + "\n";
    return l;
  };
  std::string out = line("Name", "Size", "Modified");
  for (const RemoteFile& f : files)
    out += line(f.name, std::to_string(f.size), f.modified ? FormatTime(*f.modified, false) : f.modifiedText);
  return out;
}

std::string FormatJson(const std::vector<RemoteFile>& files) {
  if (files.empty()) return "[]\n";
  std::string out = "[\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const RemoteFile& f = files[i];
    out += "  {\"name\": ";
    AppendJsonString(out, f.name);
    out += ", \"size\": " + std::to_string(f.size) + ", \"modified\": ";
    AppendJsonString(out, f.modified ? FormatTime(*f.modified, true) : f.modifiedText);
    // JSON allows no comma after the last element, so only the earlier objects get one.
    out += i + 1 < files.size() ? "},\n" : "}\n";
  }
  return out + "]\n";
}

}  // namespace norvo::client
