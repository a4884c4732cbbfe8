#!/usr/bin/env bash
# Prints the address of the Debian archive in this machine's apt sources: the first `URIs:` line
# of /etc/apt/sources.list.d/*.sources, else the first non-security `deb` line of
# /etc/apt/sources.list. Fails, printing nothing, when neither names one.
set -euo pipefail

archive=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
if [ -z "$archive" ]; then
    archive=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i !~ /^\[/) { print $i; exit } }' /etc/apt/sources.list 2>/dev/null || true)
fi
[ -n "$archive" ]
echo "$archive"
