// Byte-array parameters decoded from their Base64 text while the request is parsed.
#include "soap/StreamedParameters.h"

#include <cstdint>

#include "platform/Text.h"
#include "service/XmlNames.h"
#include "soap/Base64Text.h"
#include "soap/DecodeTypeName.h"
#include "soap/ScalarText.h"
#include "soap/SoapEnvelopeNames.h"

namespace norvo {

namespace {

// Text decoded at a time.
constexpr std::size_t kDecodeStep = 64 * 1024;

// Where the text of a byte-array value went.
class TBytesDiversion : public XmlTextDiversion {
public:
  virtual std::shared_ptr<TReceivedBytes> Bytes() const = 0;
};

// Decodes the pieces of a Base64 text into received bytes.
class TBase64Decoding {
public:
  void Decode(std::string_view text, TReceivedBytes& bytes) {
    if (out_.empty()) out_.resize(Base64DecodedCapacity(kDecodeStep + 3));
    while (!text.empty()) {
      const std::string_view piece = text.substr(0, kDecodeStep);
      text.remove_prefix(piece.size());
      bytes.Write(out_.data(), decoder_.Decode(piece, out_.data()));
    }
  }

private:
  Base64Decoder decoder_;
  std::vector<std::uint8_t> out_;
};

// The text of the parameter element itself: nothing else reads it.
class TParameterDiversion final : public TBytesDiversion {
public:
  explicit TParameterDiversion(std::shared_ptr<TReceivedBytes> bytes) : bytes_(std::move(bytes)) {}
  void Append(std::string_view text) override { decoding_.Decode(text, *bytes_); }
  std::shared_ptr<TReceivedBytes> Bytes() const override { return bytes_; }

private:
  std::shared_ptr<TReceivedBytes> bytes_;
  TBase64Decoding decoding_;
};

// The text of an element that a reference may reach, for a byte array or for anything
// else: a short text stays in the tree; a long one is decoded into a spare file and also
// kept as it came, in another, should a reader need the text itself.
class TReferableDiversion final : public TBytesDiversion {
public:
  explicit TReferableDiversion(const std::string& spareDirectory) : spareDirectory_(spareDirectory) {}

  void Append(std::string_view text) override {
    if (!bytes_) {
      held_.append(text);
      if (held_.size() < kReferableInMemory) return;
      bytes_ = TReceivedBytes::Spare(spareDirectory_);
      raw_ = TReceivedBytes::Spare(spareDirectory_);
      text = held_;
    }
    raw_->Write(text.data(), text.size());
    decoding_.Decode(text, *bytes_);
    held_ = std::string();
  }
  bool Holds() const override { return bytes_ != nullptr; }
  std::string TakeBack() override { return std::move(held_); }
  bool ReadText(std::string& text) const override {
    if (!raw_ || raw_->WriteFailed() || !raw_->ReadAll(text))
      throw EWriteError("Stream write error");
    return true;
  }
  std::shared_ptr<TReceivedBytes> Bytes() const override { return bytes_; }

private:
  // Longer texts go to files.
  static constexpr std::size_t kReferableInMemory = 1 << 20;
  std::string spareDirectory_;
  std::string held_;
  std::shared_ptr<TReceivedBytes> bytes_, raw_;
  TBase64Decoding decoding_;
};

// Byte-array items (<item>65</item>) taken one by one as each ends, so a long array never
// stands in the tree: the bytes of the items go to a spare file. Only items that decode
// the same wherever they stand are taken: no href, no id, one text that is a valid
// integer. From the first other item on, the rest stays in the tree, to be decoded (and
// to fail) as it always was.
class TItemsDiversion final : public XmlTextDiversion {
public:
  explicit TItemsDiversion(std::shared_ptr<TReceivedBytes> bytes) : bytes_(std::move(bytes)) {}

  // Text between items is not part of the value.
  void Append(std::string_view) override {}

  bool TakeChild(const XmlElement& item) override {
    if (stopped_) return false;
    std::uint8_t byte;
    if (!ItemByte(item, byte)) {
      stopped_ = true;
      return false;
    }
    buffer_.push_back(byte);
    if (buffer_.size() == kBufferBytes) Flush();
    ++taken_;
    return true;
  }

  bool Finish() override {
    Flush();
    return taken_ > 0;
  }

  const std::shared_ptr<TReceivedBytes>& Bytes() const noexcept { return bytes_; }

private:
  static constexpr std::size_t kBufferBytes = 64 * 1024;

  static bool ItemByte(const XmlElement& item, std::uint8_t& byte) {
    if (item.FindAttributeByNameOrLocalName(soapnames::kHref) ||
        item.FindAttributeByNameOrLocalName(soapnames::kId) || item.ChildCount() != 1)
      return false;
    std::string_view value;
    if (!item.EmbeddedText(value)) {
      if (!item.FirstChild()->IsText()) return false;
      const XmlTextNode& text = *item.FirstChild()->AsTextNode();
      if (text.Diversion() || text.Producer()) return false;
      value = text.Data();
    }
    try {
      byte = static_cast<std::uint8_t>(TextToInteger(value));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  void Flush() noexcept {
    if (buffer_.empty()) return;
    bytes_->Write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  std::shared_ptr<TReceivedBytes> bytes_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t taken_ = 0;
  bool stopped_ = false;
};

bool IsByteArray(const TTypeInfo& type) {
  return type.kind == TTypeKind::tkDynArray && type.elementType &&
         type.elementType->ordType == TOrdType::otUByte;
}

bool IsText(const TTypeInfo& type) {
  return type.kind == TTypeKind::tkString || type.kind == TTypeKind::tkLString ||
         type.kind == TTypeKind::tkWString;
}

bool HasReference(const XmlElement& element) {
  const XmlAttribute* href = element.FindAttributeByNameOrLocalName(soapnames::kHref);
  return href && !href->value.empty();
}

bool IsBase64Type(const TXmlTypeName& type) {
  return type.name.empty() || type.name == soapnames::kBase64Binary ||
         (type.uri == kSoapEncodingNamespace && type.name == soapnames::kBase64);
}

}  // namespace

TStreamedParameters::TStreamedParameters(const TIntfEntry& intf, TSOAPConvertOptions options,
                                         std::string spareDirectory)
    : intf_(intf), options_(options), spareDirectory_(std::move(spareDirectory)) {}

std::shared_ptr<XmlTextDiversion> TStreamedParameters::ElementStarted(XmlElement& element) {
  XmlElement* parent = element.ParentElement();
  if (!parent) return nullptr;
  if (!body_) {
    // The first Body of a SOAP 1.1 Envelope: later ones fail the request anyway.
    if (!parent->ParentElement() && parent->LocalName() == soapnames::kEnvelope &&
        parent->NamespaceURI() == kSoapEnvelopeNamespace &&
        element.LocalName() == soapnames::kBody)
      body_ = &element;
    return nullptr;
  }
  if (parent == body_) {
    if (!operation_) OperationStarted(element);
    return nullptr;
  }
  if (parent == operation_ && method_)
    if (auto diversion = ParameterStarted(element)) return diversion;
  // An element a reference may reach: a long text of it goes to files.
  if (element.FindAttributeByNameOrLocalName(soapnames::kId) &&
      IsBase64Type(ElementTypeName(element, options_)))
    return std::make_shared<TReferableDiversion>(spareDirectory_);
  return nullptr;
}

void TStreamedParameters::OperationStarted(XmlElement& element) {
  operation_ = &element;
  const TIntfMetaData& info = *intf_.info;
  const std::string internal = InvRegistry().GetMethInternalName(info, element.LocalName());
  for (const TIntfMethEntry& m : info.methods) {
    if (!SameText(m.name, internal)) continue;
    // Overloads are told apart by their element count, not known yet: no streaming.
    if (method_) {
      method_ = nullptr;
      return;
    }
    method_ = &m;
  }
  if (!method_) return;
  const std::size_t count = method_->params.size();
  externalNames_.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    if (!method_->params[i].name.empty())
      externalNames_[i] =
          InvRegistry().GetParamExternalName(info, method_->name, method_->params[i].name);
  elements_.assign(count, nullptr);
  args_.assign(count, TValue());
  known_.assign(count, false);
}

std::shared_ptr<XmlTextDiversion> TStreamedParameters::ParameterStarted(XmlElement& element) {
  std::shared_ptr<XmlTextDiversion> diversion;
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    const TIntfParamEntry& param = method_->params[i];
    if (param.name.empty() || elements_[i] || !SameText(element.LocalName(), externalNames_[i]))
      continue;
    elements_[i] = &element;
    // Only text that nothing but this parameter can read: no id (no reference can reach
    // it), no href (its value stands elsewhere).
    if (diversion || !IsByteArray(*param.type) || HasReference(element) ||
        element.FindAttributeByNameOrLocalName(soapnames::kId))
      continue;
    if (IsBase64Type(ElementTypeName(element, options_)))
      diversion = std::make_shared<TParameterDiversion>(OpenBytes(i));
    else  // a spare file: items that stay in the tree may still need these bytes back
      diversion = std::make_shared<TItemsDiversion>(TReceivedBytes::Spare(spareDirectory_));
  }
  return diversion;
}

std::shared_ptr<TReceivedBytes> TStreamedParameters::OpenBytes(std::size_t param) {
  if (method_->receiveBytes) {
    try {
      if (auto bytes = method_->receiveBytes(param, args_, known_)) return bytes;
    } catch (const std::exception&) {
      // A target that cannot even be named is met again when the operation runs.
    }
  }
  return TReceivedBytes::Spare(spareDirectory_);
}

void TStreamedParameters::ElementEnded(XmlElement& element) {
  if (element.ParentElement() != operation_ || !method_) return;
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    if (elements_[i] != &element || !IsText(*method_->params[i].type) || HasReference(element))
      continue;
    const TTypeInfo& type = *method_->params[i].type;
    std::string text = ElementValueText(element);
    args_[i] = type.kind == TTypeKind::tkWString ? TValue(std::move(text))
                                                 : TValue(TextToString(text));
    known_[i] = true;
  }
}

std::shared_ptr<TReceivedBytes> TakenItems(const XmlElement& data) {
  const XmlNode* last = nullptr;
  for (const XmlNode* child : data.Children()) last = child;
  if (!last || last->Type() != XmlNodeType::Text) return nullptr;
  const auto* items = dynamic_cast<const TItemsDiversion*>(last->AsTextNode()->Diversion().get());
  return items ? items->Bytes() : nullptr;
}

std::shared_ptr<TReceivedBytes> DivertedBytes(const XmlElement& data) {
  if (data.ChildCount() != 1 || data.Child(0).Type() != XmlNodeType::Text) return nullptr;
  const auto* diversion =
      dynamic_cast<const TBytesDiversion*>(data.Child(0).AsTextNode()->Diversion().get());
  return diversion ? diversion->Bytes() : nullptr;
}

}  // namespace norvo
