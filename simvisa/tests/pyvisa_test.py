"""PyVISA, unchanged, against the simulated instrument side.

  pyvisa_test.py ctypes <libvisa.so> [<mtq2718-sim>]
      PyVISA's standard ctypes backend on our VISA library: list, open, *IDN?, a binary
      block after INIT, a time-out; with the server given, also SOCKET, VXI-11 and HiSLIP
      resources through our library to it.
  pyvisa_test.py pyvisa-py <mtq2718-sim>
      pyvisa-py's own TCP socket talking to the simulated digitizer's server.
Servers listen on the loopback interface only and are stopped at the end.
"""
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import pyvisa
from pyvisa import constants
from pyvisa.resources import MessageBasedResource

IDN_PREFIX = "MARVOLD-TESSIAN,Q2718,"
LIBRARY = None
SERVER = None


class Server:
    """mtq2718-sim on a free loopback port, stopped on exit."""

    def __init__(self, program, config_text=None, lan=False):
        args = [program, "--port", "0"]
        if lan:
            args += ["--vxi11-port", "0", "--hislip", "0"]
        self.config = None
        if config_text is not None:
            self.config = tempfile.NamedTemporaryFile("w", suffix=".yaml", delete=False)
            self.config.write(config_text)
            self.config.close()
            args += ["--config", self.config.name]
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        prefix = "listening on 127.0.0.1:"
        if not line.startswith(prefix):
            self.stop()
            raise RuntimeError("mtq2718-sim said %r" % line)
        self.port = int(line[len(prefix):])
        if lan:
            # "vxi11 on 127.0.0.1:P (abort channel A), portmapper: ...", then
            # "hislip listening on 127.0.0.1:H".
            vxi11 = self.process.stdout.readline().strip()
            self.vxi11_port = int(vxi11.split(":")[1].split(" ")[0])
            self.portmapper_served = vxi11.endswith("served on TCP and UDP port 111")
            hislip = self.process.stdout.readline().strip()
            self.hislip_port = int(hislip.rsplit(":", 1)[1])

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        if self.config is not None:
            os.unlink(self.config.name)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def check_fetch(testcase, inst):
    """INIT, then FETC1? as a definite-length block of big-endian 16-bit codes."""
    inst.write("*RST;:SAMP:COUN 500")
    inst.write("INIT")
    codes = inst.query_binary_values("FETC1?", datatype="h", is_big_endian=True)
    testcase.assertEqual(len(codes), 500)
    testcase.assertTrue(all(-32767 <= c <= 32767 for c in codes))
    # Channel 1 is a 5 V sine on the 8 V range: it swings both ways.
    testcase.assertGreater(max(codes), 10000)
    testcase.assertLess(min(codes), -10000)
    testcase.assertEqual(inst.query("SYST:ERR?").strip(), '0,"No error"')


class CtypesBackend(unittest.TestCase):
    def setUp(self):
        os.environ.pop("SIMVISA_CONFIG", None)
        self.rm = pyvisa.ResourceManager(LIBRARY)

    def tearDown(self):
        self.rm.close()

    def test_list_open_query_fetch_and_time_out(self):
        self.assertEqual(self.rm.list_resources(), ("VXI0::24::INSTR",))
        info = self.rm.resource_info("VXI0::24::INSTR")
        self.assertEqual(info.interface_type, constants.InterfaceType.vxi)
        # A message-based VXI instrument: PyVISA is told so, as with any VISA.
        inst = self.rm.open_resource("VXI0::24::INSTR", resource_pyclass=MessageBasedResource,
                                     read_termination="\n", write_termination="\n")
        self.assertTrue(inst.query("*IDN?").startswith(IDN_PREFIX))
        self.assertEqual(inst.get_visa_attribute(constants.VI_ATTR_SLOT), 3)
        self.assertEqual(inst.get_visa_attribute(constants.VI_ATTR_MANF_ID), 3870)
        self.assertEqual(inst.get_visa_attribute(constants.VI_ATTR_MODEL_CODE), 689)
        check_fetch(self, inst)
        inst.timeout = 50
        with self.assertRaises(pyvisa.VisaIOError) as caught:
            inst.read()  # nothing was asked
        self.assertEqual(caught.exception.error_code, constants.StatusCode.error_timeout)
        inst.close()

    def test_a_gpib_digitizer_is_a_gpib_instrument(self):
        self.rm.close()
        with tempfile.NamedTemporaryFile("w", suffix=".yaml", delete=False) as f:
            f.write("resources:\n  - name: GPIB0::9::INSTR\n    digitizer: {serial: SIM00009}\n")
        os.environ["SIMVISA_CONFIG"] = f.name
        try:
            self.rm = pyvisa.ResourceManager(LIBRARY)
            inst = self.rm.open_resource("GPIB0::9::INSTR")
            self.assertEqual(inst.primary_address, 9)
            self.assertEqual(inst.query("*IDN?"), IDN_PREFIX + "SIM00009,A.01.00\n")
            inst.close()
        finally:
            os.unlink(f.name)

    def test_socket_resource_through_our_library(self):
        if SERVER is None:
            self.skipTest("no server program given")
        self.rm.close()
        with Server(SERVER) as server:
            name = "TCPIP0::127.0.0.1::%d::SOCKET" % server.port
            with tempfile.NamedTemporaryFile("w", suffix=".yaml", delete=False) as f:
                f.write("resources:\n  - name: %s\n" % name)
            os.environ["SIMVISA_CONFIG"] = f.name
            try:
                self.rm = pyvisa.ResourceManager(LIBRARY)
                self.assertEqual(self.rm.list_resources("?*SOCKET"), (name,))
                inst = self.rm.open_resource(name, read_termination="\n", write_termination="\n")
                self.assertTrue(inst.query("*IDN?").startswith(IDN_PREFIX))
                check_fetch(self, inst)
                inst.close()
            finally:
                os.unlink(f.name)


    def test_lan_resources_through_our_library(self):
        if SERVER is None:
            self.skipTest("no server program given")
        with Server(SERVER, lan=True) as server:
            names = ["TCPIP::127.0.0.1,%d::INSTR" % server.vxi11_port,
                     "TCPIP::127.0.0.1::hislip0,%d::INSTR" % server.hislip_port]
            if server.portmapper_served:
                # Port 111 is this server's own: the name a user writes finds it.
                names.append("TCPIP::127.0.0.1::inst0::INSTR")
            else:
                sys.stderr.write("port 111 not ours: VXI-11 by its core port only\n")
            for name in names:
                inst = self.rm.open_resource(name, read_termination="\n",
                                             write_termination="\n", timeout=5000)
                self.assertEqual(inst.get_visa_attribute(constants.VI_ATTR_INTF_TYPE),
                                 constants.InterfaceType.tcpip, name)
                # PyVISA reads each attribute at its type's width.
                hislip = "hislip" in name
                self.assertEqual(inst.get_visa_attribute(constants.VI_ATTR_TCPIP_IS_HISLIP),
                                 hislip, name)
                if hislip:
                    self.assertEqual(
                        inst.get_visa_attribute(constants.VI_ATTR_TCPIP_HISLIP_VERSION),
                        0x00100000)
                self.assertTrue(inst.query("*IDN?").startswith(IDN_PREFIX), name)
                check_fetch(self, inst)
                inst.write("*CLS;*IDN?")
                self.assertTrue(inst.read_stb() & 0x10, name)  # MAV: the answer waits
                inst.clear()
                inst.lock_excl(1000)
                inst.unlock()
                inst.timeout = 100
                with self.assertRaises(pyvisa.VisaIOError) as caught:
                    inst.read()  # cleared: nothing waits
                self.assertEqual(caught.exception.error_code,
                                 constants.StatusCode.error_timeout, name)
                inst.close()


    def test_a_vxi11_clear_ends_a_waiting_read_and_locks_keep_other_links_out(self):
        if SERVER is None:
            self.skipTest("no server program given")
        with Server(SERVER, lan=True) as server:
            inst = self.rm.open_resource("TCPIP::127.0.0.1,%d::INSTR" % server.vxi11_port,
                                         read_termination="\n", timeout=5000)
            ended = {}

            def read():
                try:
                    inst.read()  # nothing was asked: waits
                except pyvisa.VisaIOError as e:
                    ended["status"] = e.error_code
                ended["when"] = time.monotonic()

            reader = threading.Thread(target=read)
            started = time.monotonic()
            reader.start()
            # A clear while the read waits sends device_abort on the abort channel first
            # (one that comes before the read began ends nothing: the next one will).
            while reader.is_alive() and time.monotonic() - started < 3:
                inst.clear()
                reader.join(0.05)
            reader.join()
            self.assertEqual(ended.get("status"), constants.StatusCode.error_abort)
            self.assertLess(ended["when"] - started, 3)  # not its 5 s time-out
            self.assertTrue(inst.query("*IDN?").startswith(IDN_PREFIX))

            # Another link's lock: its I/O is refused, its own lock not had in time.
            other = self.rm.open_resource("TCPIP::127.0.0.1,%d::INSTR" % server.vxi11_port,
                                          read_termination="\n", write_termination="\n")
            inst.lock_excl(1000)
            with self.assertRaises(pyvisa.VisaIOError) as caught:
                other.write("*CLS")
            self.assertEqual(caught.exception.error_code, constants.StatusCode.error_resource_locked)
            with self.assertRaises(pyvisa.VisaIOError) as caught:
                other.lock_excl(200)
            self.assertEqual(caught.exception.error_code, constants.StatusCode.error_timeout)
            inst.unlock()
            other.lock_excl(200)
            other.unlock()
            other.close()
            inst.close()


class PyvisaPy(unittest.TestCase):
    def test_socket_to_the_server(self):
        with Server(SERVER) as server:
            rm = pyvisa.ResourceManager("@py")
            inst = rm.open_resource("TCPIP::127.0.0.1::%d::SOCKET" % server.port,
                                    read_termination="\n", write_termination="\n", timeout=5000)
            self.assertTrue(inst.query("*IDN?").startswith(IDN_PREFIX))
            check_fetch(self, inst)
            inst.timeout = 100
            with self.assertRaises(pyvisa.VisaIOError) as caught:
                inst.read()
            self.assertEqual(caught.exception.error_code, constants.StatusCode.error_timeout)
            inst.close()
            rm.close()


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "ctypes":
        LIBRARY = sys.argv[2]
        SERVER = sys.argv[3] if len(sys.argv) > 3 else None
        suite = CtypesBackend
    else:
        SERVER = sys.argv[2]
        suite = PyvisaPy
    result = unittest.TextTestRunner(verbosity=2).run(
        unittest.defaultTestLoader.loadTestsFromTestCase(suite))
    sys.exit(0 if result.wasSuccessful() else 1)
