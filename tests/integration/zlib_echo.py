#!/usr/bin/python3
"""A zlib stream echo on loopback for the compression integration tests.

    zlib_echo.py    prints the port it listens on, accepts one connection,
                    inflates everything it receives and sends it back
                    deflated (one sync flush per received piece), and exits
                    when the client closes or after 30 s of silence.
"""

import socket
import sys
import zlib

listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
listener.settimeout(30)
print(listener.getsockname()[1], flush=True)
try:
    conn, _ = listener.accept()
except OSError:
    sys.exit(1)
conn.settimeout(30)
inflate = zlib.decompressobj()
deflate = zlib.compressobj()
try:
    while True:
        data = conn.recv(4096)
        if not data:
            break
        plain = inflate.decompress(data)
        if plain:
            conn.sendall(deflate.compress(plain) + deflate.flush(zlib.Z_SYNC_FLUSH))
except (OSError, zlib.error) as error:
    print(error, file=sys.stderr)
    sys.exit(1)
