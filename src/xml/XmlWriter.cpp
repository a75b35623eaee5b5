// One tree walk feeds two kinds of output, so the segment form and the string form cannot
// differ: a string emitter runs producers in place, a segment emitter cuts around them.
#include "xml/XmlWriter.h"

#include "xml/XmlEscape.h"

namespace norvo {

namespace {

constexpr std::string_view kNewLine = "\r\n";

class Emitter {
public:
  virtual ~Emitter() = default;
  // Literal text is appended to this buffer.
  std::string& Out() { return out_; }
  virtual void Producer(const std::shared_ptr<const XmlTextProducer>& producer) = 0;

protected:
  std::string out_;
};

class StringEmitter final : public Emitter {
public:
  void Producer(const std::shared_ptr<const XmlTextProducer>& producer) override {
    out_.reserve(out_.size() + producer->Size());
    producer->Produce([this](std::string_view piece) { out_.append(piece); });
  }
  std::string Take() { return std::move(out_); }
};

class SegmentEmitter final : public Emitter {
public:
  void Producer(const std::shared_ptr<const XmlTextProducer>& producer) override {
    FlushLiteral();
    segments_.push_back(XmlSegment{{}, producer});
  }
  std::vector<XmlSegment> Take() {
    FlushLiteral();
    return std::move(segments_);
  }

private:
  void FlushLiteral() {
    if (!out_.empty()) segments_.push_back(XmlSegment{std::move(out_), nullptr});
    out_.clear();
  }
  std::vector<XmlSegment> segments_;
};

void WriteStartTag(Emitter& em, const XmlElement& e) {
  std::string& out = em.Out();
  out += '<';
  out += e.Prefix();
  if (!e.Prefix().empty()) out += ':';
  out += e.LocalName();
  for (const XmlAttribute& a : e.Attributes()) {
    out += ' ';
    out += a.name;
    out += "=\"";
    AppendEscapedAttribute(out, a.value);
    out += '"';
  }
}

void WriteEndTag(Emitter& em, const XmlElement& e) {
  std::string& out = em.Out();
  out += "</";
  out += e.Prefix();
  if (!e.Prefix().empty()) out += ':';
  out += e.LocalName();
  out += '>';
}

void WriteCData(std::string& out, std::string_view data) {
  // "]]>" cannot stand inside a section: close it between "]]" and ">".
  out += "<![CDATA[";
  for (;;) {
    std::size_t end = data.find("]]>");
    if (end == std::string_view::npos) break;
    AppendSanitized(out, data.substr(0, end + 2));
    out += "]]><![CDATA[";
    data.remove_prefix(end + 2);
  }
  AppendSanitized(out, data);
  out += "]]>";
}

void WriteCharacterNode(Emitter& em, const XmlTextNode& t) {
  std::string& out = em.Out();
  switch (t.Type()) {
    case XmlNodeType::Text:
      if (t.Producer())
        em.Producer(t.Producer());
      else
        AppendEscapedText(out, t.Data());
      break;
    case XmlNodeType::CData:
      WriteCData(out, t.Data());
      break;
    case XmlNodeType::Comment:
      out += "<!--";
      AppendSanitized(out, t.Data());
      out += "-->";
      break;
    case XmlNodeType::ProcessingInstruction:
      out += "<?";
      out += t.Target();
      if (!t.Data().empty()) {
        out += ' ';
        AppendSanitized(out, t.Data());
      }
      out += "?>";
      break;
    case XmlNodeType::Element:
      break;
  }
}

// Writes the start tag; false when the element is empty and so already closed.
bool OpenElement(Emitter& em, const XmlElement& e) {
  WriteStartTag(em, e);
  if (e.ChildCount() == 0) {
    em.Out() += "/>";
    return false;
  }
  em.Out() += '>';
  if (std::string_view kept; e.EmbeddedText(kept)) {
    AppendEscapedText(em.Out(), kept);
    WriteEndTag(em, e);
    return false;
  }
  return true;
}

// Iterative, through the parent and sibling links: a parsed request may nest as deep as
// its sender likes.
void WriteElementCompact(Emitter& em, const XmlElement& root) {
  if (!OpenElement(em, root)) return;
  const XmlElement* open = &root;  // the innermost element not closed yet
  const XmlNode* next = root.FirstChild();
  for (;;) {
    if (!next) {
      WriteEndTag(em, *open);
      if (open == &root) return;
      next = open->NextSibling();
      open = open->ParentElement();
      continue;
    }
    const XmlNode& child = *next;
    next = child.NextSibling();
    if (const XmlElement* e = child.AsElement()) {
      if (OpenElement(em, *e)) {
        open = e;
        next = e->FirstChild();
      }
    } else {
      WriteCharacterNode(em, *child.AsTextNode());
    }
  }
}

void WriteNodeCompact(Emitter& em, const XmlNode& node) {
  if (const XmlElement* e = node.AsElement())
    WriteElementCompact(em, *e);
  else
    WriteCharacterNode(em, *node.AsTextNode());
}

// Every element on a line of its own; an element holding text keeps its content inline,
// since added white space would change the text.
void WriteElementIndented(Emitter& em, const XmlElement& e, int depth) {
  em.Out().append(std::size_t(depth) * 2, ' ');
  if (!OpenElement(em, e)) {
    em.Out() += kNewLine;
    return;
  }
  bool holdsText = false;
  for (const auto& child : e.Children()) holdsText = holdsText || child->IsText();
  if (holdsText) {
    for (const auto& child : e.Children()) WriteNodeCompact(em, *child);
  } else {
    em.Out() += kNewLine;
    for (const auto& child : e.Children()) {
      if (const XmlElement* ce = child->AsElement()) {
        WriteElementIndented(em, *ce, depth + 1);
      } else {
        em.Out().append(std::size_t(depth + 1) * 2, ' ');
        WriteCharacterNode(em, *child->AsTextNode());
        em.Out() += kNewLine;
      }
    }
    em.Out().append(std::size_t(depth) * 2, ' ');
  }
  WriteEndTag(em, e);
  em.Out() += kNewLine;
}

void WriteDocument(Emitter& em, const XmlDocument& doc) {
  const XmlDocumentOptions& o = doc.Options();
  const bool indented = o.layout == XmlLayout::Indented;
  std::string& out = em.Out();
  // The markup is rarely more than a quarter of what its tree took: room for it at once
  // spares the copies of a growing text (room not written is never touched).
  out.reserve(out.size() + doc.Arena().Reserved() / 4);
  if (o.writeDeclaration) {
    out += "<?xml version=\"1.0\"";
    if (!o.declarationEncoding.empty()) {
      out += " encoding=\"";
      out += o.declarationEncoding;
      out += '"';
    }
    out += "?>";
    if (indented) out += kNewLine;
  }
  if (const XmlElement* root = doc.DocumentElement()) {
    if (indented)
      WriteElementIndented(em, *root, 0);
    else
      WriteElementCompact(em, *root);
  }
}

}  // namespace

std::string SerializeXml(const XmlDocument& document) {
  StringEmitter em;
  WriteDocument(em, document);
  return em.Take();
}

std::vector<XmlSegment> SerializeXmlSegments(const XmlDocument& document) {
  SegmentEmitter em;
  WriteDocument(em, document);
  return em.Take();
}

std::uint64_t XmlSegmentsSize(const std::vector<XmlSegment>& segments) {
  std::uint64_t total = 0;
  for (const XmlSegment& s : segments) total += s.Size();
  return total;
}

void WriteXmlSegments(const std::vector<XmlSegment>& segments, const XmlSink& sink) {
  for (const XmlSegment& s : segments) {
    if (s.producer)
      s.producer->Produce(sink);
    else if (!s.text.empty())
      sink(s.text);
  }
}

std::string SerializeXmlNode(const XmlNode& node) {
  StringEmitter em;
  WriteNodeCompact(em, node);
  return em.Take();
}

std::string SerializeXmlChildren(const XmlElement& element) {
  StringEmitter em;
  for (const auto& child : element.Children()) WriteNodeCompact(em, *child);
  return em.Take();
}

}  // namespace norvo
