// The request body read into memory that grows ahead of the data: every byte in order
// whatever the piece sizes, across the first reservation, and an announced length that is
// larger than what arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/CGIRequest.h"

using namespace norvo;

namespace {

// Hands out its data in pieces of the sizes given in turn, like a pipe.
class TPieceInput : public TInputSource {
public:
  TPieceInput(std::string data, std::vector<size_t> pieces)
      : data_(std::move(data)), pieces_(std::move(pieces)) {}
  size_t Read(char* buffer, size_t count) override {
    const size_t piece = pieces_[calls_++ % pieces_.size()];
    const size_t n = std::min({count, piece, data_.size() - pos_});
    std::copy_n(data_.data() + pos_, n, buffer);
    pos_ += n;
    return n;
  }

private:
  std::string data_;
  std::vector<size_t> pieces_;
  size_t pos_ = 0;
  size_t calls_ = 0;
};

// Bytes that differ from their neighbours, so a piece out of place shows.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
  return s;
}

TEST(RequestBodyPieces, EveryByteInOrderWhateverThePieces) {
  const std::string data = Pattern(3 * 1024 * 1024 + 17);
  const std::vector<std::vector<size_t>> pieceSizes = {
      {1, 2, 3, 4096, 65536, 262143, 262144, 262145, 1000003}, {65536}, {1 << 22}};
  for (const auto& pieces : pieceSizes) {
    TPieceInput input(data, pieces);
    TCGIRequest r({{"CONTENT_LENGTH", std::to_string(data.size())}}, input);
    EXPECT_TRUE(r.Content() == data) << pieces.size();
  }
}

TEST(RequestBodyPieces, AcrossTheFirstReservationInOddPieces) {
  const size_t size = TCGIRequest::kMaxInitialReserve + 300007;
  const std::string data = Pattern(size);
  TPieceInput input(data, {99991, 7, 262144});
  TCGIRequest r({{"CONTENT_LENGTH", std::to_string(size)}}, input);
  EXPECT_EQ(r.Content().size(), size);
  EXPECT_TRUE(r.Content() == data);
}

TEST(RequestBodyPieces, LargerAnnouncedLengthThanArrives) {
  // More than the first reservation arrives, far less than announced: the body is what
  // arrived, and the room reserved for the rest is given back.
  const size_t size = TCGIRequest::kMaxInitialReserve + 5;
  const std::string data = Pattern(size);
  TPieceInput input(data, {1 << 20});
  TCGIRequest r({{"CONTENT_LENGTH", std::to_string(4 * size)}}, input);
  EXPECT_TRUE(r.Content() == data);
  EXPECT_LT(r.Content().capacity(), 2 * size);
}

}  // namespace
