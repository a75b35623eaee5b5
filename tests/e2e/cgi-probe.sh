#!/bin/sh
# Test CGI program for the end-to-end tests of the web-server set-up.
# With the query text "raw" the request body is written back as the whole CGI answer, so
# a test can see what the web server makes of any answer. Otherwise the answer lists the
# working directory and the environment, one NAME=VALUE a line, then the line "--body--"
# and the request body as received.
# The body is read whole before anything is written, as the service does: Apache feeds
# the body first and reads the answer only afterwards.
body=$(mktemp) || exit 1
trap 'rm -f "$body"' EXIT
cat >"$body"
if [ "$QUERY_STRING" = raw ]; then
  cat "$body"
  exit 0
fi
printf 'Status: 200 OK\r\nContent-Type: text/plain\r\nContent:\r\n\r\n'
printf 'cwd=%s\n' "$(pwd)"
env
printf -- '--body--\n'
cat "$body"
