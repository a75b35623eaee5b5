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
        element.FindAttributeByNameOrLocalName(soapnames::kId) ||
        !IsBase64Type(ElementTypeName(element, options_)))
      continue;
    diversion = std::make_shared<TParameterDiversion>(OpenBytes(i));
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

std::shared_ptr<TReceivedBytes> DivertedBytes(const XmlElement& data) {
  if (data.ChildCount() != 1 || data.Child(0).Type() != XmlNodeType::Text) return nullptr;
  const auto* diversion =
      dynamic_cast<const TBytesDiversion*>(data.Child(0).AsTextNode()->Diversion().get());
  return diversion ? diversion->Bytes() : nullptr;
}

}  // namespace norvo
