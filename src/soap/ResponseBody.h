// The body of one SOAP reply while it is built: literal pieces and generated pieces whose
// sizes are known up front. A Download reply is sent with its exact length while its
// Base64 text is produced; small replies are joined into one text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "xml/XmlWriter.h"

namespace norvo {

class TResponseBody {
public:
  void Append(std::string text);
  void Append(std::shared_ptr<const XmlTextProducer> producer);
  void Append(std::vector<XmlSegment> segments);
  // Discards everything written so far (a fault replaces a half-built reply).
  void Clear() noexcept { segments_.clear(); }

  bool Empty() const { return Size() == 0; }
  std::uint64_t Size() const { return XmlSegmentsSize(segments_); }
  // Whether any piece is generated while it is read.
  bool HasProducers() const noexcept;
  const std::vector<XmlSegment>& Segments() const noexcept { return segments_; }

  // Hands the pieces over; the body is empty afterwards.
  std::vector<XmlSegment> TakeSegments() noexcept;
  // All bytes as one text (tests, small replies).
  std::string Text() const;
  // The same, handed over: a body of one literal piece is moved, not copied. The body is
  // empty afterwards.
  std::string TakeText();
  // Hands the pieces over as a stream that generates them while it is read.
  std::unique_ptr<TStream> TakeStream();

private:
  std::vector<XmlSegment> segments_;
};

// Reads segments in order; a producer that can be read from a position is pulled piece by
// piece, any other is run once when the stream is made.
class TSegmentStream final : public TStream {
public:
  explicit TSegmentStream(std::vector<XmlSegment> segments);
  std::uint64_t Size() const override { return size_; }
  std::size_t Read(char* buffer, std::size_t count) override;

private:
  std::vector<XmlSegment> segments_;
  std::uint64_t size_ = 0;
  std::size_t index_ = 0;     // current segment
  std::uint64_t offset_ = 0;  // position inside it
};

}  // namespace norvo
