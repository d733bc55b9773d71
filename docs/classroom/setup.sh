#!/bin/sh
# Gradescope's setup.sh: installs kasm51 from the Debian package in the
# autograder's zip file, once, when the platform builds its image.
set -eu
apt-get install -y /autograder/source/kasm51.deb
