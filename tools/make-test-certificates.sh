#!/usr/bin/env bash
# Writes the test-only certificate authority and the loopback server certificate it signs into
# tests/data/tls/ (committed; rerun only to replace them). Never used outside the tests.
set -euo pipefail
out="$(dirname "$0")/../tests/data/tls"
mkdir -p "$out"
cd "$out"
openssl req -x509 -newkey rsa:2048 -nodes -days 36500 -subj "/CN=Launcher Test CA" \
  -keyout ca.key -out ca.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 36500 \
  -extfile server.ext -out server.pem 2>/dev/null
rm -f server.csr server.ext ca.srl ca.key
