// The application run: module creation, the application error page and the server
// error page, all through in-memory input and output.
#include <gtest/gtest.h>

#include "host/UWM.h"
#include "host/WebApplication.h"
#include "host/WebExceptions.h"

using namespace norvo;

namespace {

// The protocol defaults to HTTP/1.1 because most expected texts start with a status line and
// headers. A test of the protocol-less form passes an empty string here or builds its own map
// without SERVER_PROTOCOL.
TCGIEnvironment Env(std::string method, std::string path, std::string protocol = "HTTP/1.1") {
  return {{"REQUEST_METHOD", method}, {"PATH_INFO", path}, {"SERVER_PROTOCOL", protocol}};
}

// Runs one request from start to end and returns every byte the application wrote, so an empty
// result means that not even a status line went out. Calling it twice with the same app plays two
// requests in a row on that app.
std::string Serve(TWebApplication& app, const TCGIEnvironment& env, std::string body = {}) {
  TStringInput input(std::move(body));
  TStringOutput output;
  app.Run(env, input, output);
  return output.Text();
}

// A module whose only item runs `handler` for every path.
class TScriptedModule : public TWebModule {
public:
  // The handler moves into a single item whose pattern "*" matches any path, so a test's outcome
  // depends on the handler alone and not on routing.
  explicit TScriptedModule(TWebActionItem::THandler handler) {
    TWebActionItem& item = Actions().Add();
    item.SetPathInfo("*");
    item.SetOnAction(std::move(handler));
  }
};

// Registers a factory, not a module: nothing is built until the app first runs. The handler is
// captured by value, and the factory wraps a copy of it on each call, so callers may pass a
// temporary lambda.
template <class F>
void UseHandler(TWebApplication& app, F handler) {
  app.RegisterModuleClass([handler] {
    return std::make_unique<TScriptedModule>(TWebActionItem::THandler(handler));
  });
}

// Builds the full answer expected when a handler throws. Content-Length is counted from the page
// passed in, and the empty "Content:" line belongs to the headers. It has no place for custom
// headers, so a test that sets one must spell out the bytes itself.
std::string ApplicationErrorBytes(const std::string& pageBody, const std::string& type = "text/html") {
  return "Status: 500 Internal Server Error\r\nContent-Type: " + type + "\r\nContent-Length: " +
         std::to_string(pageBody.size()) + "\r\nContent:\r\n\r\n" + pageBody;
}

}  // namespace

TEST(Application, ModuleMadeOnFirstRequestAndKept) {
  // Counts factory calls. It is captured by reference and declared before the app, so it outlives
  // the factory that increments it.
  int made = 0;
  TWebApplication app;
  app.RegisterModuleClass([&made] {
    ++made;
    return std::make_unique<TWM1>();
  });
  // Registering the class creates nothing; the pointer stays null until a request needs the
  // module.
  EXPECT_EQ(app.Module(), nullptr);
  Serve(app, Env("GET", "/"));
  TWebModule* first = app.Module();
  EXPECT_NE(first, nullptr);
  Serve(app, Env("GET", "/"));
  EXPECT_EQ(app.Module(), first);
  EXPECT_EQ(made, 1);
  // The module serves the next request with no way left to the last one.
  EXPECT_EQ(first->Request(), nullptr);
  EXPECT_EQ(first->Response(), nullptr);
}

TEST(Application, HandlerFailureGivesApplicationErrorPage) {
  TWebApplication app;
  UseHandler(app, [](TWebActionItem&, TWebRequest&, TWebResponse&, bool&) {
    throw EConvertError("Invalid URL encoded character (%zz) at position 3");
  });
  // The page carries the exception's message in its first paragraph and the request's path in
  // italics at the end.
  const std::string page =
      "<html><body><h1>Internal Application Error</h1>\r\n"
      "<p>Invalid URL encoded character (%zz) at position 3\r\n"
      "<p><hr width=\"100%\"><i>/some/path</i></body></html>";
  EXPECT_EQ(Serve(app, Env("GET", "/some/path")), ApplicationErrorBytes(page));
}

TEST(Application, ApplicationErrorKeepsHeadersSetAndDropsAStream) {
  TWebApplication app;
  UseHandler(app, [](TWebActionItem&, TWebRequest&, TWebResponse& response, bool&) {
    response.SetContentType("text/xml");
    response.AddCustomHeader("X-Trace", "1");
    // These 14 bytes must not reach the client: the error page replaces the stream, and
    // Content-Length has to be the page's size.
    response.SetContentStream(std::make_unique<TStringStream>("partial stream"));
    throw std::runtime_error("plain failure");
  });
  const std::string page =
      "<html><body><h1>Internal Application Error</h1>\r\n<p>plain failure\r\n"
      "<p><hr width=\"100%\"><i>/</i></body></html>";
  // The content type and the custom header set before the failure survive, while the status
  // becomes 500. X-Trace comes between the status and Content-Type, which is why
  // ApplicationErrorBytes cannot build this text.
  EXPECT_EQ(Serve(app, Env("POST", "/")),
            "Status: 500 Internal Server Error\r\nX-Trace: 1\r\nContent-Type: text/xml\r\n"
            "Content-Length: " + std::to_string(page.size()) + "\r\nContent:\r\n\r\n" + page);
}

TEST(Application, ApplicationErrorEscapesRequestText) {
  TWebApplication app;
  UseHandler(app, [](TWebActionItem&, TWebRequest&, TWebResponse&, bool&) {
    throw EConvertError("Invalid URL encoded character (%<s) at position 1");
  });
  // The path holds all four characters that need escaping: <, >, the double quote and &. The
  // exception text adds a < of its own, so both places where outside text enters the page are
  // covered.
  const std::string out = Serve(app, Env("GET", "/<script>\"&"));
  EXPECT_NE(out.find("<p>Invalid URL encoded character (%&lt;s) at position 1\r\n"), std::string::npos);
  EXPECT_NE(out.find("<i>/&lt;script&gt;&quot;&amp;</i>"), std::string::npos);
  // Searches the whole output, headers included, for the raw tag.
  EXPECT_EQ(out.find("<script>"), std::string::npos);
}

TEST(Application, FailureAfterSendingWritesNothingMore) {
  TWebApplication app;
  UseHandler(app, [](TWebActionItem&, TWebRequest&, TWebResponse& response, bool&) {
    response.SetContent("done");
    // The handler sends the answer itself, so the exception below comes when the status and
    // headers are already out. An error page now would land behind the four bytes of "done".
    response.SendResponse();
    throw std::runtime_error("too late");
  });
  EXPECT_EQ(Serve(app, Env("GET", "/")),
            "Status: 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\nContent:\r\n\r\ndone");
}

TEST(Application, UnhandledRequestWritesNothing) {
  TWebApplication app;
  UseHandler(app, [](TWebActionItem&, TWebRequest&, TWebResponse& response, bool& handled) {
    response.SetContent("not sent");
    // Content alone does not cause sending: with the flag cleared the host drops the response.
    // Handlers that leave the flag untouched count as having handled the request, as the next test
    // shows.
    handled = false;
  });
  EXPECT_EQ(Serve(app, Env("GET", "/")), "");
}

TEST(Application, HandledResponseIsSentByTheHost) {
  TWebApplication app;
  UseHandler(app, [](TWebActionItem&, TWebRequest& request, TWebResponse& response, bool&) {
    response.SetContent("body of " + request.Content());
  });
  // CONTENT_LENGTH is 3 while the input holds six bytes, so the handler must see "abc" and never
  // "def".
  TCGIEnvironment env{{"REQUEST_METHOD", "POST"}, {"PATH_INFO", "/"}, {"CONTENT_LENGTH", "3"}};
  EXPECT_EQ(Serve(app, env, "abcdef"), "body of abc");  // no protocol: body only
}

namespace {

// Throws from its constructor because no resource has the name TWMMissing, so the failure happens
// while the module is being made, before any action can run.
class TModuleWithoutDescription : public TWebModule {
public:
  TModuleWithoutDescription() { ReadDescription(UWMResources(), "TWMMissing", {}); }
};

// Differs from ApplicationErrorBytes in three ways: the message stands on the status line, there
// is no "Content:" line, and the body ends in a line break that counts towards its length. The
// message is inserted unchanged in both places, so this fits only texts without line breaks or
// characters to escape.
std::string ServerErrorBytes(const std::string& cls, const std::string& msg) {
  const std::string body = "<html><title>Internal Server Error 500</title>\r\n"
                           "<h1>Internal Server Error 500</h1><hr>\r\n"
                           "Exception: " + cls + "<br>\r\nMessage: " + msg + "<br></html>\r\n";
  return "Status: 500 " + msg + "\r\nContent-Type: text/html\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

TEST(Application, MissingDescriptionGivesServerErrorPage) {
  TWebApplication app;
  app.RegisterModuleClass<TModuleWithoutDescription>();
  EXPECT_EQ(Serve(app, Env("GET", "/")),
            ServerErrorBytes("EResNotFound", "Resource TWMMissing not found"));
  // Written the same way without a protocol: it does not go through the response.
  EXPECT_EQ(Serve(app, Env("GET", "/", "")),
            ServerErrorBytes("EResNotFound", "Resource TWMMissing not found"));
}

TEST(Application, ServerErrorPageForOtherExceptions) {
  struct Case {
    // A callable rather than an exception object, so that one table can throw unrelated types,
    // even a plain int.
    std::function<void()> raise;
    std::string cls, msg;
  };
  // Standard exceptions are reported under the class name "Exception", except bad_alloc, which
  // gets its own class and text. The int has no message, so its status line is "Status: 500 " with
  // nothing after the space.
  const Case cases[] = {
      {[] { throw std::runtime_error("boom"); }, "Exception", "boom"},
      {[] { throw std::bad_alloc(); }, "EOutOfMemory", "Out of memory"},
      {[] { throw 42; }, "Exception", ""},
      {[] { throw EReadError("line1\r\nInjected: yes"); }, "EReadError", ""},
  };
  for (const Case& c : cases) {
    TWebApplication app;
    // Every case throws in raise(), so the return only satisfies the signature. The exception
    // leaves the factory and reaches the app before any module exists.
    app.RegisterModuleClass([raise = c.raise]() -> std::unique_ptr<TWebModule> {
      raise();
      return nullptr;
    });
    const std::string out = Serve(app, Env("GET", "/"));
    // This case leaves msg empty and is checked by parts, since its message differs between status
    // line and page. CR and LF each become one space, hence the two spaces, and "Injected: yes"
    // cannot turn into a header of its own.
    if (c.cls == "EReadError") {
      // The message stays on the status line; the page shows it escaped as it is.
      EXPECT_EQ(out.substr(0, out.find("\r\n")), "Status: 500 line1  Injected: yes");
      EXPECT_NE(out.find("Message: line1\r\nInjected: yes<br>"), std::string::npos);
    } else {
      EXPECT_EQ(out, ServerErrorBytes(c.cls, c.msg));
    }
  }
}

TEST(Application, StreamFailureWhileSendingEndsQuietly) {
  // Promises 100 bytes but fails on the first read, so the length is known and announced before
  // the failure shows.
  struct TFailingStream : TStream {
    uint64_t Size() const override { return 100; }
    size_t Read(char*, size_t) override { throw EReadError("disk gone"); }
  };
  TWebApplication app;
  UseHandler(app, [](TWebActionItem&, TWebRequest&, TWebResponse& response, bool&) {
    response.SetContentStream(std::make_unique<TFailingStream>());
  });
  // Headers are out already: no second answer is appended.
  EXPECT_EQ(Serve(app, Env("GET", "/")),
            "Status: 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\nContent:\r\n\r\n");
}
