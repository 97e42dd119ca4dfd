#!/bin/sh
# Creates the certificates for loopback HTTPS tests in DIR:
#   root.pem/root.key               test root CA (embedded into test builds)
#   server.pem/server.key           127.0.0.1, ::1 and localhost, signed by the test root
#   other-root.pem/other-root.key   a second root that is never trusted
#   other-server.pem/other-server.key  the same names, signed by the other root
# Usage: make_test_certs.sh DIR
set -eu

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
command -v openssl >/dev/null 2>&1 || { echo "$0: openssl not found" >&2; exit 1; }

dir=$1
mkdir -p "$dir"
cd "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_root() { # name subject
  openssl req -x509 -new -newkey rsa:2048 -nodes -sha256 -days 3650 \
    -subj "/CN=$2" -keyout "$work/$1.key" -out "$work/$1.pem" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash" 2>/dev/null
}

make_server() { # name issuer
  openssl req -new -newkey rsa:2048 -nodes -sha256 -subj "/CN=localhost" \
    -keyout "$work/$1.key" -out "$work/$1.csr" 2>/dev/null
  cat > "$work/$1.ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost
authorityKeyIdentifier=keyid
EXT
  openssl x509 -req -in "$work/$1.csr" -CA "$work/$2.pem" -CAkey "$work/$2.key" \
    -CAcreateserial -CAserial "$work/$2.srl" -days 3650 -sha256 \
    -extfile "$work/$1.ext" -out "$work/$1.pem" 2>/dev/null
}

make_root root "drelk test root"
make_server server root
make_root other-root "drelk untrusted test root"
make_server other-server other-root

# Move into place only when everything was made, so a half-made set never lingers.
for f in root.pem root.key server.pem server.key \
         other-root.pem other-root.key other-server.pem other-server.key; do
  mv "$work/$f" "$f"
done
chmod 600 root.key server.key other-root.key other-server.key
