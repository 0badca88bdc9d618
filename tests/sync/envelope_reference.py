#!/usr/bin/python3
"""An independent reader and writer of value envelopes and master key texts, on
python3-cryptography's AES-GCM, for the program's envelope tests to compare against.

Usage: envelope_reference.py REQUEST.json; the answer is one JSON object on stdout.
  {"op": "seal", "keyText": K or absent (a new random key), "texts": [...], "rawHex": [...]}
      -> {"keyText": K, "keyHex": H, "envelopes": [...], "rawEnvelopes": [...]}
  {"op": "open", "keyText": K, "envelopes": [...]}
      -> {"keyHex": H, "results": [{"ok": true, "text": T} | {"ok": false, "error": E}]}
The request is a file so that keys never appear on a command line.
"""
import base64
import binascii
import json
import os
import sys

from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def key_to_text(key):
    digits = base64.b32encode(key).decode("ascii").rstrip("=")
    return "KSVA-" + "-".join(digits[i:i + 4] for i in range(0, len(digits), 4))


def key_from_text(text):
    if not text.lower().startswith("ksva-"):
        raise ValueError("missing prefix")
    digits = text[5:].replace("-", "").upper()
    digits += "=" * (-len(digits) % 8)
    return base64.b32decode(digits)


def seal(key, plain):
    nonce = os.urandom(12)
    return "v1." + base64.b64encode(nonce + AESGCM(key).encrypt(nonce, plain, None)).decode("ascii")


def open_envelope(key, envelope):
    parts = envelope.split(".")
    if len(parts) != 2 or parts[0] != "v1":
        raise ValueError("Unsupported format")
    blob = base64.b64decode(parts[1], validate=True)
    if len(blob) < 28:
        raise ValueError("too short")
    return AESGCM(key).decrypt(blob[:12], blob[12:], None).decode("utf-8")


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        request = json.load(f)
    if request["op"] == "seal":
        key = key_from_text(request["keyText"]) if "keyText" in request else os.urandom(32)
        answer = {
            "keyText": key_to_text(key),
            "keyHex": key.hex(),
            "envelopes": [seal(key, t.encode("utf-8")) for t in request.get("texts", [])],
            "rawEnvelopes": [seal(key, bytes.fromhex(h)) for h in request.get("rawHex", [])],
        }
    elif request["op"] == "open":
        key = key_from_text(request["keyText"])
        results = []
        for envelope in request["envelopes"]:
            try:
                results.append({"ok": True, "text": open_envelope(key, envelope)})
            except (InvalidTag, ValueError, binascii.Error, UnicodeDecodeError) as e:
                results.append({"ok": False, "error": type(e).__name__})
        answer = {"keyHex": key.hex(), "results": results}
    else:
        raise SystemExit("unknown op " + request["op"])
    json.dump(answer, sys.stdout)


if __name__ == "__main__":
    main()
