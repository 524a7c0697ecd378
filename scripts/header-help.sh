# Sourced first by the scripts here: -h or --help as the first argument prints the script's header
# comment (what it does, how it is called) and ends the script with 0 before it does anything.
case "${1:-}" in
  -h | --help)
    sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
esac
