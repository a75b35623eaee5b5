/* Baseline of the listing benchmark: a static C program that reads the CGI body, reads the
 * folder named by LISTING_FOLDER (default ".") and stats each entry, as a listing must,
 * then writes a fixed SOAP answer: the least work a CGI listing can do. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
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
  const char* folder = getenv("LISTING_FOLDER");
  if (!folder) folder = ".";
  long long total = 0;
  DIR* dir = opendir(folder);
  if (dir) {
    struct dirent* e;
    char path[4096];
    while ((e = readdir(dir)) != NULL) {
      struct stat st;
      snprintf(path, sizeof path, "%s/%s", folder, e->d_name);
      if (stat(path, &st) == 0) total += st.st_size;
    }
    closedir(dir);
  }
  ssize_t w = write(1, kAnswer, sizeof kAnswer - 1);
  (void)w;
  return total < 0;
}
