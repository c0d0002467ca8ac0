"""A second process reading the gateway's Modbus TCP face at a steady rate over a raw socket.

    modbus_load.py PORT RATE SECONDS

Sends function 04 requests (unit 1, registers 0..47: three units' blocks) RATE times a second
for SECONDS, each answered before the next; prints the latencies' median and p99 in ms and how
many requests were sent and failed, as one line of JSON.
"""
import json
import socket
import struct
import sys
import time


def main():
    port, rate, seconds = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
    sock = socket.create_connection(("127.0.0.1", port), timeout=2)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    latencies, failed = [], 0
    start = time.monotonic()
    for n in range(int(rate * seconds)):
        due = start + n / rate
        pause = due - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        request = struct.pack(">HHHBBHH", n & 0xFFFF, 0, 6, 1, 4, 0, 48)
        sent = time.monotonic()
        sock.sendall(request)
        answer = b""
        while len(answer) < 9 + 96:
            chunk = sock.recv(4096)
            if not chunk:
                break
            answer += chunk
        latencies.append((time.monotonic() - sent) * 1000)
        if len(answer) != 9 + 96 or answer[7] != 4:
            failed += 1
    latencies.sort()
    print(json.dumps({"requests": len(latencies), "failed": failed,
                      "median_ms": latencies[len(latencies) // 2],
                      "p99_ms": latencies[int(0.99 * (len(latencies) - 1))]}))


main()
