// TWebRequest: the HTTP request as the web module and its components see it: text,
// integer and date fields, header access by name, query fields and the body.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/CGIStreams.h"
#include "host/MethodType.h"
#include "host/QueryFields.h"
#include "platform/DateTime.h"

namespace norvo {

// The request fields, in table order.
enum class TRequestField {
  Method, ProtocolVersion, URL, Query, PathInfo, PathTranslated, CacheControl, Date, Accept,
  From, Host, IfModifiedSince, Referer, UserAgent, ContentEncoding, ContentType, ContentLength,
  ContentVersion, DerivedFrom, Expires, Title, RemoteAddr, RemoteHost, ScriptName, ServerPort,
  Content, Connection, Cookie, Authorization,
};

enum class TRequestFieldKind { Text, Integer, Date, Body };

struct TRequestFieldInfo {
  TRequestField field;
  std::string_view variable;  // CGI variable tried first; empty for the body
  TRequestFieldKind kind;
};

// Where each field comes from.
const TRequestFieldInfo& RequestFieldInfo(TRequestField field) noexcept;

// The other name tried when a variable is missing or empty: without its "HTTP_" prefix
// if it has one (any letter case), otherwise with "HTTP_" put in front.
std::string ToggledHttpName(std::string_view name);

// Decimal integer text (optional sign); -1 when empty or malformed.
int64_t IntegerFieldValue(std::string_view text) noexcept;

class TWebRequest {
public:
  virtual ~TWebRequest() = default;

  // Text of a field (the raw variable text for integer and date fields as well).
  virtual std::string GetStringVariable(TRequestField field) const = 0;
  // Any header by name: the name first, then the name with "HTTP_" toggled.
  virtual std::string GetFieldByName(std::string_view name) const = 0;
  // The body bytes read (possibly fewer than the content length).
  virtual const std::string& Content() const = 0;
  // Hands the body over to the caller; Content() is empty afterwards.
  virtual std::string TakeContent() = 0;
  // The body as a source to read as it goes, with the same end as Content() (the
  // content length, or where a short body stops). Only for a body not read yet: Content()
  // is empty afterwards.
  virtual std::unique_ptr<TInputSource> TakeContentSource();
  // Reads whatever of the body nobody read, so the exchange with the web server ends
  // the same whichever way the body was used.
  virtual void FinishContent() {}

  int64_t GetIntegerVariable(TRequestField field) const;
  // -1 when missing or not an HTTP date.
  TDateTime GetDateVariable(TRequestField field) const;

  TMethodType MethodType() const noexcept { return methodType_; }

  // The query's entries, decoded on first use. A decoding failure is raised once; the
  // entries decoded before it stay, and later calls return them without failing.
  const TQueryFields& QueryFields();

  std::string Method() const { return GetStringVariable(TRequestField::Method); }
  std::string ProtocolVersion() const { return GetStringVariable(TRequestField::ProtocolVersion); }
  std::string URL() const { return GetStringVariable(TRequestField::URL); }
  std::string Query() const { return GetStringVariable(TRequestField::Query); }
  std::string PathInfo() const { return GetStringVariable(TRequestField::PathInfo); }
  std::string PathTranslated() const { return GetStringVariable(TRequestField::PathTranslated); }
  std::string CacheControl() const { return GetStringVariable(TRequestField::CacheControl); }
  TDateTime Date() const { return GetDateVariable(TRequestField::Date); }
  std::string Accept() const { return GetStringVariable(TRequestField::Accept); }
  std::string From() const { return GetStringVariable(TRequestField::From); }
  std::string Host() const { return GetStringVariable(TRequestField::Host); }
  TDateTime IfModifiedSince() const { return GetDateVariable(TRequestField::IfModifiedSince); }
  std::string Referer() const { return GetStringVariable(TRequestField::Referer); }
  std::string UserAgent() const { return GetStringVariable(TRequestField::UserAgent); }
  std::string ContentEncoding() const { return GetStringVariable(TRequestField::ContentEncoding); }
  std::string ContentType() const { return GetStringVariable(TRequestField::ContentType); }
  int64_t ContentLength() const { return GetIntegerVariable(TRequestField::ContentLength); }
  std::string ContentVersion() const { return GetStringVariable(TRequestField::ContentVersion); }
  std::string DerivedFrom() const { return GetStringVariable(TRequestField::DerivedFrom); }
  TDateTime Expires() const { return GetDateVariable(TRequestField::Expires); }
  std::string Title() const { return GetStringVariable(TRequestField::Title); }
  std::string RemoteAddr() const { return GetStringVariable(TRequestField::RemoteAddr); }
  std::string RemoteHost() const { return GetStringVariable(TRequestField::RemoteHost); }
  std::string ScriptName() const { return GetStringVariable(TRequestField::ScriptName); }
  int64_t ServerPort() const { return GetIntegerVariable(TRequestField::ServerPort); }
  std::string Connection() const { return GetStringVariable(TRequestField::Connection); }
  std::string Cookie() const { return GetStringVariable(TRequestField::Cookie); }
  std::string Authorization() const { return GetStringVariable(TRequestField::Authorization); }

protected:
  // Called by the concrete request once its fields can be read.
  void InitMethodType() { methodType_ = MethodTypeFromText(Method()); }

private:
  TMethodType methodType_ = mtAny;
  std::optional<TQueryFields> queryFields_;
};

}  // namespace norvo
