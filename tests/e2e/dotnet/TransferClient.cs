// .NET client of the interoperability tests: the SoapHttpClientProtocol proxy that Mono's
// wsdl tool generated from the service's WSDL (INorvoTransferservice), left as generated,
// calls every operation at the address the WSDL gives. Usage (in a folder holding
// nothing yet):
//   mono TransferClient.exe FOLDER NAME...
// Lists FOLDER, downloads each NAME into a local file of that name, uploads each local
// file back as "copy-" + NAME, then downloads "missing.bin". Prints, tab-separated:
//   file NAME SIZE MODIFIED (UTC, yyyy-MM-ddTHH:mm:ssZ) / downloaded NAME SIZE /
//   uploaded NAME SIZE / fault CODE MESSAGE
using System;
using System.IO;
using System.Web.Services.Protocols;

public static class TransferClient {
    public static int Main(string[] args) {
        var service = new INorvoTransferservice();
        TRemoteFile[] files = service.AvailableFiles(args[0]) ?? new TRemoteFile[0];
        foreach (TRemoteFile f in files)
            Console.WriteLine("file\t{0}\t{1}\t{2}", f.Name, f.Size,
                              f.Modified.ToUniversalTime().ToString("yyyy-MM-dd'T'HH:mm:ss'Z'"));
        for (int i = 1; i < args.Length; ++i) {
            byte[] data = service.Download(args[i]) ?? new byte[0];
            File.WriteAllBytes(args[i], data);
            Console.WriteLine("downloaded\t{0}\t{1}", args[i], data.Length);
        }
        for (int i = 1; i < args.Length; ++i) {
            byte[] data = File.ReadAllBytes(args[i]);
            service.Upload("copy-" + args[i], data);
            Console.WriteLine("uploaded\tcopy-{0}\t{1}", args[i], data.Length);
        }
        try {
            service.Download("missing.bin");
            Console.WriteLine("no fault");
        } catch (SoapException fault) {
            Console.WriteLine("fault\t{0}\t{1}", fault.Code.Name, fault.Message);
        }
        return 0;
    }
}
