// Expected page fragments, written out from the page rules: the style block, the heads
// and the title band. "{P}" stands for the program name.
#pragma once

#include <string>
#include <string_view>

#include "publish/PublishTestSupport.h"

namespace norvo::publishtest {

// The two variants differ only in the body rule, which gains three zero margins when withMargins
// is true. The text is written with bare "\n" and passes through CrLf exactly once; a second pass
// would turn each "\r\n" into "\r\r\n".
inline std::string StyleBlock(bool withMargins) {
  const std::string body =
      withMargins
          ? "body        {font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 9pt; "
            "margin-left: 0px; margin-top: 0px; margin-right: 0px; }\n"
          : "body        {font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 9pt; }\n";
  // Line breaks and column padding inside the raw string are part of the result. The last rule
  // ends with a line break, so the "-->" that the heads append starts a line of its own.
  return CrLf(body + R"(h1          {color: #333333; font-size: 18pt; font-style: normal; font-weight: bold; }
h2          {color: #333333; font-size: 14pt; font-style: normal; font-weight: bold; }
h3          {color: #333333; font-size: 12pt; font-style: normal; font-weight: bold; }
.h1Style    {color: #333333; font-size: 18pt; font-style: normal; font-weight: bold; }
.TblRow     {color: #333333; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 10pt; font-weight: normal; }
.TblRow1    {color: #333333; background-color: #f5f5dc; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 9pt; font-weight: normal; }
.TblRow0    {color: #333333; background-color: #d9d4aa; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 9pt; font-weight: normal; }
.TblHdr     {color: #CCCC99; background-color: #333333; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 10pt; font-weight: bold; text-align: center;}
.IntfName   {color: #660000; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 10pt; font-weight: bold; }
.MethName   {color: #333333; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 8pt; font-weight: bold; text-decoration: none; }
.ParmName   {color: #333333; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 8pt; text-decoration: none; }
.Namespace  {color: #333333; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 9pt; font-style: italic; }
.WSDL       {color: #990000; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 8pt; font-weight: bold; }
.MainBkgnd  {background-color : #d9d4aa; }
.Info       {font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 12pt; font-weight: bold; }
.NavBar     {color: #660000; background-color: #f5f5dc; font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 8pt; font-weight: bold;text-decoration: none; }
.Off        {color: #A0A0A0; }
.Tip        {color: #666666; font-family : Verdana, Arial, Helvetica, sans-serif; font-weight : normal; font-size : 9pt; }
)");
}

// The program name goes in as given, without HTML escaping. The result stops right after the
// opening body tag, so the expected page content can be appended directly.
inline std::string ServiceInfoHeadText(std::string_view program) {
  return "<html><head><META name=\"serviceInspection\" content=\"inspection.wsil\"><title>" +
         std::string(program) + "</title></head><style type=\"text/css\"><!--\r\n" + StyleBlock(true) +
         "--></style>\r\n<body>";
}

// Matches the service info head except that it has no META element before the title.
inline std::string ListingHeadText(std::string_view program) {
  return "<html><head><title>" + std::string(program) +
         "</title></head><style type=\"text/css\"><!--\r\n" + StyleBlock(true) + "--></style>\r\n<body>";
}

// Has no title and uses the style block without margins. It ends inside an open h1, so the heading
// text must follow and the caller's text has to close the element.
inline std::string ErrorHeadText() {
  return "<html><head></head><style type=\"text/css\"><!--\r\n" + StyleBlock(false) +
         "--></style>\r\n<body><h1>";
}

// Builds a table of two rows: a spacer holding one non-breaking space, then the centred title.
// Program "A" with caption "B" gives "A - B".
inline std::string TitleBandText(std::string_view program, std::string_view caption) {
  return "<table class=\"MainBkgnd\" border=0 cellpadding=0 cellspacing=0 width=\"100%\"><tr><td>&nbsp;"
         "</td></tr><tr><td class=\"h1Style\" align=\"center\">" +
         std::string(program) + " - " + std::string(caption) + "</td></tr></table>";
}

// Replaces every "{B}" by the base URL.
inline std::string WithBase(std::string text, std::string_view base) {
  for (size_t at; (at = text.find("{B}")) != std::string::npos;) text.replace(at, 3, base);
  return text;
}

}  // namespace norvo::publishtest
