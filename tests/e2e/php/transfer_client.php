<?php
// Third-party client for the end-to-end tests: PHP's SoapClient reads the served WSDL and
// calls every operation of INorvoTransfer. Usage: php transfer_client.php WSDL_URL
// Prints one JSON object with what it saw; the calling test judges it.
ini_set('soap.wsdl_cache_enabled', '0');
$client = new SoapClient($argv[1], ['exceptions' => true, 'trace' => true]);
$out = ['functions' => $client->__getFunctions()];

$files = $client->AvailableFiles('');
$out['files'] = [];
foreach ((array)$files as $f) {
    $out['files'][] = ['Name' => $f->Name, 'Size' => $f->Size];
}
$out['download'] = bin2hex($client->Download('given.bin'));
$client->Upload('sent.bin', "\x00\x01bytes\r\n\xff");
try {
    $client->Download('missing.bin');
    $out['fault'] = null;
} catch (SoapFault $fault) {
    $out['fault'] = ['code' => $fault->faultcode, 'message' => $fault->getMessage()];
}
$out['lastAction'] = null;
if (preg_match('/^SOAPAction: *(.*)$/mi', $client->__getLastRequestHeaders(), $m)) {
    $out['lastAction'] = trim($m[1]);
}
echo json_encode($out, JSON_PRETTY_PRINT), "\n";
