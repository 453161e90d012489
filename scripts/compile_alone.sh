#!/bin/sh
# The compiler launcher of a library whose headers are compiled alone (tessel_headers_alone in
# scripts/include_roots.cmake): runs the compile as it is, and when the file compiled is one
# of those headers alone and fails, names the header and its library after the compiler's
# own messages.
#
#     compile_alone.sh LIBRARY [LAUNCHER...] COMPILER ARGUMENTS...
library=$1
shift
unit=""
previous=""
for argument in "$@"; do
  [ "$previous" = "-c" ] && unit=$argument
  previous=$argument
done
case "$unit" in
  *include_wall/alone/"$library"/*) ;;
  *) exec "$@" ;;
esac
"$@" && exit 0
status=$?
header=${unit#*include_wall/alone/"$library"/}
header=${header%.cpp}
echo "$header, a header of $library, does not compile alone with the include roots of $library: a header includes what it uses, and only headers of $library and of the libraries $library links" >&2
exit "$status"
