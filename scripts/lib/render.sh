# Helpers shared by the configuration generators (sourced, not run).
# shellcheck shell=bash

# Prints ARG quoted for a POSIX shell: 'text', with every ' written as '\''.
shell_quote() {
  local s=${1//\'/\'\\\'\'}
  printf "'%s'" "$s"
}

# Stops with a message when PATH cannot stand inside a double-quoted web-server setting.
check_conf_path() {
  case $1 in
    *'"'* | *'\'* | *$'\n'* | *$'\r'*)
      echo "error: a path given to the web server may not hold \", \\ or line breaks: $1" >&2
      exit 2
      ;;
  esac
}

# Prints an absolute path for an existing file or folder, symlinks left as they are.
absolute_path() {
  if [[ -d $1 ]]; then
    (cd -- "$1" && pwd)
  else
    printf '%s/%s\n' "$(cd -- "$(dirname -- "$1")" && pwd)" "$(basename -- "$1")"
  fi
}

# render TEMPLATE NAME VALUE [NAME VALUE ...]: prints TEMPLATE with every @NAME@ replaced.
render() {
  local text
  text=$(<"$1")
  shift
  while (($# >= 2)); do
    # The quoted replacement keeps "&" literal where bash would insert the match.
    text=${text//"@$1@"/"$2"}
    shift 2
  done
  printf '%s\n' "$text"
}

# write_cgi_entry OUT EXE DATA_DIR [NAME=VALUE ...]: writes the executable CGI entry that
# enters DATA_DIR and runs EXE, exporting the given variables first.
write_cgi_entry() {
  local out=$1 exe=$2 data=$3 env_lines="" kv
  shift 3
  for kv in "$@"; do
    [[ $kv == *=* && ${kv%%=*} =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || {
      echo "error: --env needs NAME=VALUE, got: $kv" >&2
      exit 2
    }
    env_lines+="${kv%%=*}=$(shell_quote "${kv#*=}"); export ${kv%%=*}"$'\n'
  done
  render "$NORVO_ROOT/deploy/norvo-cgi.sh" \
    ENV "${env_lines%$'\n'}" DATA_DIR "$(shell_quote "$data")" EXE "$(shell_quote "$exe")" >"$out.new"
  chmod 0755 "$out.new"
  mv -f -- "$out.new" "$out"
}

# check_generator_args NAME: stops unless $exe, $data, $port and $dir are set and sane.
check_generator_args() {
  [[ -n $exe && -n $data && -n $port && -n $dir ]] || {
    echo "usage: $1 --exe FILE --data DIR --port N --dir DIR [options]" >&2
    exit 2
  }
  [[ $port =~ ^[0-9]+$ ]] || { echo "$1: bad port: $port" >&2; exit 2; }
  [[ -x $exe ]] || { echo "$1: not an executable: $exe" >&2; exit 2; }
  [[ -d $data ]] || { echo "$1: no such data folder: $data" >&2; exit 2; }
}
