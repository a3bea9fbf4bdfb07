#!/usr/bin/python3
"""mtq2718-sim --vxi11 against VXI-11 clients we did not write: Debian's PyVISA with its
pure-Python backend (pyvisa-py) and lxi-tools' `lxi scpi`. Both find the core channel
through the portmapper on port 111, which they cannot be told otherwise; the test runs in a
network namespace of its own (ctest starts it under `unshare -rn`), where the server binds
port 111 beside no other test. Without one, the server serves port 111 or registers with the
system's rpcbind there; when it can do neither, the test is skipped (exit 77) and says why.

With --rpcbind (as root, under `unshare -n`) the namespace's port 111 belongs to a real
rpcbind started first: the server registers with it, the clients find it there, and the
registration is withdrawn when the server stops.

    vxi11_clients_test.py PATH-TO-mtq2718-sim [--rpcbind]
"""
import os
import socket
import subprocess
import sys
import time
import unittest

import pyvisa
from pyvisa import constants

SIM = sys.argv.pop(1) if len(sys.argv) > 1 else "mtq2718-sim"
RPCBIND = "--rpcbind" in sys.argv
if RPCBIND:
    sys.argv.remove("--rpcbind")
RESOURCE = "TCPIP::127.0.0.1::inst0::INSTR"


class Vxi11Clients(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A fresh namespace's loopback is down (in the system's, this changes nothing).
        subprocess.run(["ip", "link", "set", "lo", "up"], stderr=subprocess.DEVNULL)
        cls.rpcbind = None
        if RPCBIND:
            cls.rpcbind = subprocess.Popen(["rpcbind", "-f"])
            # A foreign daemon tells no one when it is ready: its port is tried for a while.
            for _ in range(200):
                try:
                    socket.create_connection(("127.0.0.1", 111), timeout=1).close()
                    break
                except OSError:
                    time.sleep(0.05)
        cls.server = subprocess.Popen([SIM, "--port", "0", "--vxi11"], stdout=subprocess.PIPE,
                                      text=True)
        cls.listening = cls.server.stdout.readline()
        cls.vxi11 = cls.server.stdout.readline()
        print(cls.vxi11.strip(), file=sys.stderr)
        expected = "portmapper: registered" if RPCBIND else "portmapper: "
        if "portmapper: none" in cls.vxi11 or expected not in cls.vxi11:
            cls.server.terminate()
            cls.server.wait(10)
            cls.server.stdout.close()
            cls.stop_rpcbind()
            print("skipped: clients cannot find the server without port 111", file=sys.stderr)
            sys.exit(77)
        cls.rm = pyvisa.ResourceManager("@py")

    @classmethod
    def tearDownClass(cls):
        cls.rm.close()
        cls.server.terminate()
        cls.server.wait(10)
        cls.server.stdout.close()
        if cls.rpcbind:
            listed = subprocess.run(["rpcinfo", "-p", "127.0.0.1"], capture_output=True,
                                    text=True).stdout
            cls.stop_rpcbind()
            if "395183" in listed:  # 0x0607AF, the core channel
                raise AssertionError("the registration outlived the server:\n" + listed)

    @classmethod
    def stop_rpcbind(cls):
        if cls.rpcbind:
            cls.rpcbind.terminate()
            cls.rpcbind.wait(10)

    def open(self):
        inst = self.rm.open_resource(RESOURCE, read_termination="\n", write_termination="\n",
                                     timeout=5000)
        self.addCleanup(inst.close)
        return inst

    def test_pyvisa_identification_settings_errors(self):
        inst = self.open()
        self.assertTrue(inst.query("*IDN?").startswith("MARVOLD-TESSIAN,Q2718,"))
        inst.write("*RST;*CLS")
        inst.write("SAMP:COUN 20000;TIM 2E-6")
        inst.write("SENS2:VOLT:RANG 3")
        self.assertEqual(inst.query("SAMP:COUN?"), "20000,0")
        self.assertAlmostEqual(float(inst.query("SAMP:TIM?")), 2e-6)
        self.assertEqual(float(inst.query("SENS2:VOLT:RANG?")), 4.0)
        for command, error in [("SAMP:COUN 0", "-222,"), ("BOGUS", "-113,")]:
            inst.write(command)
            self.assertTrue(inst.query("SYST:ERR?").startswith(error), command)
        self.assertEqual(inst.query("SYST:ERR?"), '0,"No error"')
        # Over 1024 bytes pyvisa-py 0.5.1 sends no END at all, and over maxRecvSize it
        # sends several pieces: the message ends at its line feed.
        inst.write("*CLS;" * 4000 + "SAMP:COUN 1234")
        self.assertEqual(inst.query("SAMP:COUN?;:SYST:ERR?"), '1234,0;0,"No error"')

    def test_pyvisa_device_names(self):
        # pyvisa-py 0.5.1 knows no HiSLIP: it sends "hislip0" as a VXI-11 device name.
        for name in ("gpib0,5", "hislip0"):
            inst = self.rm.open_resource("TCPIP::127.0.0.1::%s::INSTR" % name,
                                         read_termination="\n", timeout=5000)
            self.assertTrue(inst.query("*IDN?").startswith("MARVOLD-TESSIAN,"), name)
            inst.close()
        # A form the instrument does not have: error 3, which pyvisa-py 0.5.1 raises as a
        # plain exception with the number.
        with self.assertRaisesRegex(Exception, "error creating link: 3"):
            self.rm.open_resource("TCPIP::127.0.0.1::usb0::INSTR")

    def test_pyvisa_fetch_of_two_channels(self):
        inst = self.open()
        inst.write("*RST;SAMP:COUN 20000;TIM 1E-6;:INIT")
        channels = [inst.query_binary_values("FETC%d?" % n, datatype="h", is_big_endian=True)
                    for n in (1, 2)]
        for codes in channels:
            self.assertEqual(len(codes), 20000)
        # Channel 1: a 5 V sine in the 8 V range, 20 periods of 1 ms.
        self.assertAlmostEqual(max(channels[0]) / 32767, 5 / 8, delta=0.01)
        self.assertAlmostEqual(min(channels[0]) / 32767, -5 / 8, delta=0.01)
        self.assertEqual(inst.query("SYST:ERR?"), '0,"No error"')

    def test_pyvisa_clear_status_byte_and_lock(self):
        inst = self.open()
        other = self.open()
        inst.write("*IDN?")
        self.assertTrue(inst.read_stb() & 0x10, "MAV while the answer waits")
        inst.clear()
        self.assertFalse(inst.read_stb() & 0x10)
        self.assertEqual(inst.query("SYST:ERR?"), '0,"No error"', "no -410 after the clear")

        inst.lock_excl()
        self.assertEqual(inst.query("*OPC?"), "1")
        with self.assertRaises(pyvisa.VisaIOError):
            other.write("*CLS")
        inst.unlock()
        other.write("*CLS")
        self.assertEqual(other.query("*OPC?"), "1")
        # A lock goes with its link.
        third = self.rm.open_resource(RESOURCE, read_termination="\n", timeout=5000)
        third.lock_excl()
        third.close()
        self.assertEqual(other.query("*OPC?"), "1")

    def lxi(self, *args):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        done = subprocess.run(["lxi", "scpi", "-a", "127.0.0.1", *args], capture_output=True,
                              text=True, timeout=30, env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_lxi_scpi(self):
        self.assertTrue(self.lxi("*IDN?").startswith("MARVOLD-TESSIAN,Q2718,"))
        self.lxi("SAMP:COUN 4321")
        self.assertEqual(self.lxi("SAMP:COUN?").strip(), "4321,0")
        self.assertEqual(self.lxi("SYST:ERR?").strip(), '0,"No error"')


if __name__ == "__main__":
    unittest.main(verbosity=2)
