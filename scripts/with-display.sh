#!/usr/bin/env bash
# Runs a command on a virtual X display: the editor, the bundle's view and Wine's windows need one.
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
