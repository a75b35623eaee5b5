// Binding by SOAPAction and by path over the interfaces registered at start-up.
#include <gtest/gtest.h>

#include "encode_fixture.h"
#include "service/XmlNames.h"
#include "soap/SoapBinding.h"

using namespace norvo;
using namespace norvo::encodetest;

TEST(Binding, Table) {
  Transfer();  // fills the registry
  // The start of the message for an interface that is found but has no class; each row appends the
  // action or path exactly as it was sent, quotes included.
  const std::string noClass =
      "No invokable class registered that implements interface inquire_v1.InquireSoap of "
      "(soap action/path) ";
  struct Case {
    std::string action;
    std::string path;
    std::string bound;    // interface name, or empty when binding fails
    std::string message;  // the failure's message
  };
  // Rows pin how an action is matched: the part from # on is ignored, a quote at either end may be
  // missing, but letter case and a leading space count. Paths ignore case. A lone quote or "#x"
  // leaves an empty base, which matches InquireSoap's empty action, whereas an action of exactly
  // two quotes goes by path.
  const Case cases[] = {
      {"\"urn:NorvoTransferIntf-INorvoTransfer#Download\"", "/soap", "INorvoTransfer", ""},
      {"urn:NorvoTransferIntf-INorvoTransfer#Download", "/soap", "INorvoTransfer", ""},
      // The operation comes from the Body, never from the action.
      {"urn:NorvoTransferIntf-INorvoTransfer#Upload", "/soap/IWSDLPublish", "INorvoTransfer", ""},
      {"urn:NorvoTransferIntf-INorvoTransfer", "/soap", "INorvoTransfer", ""},
      {"\"urn:NorvoTransferIntf-INorvoTransfer", "/soap", "INorvoTransfer", ""},
      {"urn:NorvoTransferIntf-INorvoTransfer\"", "/soap", "INorvoTransfer", ""},
      {"urn:norvotransferintf-inorvotransfer#Download", "/soap/INorvoTransfer", "",
       "No interface  registered for soap action 'urn:norvotransferintf-inorvotransfer#Download'"},
      {" urn:NorvoTransferIntf-INorvoTransfer", "/soap", "",
       "No interface  registered for soap action ' urn:NorvoTransferIntf-INorvoTransfer'"},
      {"urn:unknown", "/soap/INorvoTransfer", "",
       "No interface  registered for soap action 'urn:unknown'"},
      // Empty or exactly "" binds by path.
      {"", "/soap/INorvoTransfer", "INorvoTransfer", ""},
      {"\"\"", "/SOAP/inorvotransfer", "INorvoTransfer", ""},
      {"", "INorvoTransfer", "INorvoTransfer", ""},
      {"", "/soap", "", "No interface  registered for URL '/soap'"},
      {"", "/soap/", "", "No interface  registered for URL '/soap/'"},
      {"\"\"", "/soap/x<y", "", "No interface  registered for URL '/soap/x<y'"},
      // InquireSoap: registered first, with an empty action and no class.
      {"", "/soap/InquireSoap", "", noClass + "/soap/InquireSoap"},
      {"#Upload", "/soap/INorvoTransfer", "", noClass + "#Upload"},
      {"#x", "/soap", "", noClass + "#x"},
      {"\"", "/soap/INorvoTransfer", "", noClass + "\""},
      {"\"#Download\"", "/soap", "", noClass + "\"#Download\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("action [" + c.action + "] path [" + c.path + "]");
    try {
      const TSoapBinding b = BindRequest(c.action, c.path);
      // If a row that should fail binds instead, bound is empty and this comparison reports it.
      EXPECT_EQ(b.intf->name, c.bound);
      EXPECT_NE(b.implClass, nullptr);
    } catch (const ESOAPBindingError& e) {
      // The reverse check: a row that should bind but throws fails here, with the exception's
      // message printed.
      EXPECT_EQ(c.bound, "") << e.Message();
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(Binding, PublisherInterfaceByItsRegisteredAction) {
  Transfer();
  const std::string ns = kToolkitTypesNamespace;
  // The base before # is the namespace plus "-IWSDLPublish", and it must match as a whole; the
  // bare namespace is refused below.
  EXPECT_EQ(BindByAction(ns + "-IWSDLPublish#GetPortTypeList").intf->name, "IWSDLPublish");
  EXPECT_EQ(BindByPath("/soap/iwsdlpublish").intf->name, "IWSDLPublish");
  // A registered action replaces the namespace as the action base.
  EXPECT_THROW(BindByAction(ns + "#GetPortTypeList"), ESOAPBindingError);
}

TEST(Binding, InterfaceWithoutDescriptionIsUnknown) {
  TIntfEntries interfaces;
  // Only the name and namespace are set, so the entry has neither metadata nor a class. The
  // message then says (Unknown) although name is filled in.
  interfaces.push_back({.name = "IThing", .nameSpace = "urn:thing"});
  try {
    // Passing the list explicitly keeps the start-up registry out of it, so this test needs no
    // call to Transfer(). With no registered action, the namespace urn:thing serves as the action
    // base and the entry is found.
    BindRequest("urn:thing#Do", "/soap", interfaces);
    // Reached only if binding succeeds, which would otherwise let the test pass without checking
    // anything.
    ADD_FAILURE();
  } catch (const ESOAPBindingError& e) {
    EXPECT_EQ(e.Message(),
              "No invokable class registered that implements interface (Unknown) of (soap "
              "action/path) urn:thing#Do");
  }
}
