#!/bin/sh
# CGI entry of NorvoTransferWS: the web server runs it for every request.
# Web servers start a CGI program in the folder that holds the script; the service resolves
# relative paths against its working directory, so this entry moves into the data folder
# first. Made from deploy/norvo-cgi.sh by the configuration generators in scripts/, which
# fill in the folder, the executable and any variables for the program, shell-quoted.
@ENV@
cd @DATA_DIR@ 2>/dev/null || {
  printf 'Status: 500 Internal Server Error\r\nContent-Type: text/plain\r\n\r\nThe data folder of the service cannot be entered.\r\n'
  exit 0
}
exec @EXE@
