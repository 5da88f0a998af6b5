#!/bin/sh
# The README as doxygen reads it for the front page: every heading of level
# 2 and 3 gets the anchor a Markdown renderer gives it (lower case,
# punctuation dropped, spaces as hyphens), so that the README's links to its
# own sections resolve; links to other Markdown files, which are not part of
# the reference, keep their text only. The line numbers stay the same.
#   readme_filter.sh README.md
exec sed -E \
    -e '/^#{2,3} /{h; s/^#+ //; s/.*/\L&/; s/[^a-z0-9 _-]//g; s/ /-/g; x; G; s/\n(.*)/ {#\1}/}' \
    -e 's/\[([^]]*)\]\([^)#]*\.md\)/\1/g' "$1"
