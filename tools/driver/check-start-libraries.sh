#!/bin/sh
# The windowless client maps no GUI library when it starts: Qt's GUI library
# alone brings some thirty more (EGL, GL, fonts, keymaps) that the dynamic linker
# would load and relocate before the first line. Pictures load their decoder
# when the first one is read.
# Usage: check-start-libraries.sh QV_DRIVER
set -u
driver="$1"
libs=$(ldd "$driver") || { echo "ldd failed on $driver"; exit 1; }
gui=$(printf '%s\n' "$libs" | grep -E 'lib(Qt6[A-Za-z]*|EGL|GLX|OpenGL|fontconfig|freetype|harfbuzz|xkbcommon)\.so' )
if [ -n "$gui" ]; then
    echo "qv-driver loads GUI libraries at start:"
    printf '%s\n' "$gui"
    exit 1
fi
echo "qv-driver loads $(printf '%s\n' "$libs" | wc -l) libraries at start, none of them a GUI library"
