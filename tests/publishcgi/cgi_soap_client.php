<?php
// PHP's SoapClient against the service's own WSDL, with the HTTP exchange replaced by a
// run of the CGI program: lists a folder, downloads a file, uploads one and reads it back.
//
//   php cgi_soap_client.php <program> <wsdl file> <folder ending in "/">
//
// Prints one JSON object with what each call returned, or {"fault": ...}.

class CgiSoapClient extends SoapClient {
  public $program;
  public $scriptName = '/cgi-bin/NorvoTransferWS';

  #[\ReturnTypeWillChange]
  public function __doRequest($request, $location, $action, $version, $oneWay = 0) {
    $path = parse_url($location, PHP_URL_PATH);
    if (strpos($path, $this->scriptName) === 0) $path = substr($path, strlen($this->scriptName));
    $env = [
      'REQUEST_METHOD' => 'POST',
      'SERVER_PROTOCOL' => 'HTTP/1.1',
      'SCRIPT_NAME' => $this->scriptName,
      'PATH_INFO' => $path,
      'HTTP_HOST' => 'localhost',
      'SERVER_PORT' => '80',
      'CONTENT_TYPE' => 'text/xml; charset=utf-8',
      'CONTENT_LENGTH' => (string)strlen($request),
      'HTTP_SOAPACTION' => '"' . $action . '"',
    ];
    $process = proc_open([$this->program], [0 => ['pipe', 'r'], 1 => ['pipe', 'w']], $pipes, null, $env);
    if (!is_resource($process)) throw new Exception('cannot start ' . $this->program);
    fwrite($pipes[0], $request);
    fclose($pipes[0]);
    $out = stream_get_contents($pipes[1]);
    fclose($pipes[1]);
    proc_close($process);
    $split = strpos($out, "\r\n\r\n");
    return $split === false ? $out : substr($out, $split + 4);
  }
}

[$self, $program, $wsdl, $folder] = $argv;
$client = new CgiSoapClient($wsdl, ['cache_wsdl' => WSDL_CACHE_NONE, 'exceptions' => true]);
$client->program = $program;
$result = ['functions' => $client->__getFunctions()];
try {
  $files = $client->AvailableFiles($folder);
  $result['files'] = [];
  foreach ($files as $f) $result['files'][] = ['Name' => $f->Name, 'Size' => $f->Size];
  $result['download'] = base64_encode($client->Download($folder . 'hello.txt'));
  $client->Upload($folder . 'up.bin', "\x00\x01binary\xff");
  $result['roundTrip'] = base64_encode($client->Download($folder . 'up.bin'));
} catch (SoapFault $f) {
  $result['fault'] = $f->faultstring;
}
echo json_encode($result), "\n";
