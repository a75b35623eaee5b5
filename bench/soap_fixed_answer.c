/* Baseline of the small-request benchmarks: a static C program that reads a CGI body of
 * CONTENT_LENGTH bytes and writes a fixed SOAP answer, as cheaply as a CGI process can. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char kAnswer[] =
    "Status: 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 33\r\nContent:\r\n\r\n"
    "<SOAP-ENV:Envelope></SOAP-ENV:Envelope>";

int main(void) {
  const char* length = getenv("CONTENT_LENGTH");
  long left = length ? atol(length) : 0;
  char buffer[65536];
  while (left > 0) {
    ssize_t n = read(0, buffer, left < (long)sizeof buffer ? (size_t)left : sizeof buffer);
    if (n <= 0) break;
    left -= n;
  }
  ssize_t w = write(1, kAnswer, sizeof kAnswer - 1);
  (void)w;
  return 0;
}
