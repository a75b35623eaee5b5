// Hooks into a parse while it runs: a caller that knows what an element is for can take
// its text as it arrives instead of leaving it in the tree (a file's Base64 text is then
// decoded while the request is still being read), and reads elements once they are whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace norvo {

class XmlElement;

// Receives the text of one element in consecutive pieces, in place of the tree. Each run
// of text between other child nodes that is not white space only still leaves a text node
// in the tree, empty and marked with this diversion, so the element's node structure is
// the one the text would have given.
class XmlTextDiversion {
public:
  virtual ~XmlTextDiversion() = default;
  virtual void Append(std::string_view text) = 0;
  // False while the diversion has only gathered the text of the current run in memory:
  // the run then goes into the tree as ordinary text (TakeBack) when it ends.
  virtual bool Holds() const { return true; }
  virtual std::string TakeBack() { return {}; }
  // The text as it arrived, for a reader that needs it after all; false when it was not
  // kept.
  virtual bool ReadText(std::string& text) const { (void)text; return false; }
  // A child element of the diverted element has ended (with its subtree): true when the
  // diversion has taken what it needs from it, and the tree can do without it. It is then
  // removed, and its memory is used again.
  virtual bool TakeChild(const XmlElement& child) { (void)child; return false; }
  // The diverted element has ended: true asks for an empty text node marked with this
  // diversion at the end of the element, whatever text it had.
  virtual bool Finish() { return false; }
};

class XmlParseObserver {
public:
  virtual ~XmlParseObserver() = default;
  // The element and its attributes are in the tree, its content not yet. A diversion
  // returned takes the element's own text (not CDATA sections, not the text of its
  // children); only one element at a time is diverted.
  virtual std::shared_ptr<XmlTextDiversion> ElementStarted(XmlElement& element) = 0;
  // The element is whole.
  virtual void ElementEnded(XmlElement& element) = 0;
};

// Where a streamed document's bytes come from.
class XmlInput {
public:
  virtual ~XmlInput() = default;
  // Up to `count` bytes; 0 at the end.
  virtual std::size_t Read(char* buffer, std::size_t count) = 0;
};

}  // namespace norvo
