// Listings read from AvailableFiles answers in the forms a server may send, sorted and
// shown as a table in local time or as JSON in UTC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/AnswerReader.h"
#include "client/ClientErrors.h"
#include "client/Listing.h"
#include "support/ZoneScope.h"

namespace norvo::client {
namespace {

std::string Answer(const std::string& body) {
  return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>" +
         body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The attributes are placed directly after the namespace declaration, so a non-empty text must
// begin with a space. The name is not escaped here; callers write &amp; themselves. Declaring NS2
// on the element lets it stand under the Body too, outside the response element.
std::string File(const std::string& attrs, const std::string& name, const std::string& size,
                 const std::string& modified) {
  return "<NS2:TRemoteFile xmlns:NS2=\"urn:NorvoTransferIntf\"" + attrs + "><Name xsi:type=\"xsd:string\">" + name +
         "</Name><Size xsi:type=\"xsd:int\">" + size + "</Size><Modified xsi:type=\"xsd:dateTime\">" +
         modified + "</Modified></NS2:TRemoteFile>";
}

// Uses a reader without a sink, since the listing is read from the kept tree, and that is complete
// only after Finish. Errors of all three steps pass to the caller.
std::vector<RemoteFile> Read(const std::string& answer) {
  AnswerReader reader;
  reader.Feed(answer);
  reader.Finish();
  return ReadListing(reader);
}

// Holds only the start tag, so every use has to be closed with kClose.
const char kOpen[] = "<NS1:AvailableFilesResponse xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\" xmlns:NS2=\"urn:NorvoTransferIntf\">";
const char kClose[] = "</NS1:AvailableFilesResponse>";
// Also leaves its element open: callers add the two announced items and </return>.
const char kArray[] = "<return xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:TRemoteFile[2]\">";

TEST(Listing, ReadsFilesInEveryLegalForm) {
  // 14:07:08 at three hours behind UTC is 17:07:08 UTC, and the second file is two seconds later
  // and written with Z. The two expected numbers therefore differ by 2, and ignoring the offset
  // would shift the first by 10800 seconds.
  const std::string a = File(" id=\"1\" xsi:type=\"NS2:TRemoteFile\"", "b.txt", "3", "2004-03-05T14:07:08.000-03:00");
  const std::string b = File(" id=\"2\" xsi:type=\"NS2:TRemoteFile\"", "a &amp; c", "1234567", "2004-03-05T17:07:10Z");
  // Files come in the order of the items, not of the elements they refer to, which is why one case
  // places b before a. The untyped case also covers lower-case member names, spaces around a
  // number and a time without milliseconds.
  const struct {
    const char* name;
    std::string answer;
  } cases[] = {
      {"multi-refs inside the response", Answer(std::string(kOpen) + kArray +
                                                "<item href=\"#1\"/><item href=\"#2\"/></return>" + a + b + kClose)},
      {"multi-refs under the Body", Answer(std::string(kOpen) + kArray +
                                           "<item href=\"#1\"/><item href=\"#2\"/></return>" + kClose + b + a)},
      {"items in place, no types",
       Answer(std::string(kOpen) + "<return><item><Name>b.txt</Name><Size> 3 </Size><Modified>"
              "2004-03-05T14:07:08-03:00</Modified></item><item><name>a &amp; c</name><size>1234567</size>"
              "<modified>2004-03-05T17:07:10Z</modified></item></return>" + kClose)},
      {"the array itself a multi-ref",
       Answer(std::string(kOpen) + "<return href=\"#a\"/>" + kClose +
              "<SOAP-ENC:Array id=\"a\"><item href=\"#1\"/><item href=\"#2\"/></SOAP-ENC:Array>" + a + b)},
      {"a member a multi-ref",
       Answer(std::string(kOpen) + "<return><item><Name href=\"#n\"/><Size>3</Size><Modified>"
              "2004-03-05T17:07:08Z</Modified></item><item href=\"#2\"/></return>" + kClose +
              "<s id=\"n\">b.txt</s>" + b)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<RemoteFile> files = Read(c.answer);
    // Has to be an ASSERT, because the lines below index the first two files.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "b.txt");
    EXPECT_EQ(files[0].size, 3);
    EXPECT_EQ(files[0].modified, 1078506428);  // 2004-03-05 17:07:08 UTC
    EXPECT_EQ(files[1].name, "a & c");
    EXPECT_EQ(files[1].size, 1234567);
    EXPECT_EQ(files[1].modified, 1078506430);
  }
}

TEST(Listing, RefusesFilesItCannotRead) {
  // Each message must point to the cause: the bad number, the name of the absent member, or the
  // reference that leads nowhere.
  const struct {
    const char* name;
    std::string items;
    const char* message;
  } cases[] = {
      {"size not a number", File("", "x", "12a", "2004-03-05T17:07:08Z"), "not a number"},
      {"no size", "<f><Name>x</Name><Modified>2004-03-05T17:07:08Z</Modified></f>", "no Size"},
      {"reference to nothing", "<item href=\"#7\"/>", "\"#7\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Read(Answer(std::string(kOpen) + "<return>" + c.items + "</return>" + kClose));
      ADD_FAILURE() << "accepted";
    } catch (const TransportError& e) {
      // Only a part of the text is compared, so the wording around it may change. An exception of
      // another type is not caught here and fails the test.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(Listing, AnEmptyFolderIsAnEmptyList) {
  EXPECT_TRUE(Read(Answer(std::string(kOpen) +
                          "<return xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:TRemoteFile[0]\"/>" +
                          kClose))
                  .empty());
}

// The fourth field is the time as text, used when no time could be read, as for d. Files a and b
// share size 10 and stand in reverse order of name, so a sort that merely kept ties in place would
// give b before a and fail.
std::vector<RemoteFile> Sample() {
  return {{"b", 10, 300, ""}, {"a", 10, 100, ""}, {"c", 99, 200, ""}, {"d", 1, std::nullopt, "odd"}};
}

TEST(Listing, SortsByNameSizeOrTime) {
  const struct {
    SortKey key;
    std::vector<std::string> order;
  } cases[] = {
      {SortKey::kName, {"a", "b", "c", "d"}},
      {SortKey::kSize, {"c", "a", "b", "d"}},  // largest first, names break ties
      {SortKey::kTime, {"b", "c", "a", "d"}},  // newest first, no time last
  };
  for (const auto& c : cases) {
    // SortListing reorders its argument, so each key starts again from the unsorted sample.
    std::vector<RemoteFile> files = Sample();
    SortListing(files, c.key);
    std::vector<std::string> names;
    for (const RemoteFile& f : files) names.push_back(f.name);
    EXPECT_EQ(names, c.order);
  }
}

TEST(Listing, TableShowsLocalTimeAndJsonShowsUtc) {
  // In this POSIX notation the sign is the reverse of the usual one: +3 means west of Greenwich,
  // so 17:07:08 UTC is shown as 14:07:08.
  ZoneScope zone("UTC+3");  // three hours behind UTC
  const std::vector<RemoteFile> files = {{"report.pdf", 1234567, 1078506428, ""},
                                         {"odd \"name\"\t", 0, std::nullopt, "not a date"}};
  // Column widths follow the longest entry. The second name has 11 characters, its tab counted as
  // one, and the largest size has 7 digits; with two spaces between the columns, sizes end at
  // column 20. A file without a time shows its original text.
  EXPECT_EQ(FormatTable(files),
            "Name            Size  Modified\n"
            "report.pdf   1234567  2004-03-05 14:07:08\n"
            "odd \"name\"\t        0  not a date\n");
  // Quotes and the tab have to be escaped to keep the JSON valid, and an unreadable date is passed
  // on as its text instead of being left out.
  EXPECT_EQ(FormatJson(files),
            "[\n"
            "  {\"name\": \"report.pdf\", \"size\": 1234567, \"modified\": \"2004-03-05T17:07:08Z\"},\n"
            "  {\"name\": \"odd \\\"name\\\"\\u0009\", \"size\": 0, \"modified\": \"not a date\"}\n"
            "]\n");
  // With no files, the JSON is still a valid array and the table still has its header, with
  // columns only as wide as their titles.
  EXPECT_EQ(FormatJson({}), "[]\n");
  EXPECT_EQ(FormatTable({}), "Name  Size  Modified\n");
}

}  // namespace
}  // namespace norvo::client
