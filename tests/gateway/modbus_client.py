"""An independent Modbus TCP client for the face's tests, on Debian's python3-pymodbus (3.0).

    modbus_client.py PORT REQUESTS_JSON

REQUESTS_JSON is a list of requests, each [kind, unit_id, address, argument]:
    ["read", unit, address, count]          function 04, read input registers
    ["read_holding", unit, address, count]  function 03
    ["write", unit, address, value]         function 06
    ["write_many", unit, address, [values]] function 16
    ["write_coil", unit, address, on]       function 05
Prints one JSON list on stdout, one result per request, in order:
    {"registers": [...]}, {"done": true}, {"exception": CODE} or {"error": "what went wrong"}.
"""
import json
import os
import sys
import types

import pymodbus

try:
    from pymodbus.client import ModbusTcpClient
except ImportError:
    # The package's __init__ also loads the serial clients, which need python3-serial and
    # python3-serial-asyncio (only recommended by Debian's package); the TCP client does not.
    client_package = types.ModuleType("pymodbus.client")
    client_package.__path__ = [os.path.join(os.path.dirname(pymodbus.__file__), "client")]
    sys.modules["pymodbus.client"] = client_package
    from pymodbus.client.tcp import ModbusTcpClient
from pymodbus.pdu import ExceptionResponse


def result_of(response):
    if isinstance(response, ExceptionResponse):
        return {"exception": response.exception_code}
    if response.isError():
        return {"error": str(response)}
    if hasattr(response, "registers"):
        return {"registers": list(response.registers)}
    return {"done": True}


def main():
    port = int(sys.argv[1])
    requests = json.loads(sys.argv[2])
    client = ModbusTcpClient("127.0.0.1", port=port, timeout=3, retries=0)
    if not client.connect():
        print(json.dumps([{"error": "cannot connect"}] * len(requests)))
        return 1
    calls = {
        "read": lambda u, a, n: client.read_input_registers(a, n, slave=u),
        "read_holding": lambda u, a, n: client.read_holding_registers(a, n, slave=u),
        "write": lambda u, a, v: client.write_register(a, v, slave=u),
        "write_many": lambda u, a, v: client.write_registers(a, v, slave=u),
        "write_coil": lambda u, a, v: client.write_coil(a, v, slave=u),
    }
    results = []
    for kind, unit, address, argument in requests:
        try:
            results.append(result_of(calls[kind](unit, address, argument)))
        except Exception as error:  # a failed request is a result the test reads, not a crash
            results.append({"error": f"{type(error).__name__}: {error}"})
    client.close()
    print(json.dumps(results))
    return 0


if __name__ == "__main__":
    sys.exit(main())
