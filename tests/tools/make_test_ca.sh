#!/bin/bash
# Makes a throw-away certificate authority and server certificates for loopback TLS tests.
#
#   make_test_ca.sh OUTDIR
#
# Writes into OUTDIR (created if needed; keys are made fresh on every run and must never be
# committed):
#   ca.pem                    the test CA's certificate: point SSL_CERT_FILE at it to trust it
#   localhost.pem/.key        valid for DNS:localhost and IP:127.0.0.1, signed by the test CA
#   otherhost.pem/.key        valid, signed by the test CA, but only for DNS:other.invalid
#   expired.pem/.key          for localhost, signed by the test CA, expired in 2020
#   selfsigned.pem/.key       for localhost, signed by itself (not by the test CA)
#   unknownissuer.pem/.key    for localhost, signed by another authority that nobody trusts
# Prints nothing on success; exits non-zero on failure.
set -euo pipefail

out=${1:?usage: make_test_ca.sh OUTDIR}
mkdir -p "$out"
cd "$out"
umask 077

newkey() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

# The authority.
newkey ca.key
openssl req -x509 -new -key ca.key -sha256 -days 30 -subj "/CN=Tessel Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out ca.pem 2>/dev/null

# A server certificate signed by the authority (ca.pem and ca.key unless ca_pem and ca_key
# name another): sign NAME SAN [startdate enddate]
sign() {
    local name=$1 san=$2
    newkey "$name.key"
    openssl req -new -key "$name.key" -subj "/CN=${name}" -out "$name.csr" 2>/dev/null
    cat > "$name.ext" <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=$san
EXT
    if [ $# -ge 4 ]; then
        # Fixed dates in the past need the "ca" command; give it a minimal database.
        mkdir -p ca_db
        : > ca_db/index.txt
        echo 01 > ca_db/serial
        cat > ca_db/ca.cnf <<CNF
[ ca ]
default_ca = test_ca
[ test_ca ]
database = ca_db/index.txt
new_certs_dir = ca_db
serial = ca_db/serial
certificate = ca.pem
private_key = ca.key
default_md = sha256
policy = any_policy
unique_subject = no
copy_extensions = none
[ any_policy ]
commonName = supplied
CNF
        openssl ca -batch -notext -config ca_db/ca.cnf -startdate "$3" -enddate "$4" \
            -extfile "$name.ext" -in "$name.csr" -out "$name.pem" 2>/dev/null
    else
        openssl x509 -req -in "$name.csr" -CA "${ca_pem:-ca.pem}" -CAkey "${ca_key:-ca.key}" -CAcreateserial \
            -sha256 -days 30 -extfile "$name.ext" -out "$name.pem" 2>/dev/null
    fi
    rm -f "$name.csr" "$name.ext"
}

sign localhost "DNS:localhost,IP:127.0.0.1"
sign otherhost "DNS:other.invalid"
sign expired "DNS:localhost,IP:127.0.0.1" 20200101000000Z 20200201000000Z

newkey selfsigned.key
openssl req -x509 -new -key selfsigned.key -sha256 -days 30 -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -out selfsigned.pem 2>/dev/null

# An authority of its own, left out of ca.pem: its certificate's issuer is unknown to clients.
newkey stranger_ca.key
openssl req -x509 -new -key stranger_ca.key -sha256 -days 30 -subj "/CN=Tessel Stranger CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out stranger_ca.pem 2>/dev/null
ca_pem=stranger_ca.pem ca_key=stranger_ca.key sign unknownissuer "DNS:localhost,IP:127.0.0.1"

rm -rf ca_db ca.srl stranger_ca.srl stranger_ca.key stranger_ca.pem
