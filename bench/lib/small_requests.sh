# The small SOAP requests that the benchmarks and scripts/hot-symbols.sh share (sourced).
#   envelope ELEMENT       a whole request envelope around the operation element
#   small_requests DIR     DIR/data with a 3-byte small.txt and 100 files under listed/,
#                          and DIR/download-small.xml, download-missing.xml, listing.xml
ns='xmlns:NS1="urn:NorvoTransferIntf-INorvoTransfer"'

envelope() {
  printf '%s' '<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><SOAP-ENV:Body>'"$1"'</SOAP-ENV:Body></SOAP-ENV:Envelope>'
}

small_requests() {
  local dir=$1 i
  mkdir -p "$dir/data/listed"
  printf 'abc' >"$dir/data/small.txt"
  for i in $(seq -w 1 100); do printf 'file %s\n' "$i" >"$dir/data/listed/file$i.txt"; done
  envelope "<NS1:Download $ns><Arq>small.txt</Arq></NS1:Download>" >"$dir/download-small.xml"
  envelope "<NS1:Download $ns><Arq>missing.txt</Arq></NS1:Download>" >"$dir/download-missing.xml"
  envelope "<NS1:AvailableFiles $ns><Folder>listed/</Folder></NS1:AvailableFiles>" >"$dir/listing.xml"
}
