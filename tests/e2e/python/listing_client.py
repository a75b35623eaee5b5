#!/usr/bin/python3
"""Reads a folder listing through a Python SOAP client's WSDL proxy.

Usage: listing_client.py zeep|suds WSDL_URL FOLDER
Prints one line "NAME SIZE" per file the client resolved; exits 1 with the client's
error on standard error when the call fails or an item is not a resolved TRemoteFile.
"""
import os
import sys

ENCODING_NS = "http://schemas.xmlsoap.org/soap/encoding/"
# A local copy of the SOAP encoding schema the WSDL refers to: the tests use no network.
ENCODING_XSD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "soap-encoding.xsd")


def with_zeep(url, folder):
    import zeep
    import zeep.transports

    class LocalSchemas(zeep.transports.Transport):
        def load(self, location):
            if location.rstrip("/") == ENCODING_NS.rstrip("/"):
                with open(ENCODING_XSD, "rb") as f:
                    return f.read()
            return super().load(location)

    client = zeep.Client(url, transport=LocalSchemas())
    return [(f.Name, f.Size) for f in client.service.AvailableFiles(folder)]


def with_suds(url, folder):
    import suds.client
    from suds.xsd.doctor import Import, ImportDoctor
    doctor = ImportDoctor(Import(ENCODING_NS, location="file://" + ENCODING_XSD))
    client = suds.client.Client(url, cache=None, doctor=doctor)
    result = client.service.AvailableFiles(folder)
    if result is None:
        return []
    items = result if isinstance(result, list) else getattr(result, "item", [])
    if not isinstance(items, list):
        items = [items]
    # An item suds could not resolve has no members.
    return [(f.Name, f.Size) for f in items]


def main():
    client, url, folder = sys.argv[1:4]
    try:
        files = {"zeep": with_zeep, "suds": with_suds}[client](url, folder)
    except Exception as e:  # the client's own failure is the test's finding
        print(f"{client}: {type(e).__name__}: {e}", file=sys.stderr)
        return 1
    for name, size in files:
        print(f"{name} {size}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
