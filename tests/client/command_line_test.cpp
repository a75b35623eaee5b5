// The norvo command line: commands, options before and after them, and what is refused as
// wrong usage; the service addresses derived from a URL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/ClientErrors.h"
#include "client/CommandLine.h"
#include "client/ServiceUrl.h"

namespace norvo::client {
namespace {

// Takes the words by value because ParseCommandLine gets writable char pointers, and these need
// strings owned here. The program name goes in first, as in a real argv.
CommandLine Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "norvo");
  std::vector<char*> argv;
  // The pointers refer into words, so the vector may not change from here on, and they end with
  // this function.
  for (std::string& w : words) argv.push_back(w.data());
  // A real argv ends with a null pointer that argc does not count, hence the minus 1 below: for
  // "--help" alone there are three entries and argc is 2.
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
}

TEST(CommandLineParse, OptionsStandBeforeOrAfterTheCommand) {
  // An option with a value takes the next word, so "ana:pw" is not mistaken for the command, nor
  // "time" for a third argument.
  const CommandLine a = Parse({"-q", "--user", "ana:pw", "ls", "http://h", "docs", "--json", "--sort", "time"});
  EXPECT_EQ(a.command, Command::kList);
  EXPECT_TRUE(a.quiet);
  EXPECT_TRUE(a.json);
  EXPECT_EQ(a.sort, SortKey::kTime);
  EXPECT_EQ(a.http.user, "ana:pw");
  EXPECT_EQ(a.args, (std::vector<std::string>{"http://h", "docs"}));

  // A lone "-" is an ordinary argument, not an option.
  const CommandLine b = Parse({"get", "-f", "http://h", "a.bin", "-", "--timeout", "5", "-k"});
  EXPECT_EQ(b.command, Command::kGet);
  EXPECT_TRUE(b.force);
  EXPECT_TRUE(b.http.insecure);
  EXPECT_EQ(b.http.idleTimeout, 5);
  EXPECT_EQ(b.args, (std::vector<std::string>{"http://h", "a.bin", "-"}));

  // After "--" even a word with a leading dash is an argument; the "--" itself is dropped.
  const CommandLine c = Parse({"put", "--", "http://h", "-x"});
  EXPECT_EQ(c.args, (std::vector<std::string>{"http://h", "-x"}));

  EXPECT_TRUE(Parse({"--help"}).help);
  // Asking for help lifts the need for arguments, but the command is still recorded.
  EXPECT_TRUE(Parse({"put", "--help"}).help);
  EXPECT_EQ(Parse({"put", "--help"}).command, Command::kPut);
}

TEST(CommandLineParse, RefusesWrongUsage) {
  // A number must be used up completely, so "5s" fails, and a timeout of 0 is out of range. The
  // option --json, which ls accepts above, is refused for get.
  const std::vector<std::vector<std::string>> cases = {
      {"list", "http://h"},                 // no such command
      {"ls", "--bogus"},                    // no such option
      {"ls", "--sort", "date"},             // no such key
      {"get", "http://h", "x", "--json"},   // another command's option
      {"ls", "--force"},
      {"put", "--timeout", "0"},
      {"put", "--timeout", "5s"},
      {"get", "--user"},                    // a value missing
  };
  for (const auto& words : cases) {
    std::string joined;
    for (const std::string& w : words) joined += w + " ";
    SCOPED_TRACE(joined);
    EXPECT_THROW(Parse(words), UsageError);
  }
}

TEST(ServiceUrls, BaseAddressOrEndpoint) {
  // An address counts as an endpoint only if "soap" is a whole path segment: /norvo/soap is kept
  // and its WSDL address replaces that segment, while /soapbox is a base address and gets the full
  // path appended. A query is dropped, and "soap" inside it has no effect.
  const struct {
    const char* url;
    const char* endpoint;
    const char* wsdl;
  } cases[] = {
      {"http://h:8080", "http://h:8080/soap/INorvoTransfer", "http://h:8080/wsdl/INorvoTransfer"},
      {"http://h:8080/", "http://h:8080/soap/INorvoTransfer", "http://h:8080/wsdl/INorvoTransfer"},
      {"https://h/norvo/", "https://h/norvo/soap/INorvoTransfer", "https://h/norvo/wsdl/INorvoTransfer"},
      {"http://h:8080/soap/INorvoTransfer", "http://h:8080/soap/INorvoTransfer", "http://h:8080/wsdl/INorvoTransfer"},
      {"http://h/norvo/soap", "http://h/norvo/soap", "http://h/norvo/wsdl/INorvoTransfer"},
      {"HTTP://h/soapbox", "HTTP://h/soapbox/soap/INorvoTransfer", "HTTP://h/soapbox/wsdl/INorvoTransfer"},
      {"http://h/x?soap=1", "http://h/x/soap/INorvoTransfer", "http://h/x/wsdl/INorvoTransfer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const ServiceAddress a = ResolveServiceUrl(c.url);
    EXPECT_EQ(a.endpoint, c.endpoint);
    EXPECT_EQ(a.wsdl, c.wsdl);
  }
  // Only http and https are accepted, and the scheme may not be left out.
  EXPECT_THROW(ResolveServiceUrl("ftp://h/"), UsageError);
  EXPECT_THROW(ResolveServiceUrl("h:8080"), UsageError);
}

}  // namespace
}  // namespace norvo::client
