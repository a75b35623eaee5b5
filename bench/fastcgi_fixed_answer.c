/* Baseline of the FastCGI benchmark: a minimal static C FastCGI program on libfcgi that
 * reads each request's body and writes a fixed SOAP answer. */
#include <fcgiapp.h>

static const char kAnswer[] =
    "Status: 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 33\r\nContent:\r\n\r\n"
    "<SOAP-ENV:Envelope></SOAP-ENV:Envelope>";

int main(void) {
  FCGX_Init();
  FCGX_Request request;
  FCGX_InitRequest(&request, 0, 0);
  char buffer[65536];
  while (FCGX_Accept_r(&request) >= 0) {
    while (FCGX_GetStr(buffer, sizeof buffer, request.in) > 0) {
    }
    FCGX_PutStr(kAnswer, sizeof kAnswer - 1, request.out);
    FCGX_Finish_r(&request);
  }
  return 0;
}
