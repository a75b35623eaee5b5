// The dispatcher's reply rules on an in-memory request: status, content type and body of
// responses, BuildFault faults and fallback faults, under the converter options that
// change them, and the request it does not handle.
#include <gtest/gtest.h>

#include <map>

#include "encode_fixture.h"
#include "soap/FaultWriter.h"
#include "soap/SoapDispatcher.h"

using namespace norvo;
using namespace norvo::encodetest;

namespace {

class TFakeRequest : public TWebRequest {
public:
  TFakeRequest(std::map<std::string, std::string> fields, std::string body)
      : fields_(std::move(fields)), body_(std::move(body)) {
    // Called from this constructor and not left to the base: while a base constructor runs,
    // virtual calls do not yet reach the overrides below.
    InitMethodType();
  }
  std::string GetStringVariable(TRequestField field) const override {
    // Only these three variables have a value; any other one reads as empty, as if the server had
    // not supplied it.
    switch (field) {
      case TRequestField::Method: return "POST";
      case TRequestField::PathInfo: return Get("PATH_INFO");
      case TRequestField::ContentType: return Get("CONTENT_TYPE");
      default: return {};
    }
  }
  std::string GetFieldByName(std::string_view name) const override {
    // Tries the name as asked, then its toggled HTTP form, so a test may supply a field under
    // either spelling. A field that is present but empty counts as missing and also triggers the
    // second lookup.
    std::string v = Get(std::string(name));
    return v.empty() ? Get(ToggledHttpName(name)) : v;
  }
  const std::string& Content() const override { return body_; }
  // Moves the body out, so Content() must not be relied on afterwards.
  std::string TakeContent() override { return std::move(body_); }

private:
  std::string Get(const std::string& name) const {
    auto it = fields_.find(name);
    return it == fields_.end() ? std::string() : it->second;
  }
  std::map<std::string, std::string> fields_;
  std::string body_;
};

class TFakeResponse : public TWebResponse {
public:
  // Nothing is transmitted; the reply stays in the object for Body() to read.
  void SendResponse() override { MarkSent(); }
  std::string Body() {
    if (!ContentStream()) return Content();
    // A reply may be held as a string or as a stream. For a stream the buffer is sized from
    // ContentLength and filled by repeated reads, since one read may return less than asked.
    std::string out(static_cast<std::size_t>(ContentLength()), '\0');
    std::size_t got = 0;
    while (std::size_t n = ContentStream()->Read(out.data() + got, out.size() - got)) got += n;
    // Trims the buffer if the stream ended before the announced length, so no padding NULs reach
    // the comparison.
    out.resize(got);
    return out;
  }
};

struct Reply {
  bool handled;
  int status;
  std::string contentType;
  std::string body;
};

// Builds a new invoker, dispatcher, request and response for each call, so options from one check
// cannot leak into the next. The reply is returned as plain values because the response dies with
// this function.
Reply Dispatch(TSOAPConvertOptions options, std::map<std::string, std::string> fields,
               std::string body) {
  Transfer();
  THTTPSoapInvoker invoker({"THTTPSoapInvoker", "I", {}});
  invoker.SetConverterOptions(options);
  THTTPSoapDispatcher dispatcher({"THTTPSoapDispatcher", "D", {}});
  // Has to happen before the request is handled; the last test shows that a dispatcher without an
  // invoker declines it.
  dispatcher.SetDispatcher(&invoker);
  TFakeRequest request(std::move(fields), std::move(body));
  TFakeResponse response;
  const bool handled = dispatcher.HandleSoapRequest(request, response);
  return {handled, response.StatusCode(), response.ContentType(), response.Body()};
}

// A valid request for a file that must not exist on the test machine. It binds and decodes, then
// fails inside the operation, which is how the tests get a fault from a running operation.
const std::string kDownload =
    R"(<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/">)"
    R"(<SOAP-ENV:Body><NS1:Download xmlns:NS1="urn:NorvoTransferIntf-INorvoTransfer">)"
    R"(<Arq>/nonexistent-norvo/x</Arq></NS1:Download></SOAP-ENV:Body></SOAP-ENV:Envelope>)";

}  // namespace

TEST(Dispatcher, ReplyRules) {
  // Neither map has a SOAPAction, so binding goes by path: the first names an interface, the
  // second stops at /soap and fails.
  const std::map<std::string, std::string> bound = {{"PATH_INFO", "/soap/INorvoTransfer"}};
  const std::map<std::string, std::string> unbound = {{"PATH_INFO", "/soap"}};
  const std::string bindingFault = FallbackFault("No interface  registered for URL '/soap'");

  // A BuildFault fault goes out like a response: 200.
  Reply r = Dispatch(kModuleOptions, bound, kDownload);
  EXPECT_TRUE(r.handled);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.contentType, "text/xml");
#ifdef _WIN32
  // GetFullPathName puts the current drive in front.
  EXPECT_NE(r.body.find(":\\nonexistent-norvo\\x\". "), std::string::npos) << r.body;
#else
  EXPECT_NE(r.body.find("<faultstring>Cannot open file \"/nonexistent-norvo/x\". "), std::string::npos)
      << r.body;
#endif

  // Here binding fails before any operation runs, so the reply is the fallback fault with status
  // 500.
  r = Dispatch(kModuleOptions, unbound, kDownload);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.contentType, "text/xml");
  EXPECT_EQ(r.body, bindingFault);

  // With both options on, the status and content type change but the body must stay byte for byte
  // the same.
  r = Dispatch(kModuleOptions | soReturnSuccessForFault | soUTF8InHeader, unbound, kDownload);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.contentType, "text/xml; charset=\"utf-8\"");
  EXPECT_EQ(r.body, bindingFault);
}

TEST(Dispatcher, SoapActionFromEitherFieldName) {
  for (const char* name : {"SOAPAction", "HTTP_SOAPACTION"}) {
    SCOPED_TRACE(name);
    // The path would not bind either, so the message shows which route was taken: it names the
    // soap action and not the URL, which proves the field was found under this spelling.
    const Reply r = Dispatch(kModuleOptions, {{"PATH_INFO", "/soap"}, {name, "urn:unknown"}}, kDownload);
    EXPECT_EQ(r.body, FallbackFault("No interface  registered for soap action 'urn:unknown'"));
  }
}

// The path would bind, so the missing invoker is the only reason for the refusal. Returning false
// leaves the request to others and is not the same as replying with a fault.
TEST(Dispatcher, WithoutInvokerTheRequestIsNotHandled) {
  THTTPSoapDispatcher dispatcher({"THTTPSoapDispatcher", "D", {}});
  TFakeRequest request({{"PATH_INFO", "/soap/INorvoTransfer"}}, kDownload);
  TFakeResponse response;
  EXPECT_FALSE(dispatcher.HandleSoapRequest(request, response));
  EXPECT_EQ(dispatcher.MethodType(), mtPost);
}
