// Watches a request envelope while it is parsed and takes the Base64 text of a byte-array
// parameter as it arrives, decoding it into a file (ReceivedBytes.h) instead of leaving
// it in the tree. Only the element that decoding will read as that parameter's Base64
// text is taken: the parameter element of the operation that the first Body names, the
// first of its name, without href or id, of a Base64 type. Text parameters whose elements
// ended before it are known by then, so the operation can place the bytes where they go.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "service/InvokeRegistry.h"
#include "service/ReceivedBytes.h"
#include "soap/ConverterOptions.h"
#include "xml/XmlParseObserver.h"

namespace norvo {

class TStreamedParameters final : public XmlParseObserver {
public:
  // Spare files go to `spareDirectory`.
  TStreamedParameters(const TIntfEntry& intf, TSOAPConvertOptions options,
                      std::string spareDirectory);

  std::shared_ptr<XmlTextDiversion> ElementStarted(XmlElement& element) override;
  void ElementEnded(XmlElement& element) override;

private:
  void OperationStarted(XmlElement& element);
  std::shared_ptr<XmlTextDiversion> ParameterStarted(XmlElement& element);
  std::shared_ptr<TReceivedBytes> OpenBytes(std::size_t param);

  const TIntfEntry& intf_;
  TSOAPConvertOptions options_;
  std::string spareDirectory_;
  XmlElement* body_ = nullptr;
  XmlElement* operation_ = nullptr;
  const TIntfMethEntry* method_ = nullptr;
  std::vector<std::string> externalNames_;
  std::vector<XmlElement*> elements_;  // first element of each parameter's name
  TValueList args_;
  std::vector<bool> known_;
};

// The bytes taken for the text of `data`, when its only child is text that went to a
// file while parsing; nullptr otherwise.
std::shared_ptr<TReceivedBytes> DivertedBytes(const XmlElement& data);

// The bytes of the leading items of an array-form `data` that were taken while parsing
// (they are no longer in the tree; the items after them are); nullptr when none were.
std::shared_ptr<TReceivedBytes> TakenItems(const XmlElement& data);

}  // namespace norvo
