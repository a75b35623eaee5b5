// Reply pieces and the stream that sends them.
#include "soap/ResponseBody.h"

#include <algorithm>
#include <cstring>

#include "xml/XmlTextProducer.h"

namespace norvo {

// Empty text adds no piece, so it cannot separate two producers or count as a segment in TakeText.
void TResponseBody::Append(std::string text) {
  if (text.empty()) return;
  // Neighbouring literal pieces are joined, so a reply has few pieces.
  if (!segments_.empty() && !segments_.back().producer)
    segments_.back().text += text;
  else
    segments_.push_back(XmlSegment{std::move(text), nullptr});
}

void TResponseBody::Append(std::shared_ptr<const XmlTextProducer> producer) {
  if (producer) segments_.push_back(XmlSegment{{}, std::move(producer)});
}

// Each piece goes through the other overloads, so text at the front of `segments` joins literal
// text already at the end of this body.
void TResponseBody::Append(std::vector<XmlSegment> segments) {
  for (XmlSegment& s : segments) {
    if (s.producer)
      Append(std::move(s.producer));
    else
      Append(std::move(s.text));
  }
}

bool TResponseBody::HasProducers() const noexcept {
  return std::any_of(segments_.begin(), segments_.end(),
                     [](const XmlSegment& s) { return s.producer != nullptr; });
}

std::string TResponseBody::Text() const {
  std::string out;
  out.reserve(static_cast<std::size_t>(Size()));
  WriteXmlSegments(segments_, [&out](std::string_view piece) { out.append(piece); });
  return out;
}

std::string TResponseBody::TakeText() {
  std::string out;
  // An empty body has no front segment and takes the other branch, which gives an empty string.
  if (segments_.size() == 1 && !segments_.front().producer)
    out = std::move(segments_.front().text);
  else
    out = Text();
  segments_.clear();
  return out;
}

std::vector<XmlSegment> TResponseBody::TakeSegments() noexcept {
  std::vector<XmlSegment> taken = std::move(segments_);
  segments_.clear();
  return taken;
}

std::unique_ptr<TStream> TResponseBody::TakeStream() {
  auto stream = std::make_unique<TSegmentStream>(std::move(segments_));
  segments_.clear();
  return stream;
}

TSegmentStream::TSegmentStream(std::vector<XmlSegment> segments) : segments_(std::move(segments)) {
  for (XmlSegment& s : segments_) {
    // Producers without ReadAt are run to plain text here, which is what lets Read cast every
    // remaining producer without a check. The size is added after the replacement, so it matches
    // what is sent.
    if (s.producer && !dynamic_cast<const XmlPullTextProducer*>(s.producer.get())) {
      std::string text;
      s.producer->Produce([&text](std::string_view piece) { text.append(piece); });
      s = XmlSegment{std::move(text), nullptr};
    }
    size_ += s.Size();
  }
}

// One call may cross pieces: with pieces of 5 and 10 bytes, a read of 8 takes 5 and then 3,
// leaving index_ at 1 and offset_ at 3. The result is short only when the pieces run out.
std::size_t TSegmentStream::Read(char* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count && index_ < segments_.size()) {
    const XmlSegment& s = segments_[index_];
    std::size_t n;
    if (s.producer) {
      n = static_cast<const XmlPullTextProducer&>(*s.producer)
              .ReadAt(offset_, buffer + done, count - done);
    } else {
      n = static_cast<std::size_t>(
          std::min<std::uint64_t>(count - done, s.text.size() - offset_));
      std::memcpy(buffer + done, s.text.data() + offset_, n);
    }
    done += n;
    offset_ += n;
    // A piece that yields nothing is left too; otherwise an empty piece, or a producer that ends
    // before its stated size, would keep the loop running forever.
    if (n == 0 || offset_ >= s.Size()) {
      ++index_;
      offset_ = 0;
    }
  }
  return done;
}

}  // namespace norvo
