// Loads WSDL documents with wsdl4j (javax.wsdl), the reader under Java's SOAP stacks such
// as Axis 1.4, which holds a document to the WSDL 1.1 schema's attributes.
// Usage: java -cp wsdl4j.jar WsdlCheck.java URL_OR_FILE...
// Prints "ok URL" or "refused URL: REASON" for each; exits with 1 if any was refused.
import javax.wsdl.Definition;
import javax.wsdl.WSDLException;
import javax.wsdl.factory.WSDLFactory;
import javax.wsdl.xml.WSDLReader;

public class WsdlCheck {
    public static void main(String[] args) throws Exception {
        WSDLReader reader = WSDLFactory.newInstance().newWSDLReader();
        reader.setFeature("javax.wsdl.verbose", false);
        reader.setFeature("javax.wsdl.importDocuments", false);
        int refused = 0;
        for (String location : args) {
            try {
                Definition definition = reader.readWSDL(location);
                System.out.println("ok " + location + " " + definition.getPortTypes().size() + " "
                                   + definition.getBindings().size());
            } catch (WSDLException e) {
                ++refused;
                System.out.println("refused " + location + ": " + e.getMessage());
            }
        }
        System.exit(refused == 0 ? 0 : 1);
    }
}
