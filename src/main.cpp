// NorvoTransferWS: a CGI program, one process per request.
int main() { return 0; }
