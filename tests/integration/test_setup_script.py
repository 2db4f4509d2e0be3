"""scripts/setup.sh with stand-ins for dpkg-query, apt-get, sudo and id on
its PATH: which packages it installs, how, and when it cannot. Nothing is
installed and nothing leaves the machine."""

import os
import shutil
import subprocess
import tempfile
import unittest

SETUP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                     "scripts", "setup.sh")

# Each stand-in notes its call, one line of words, in $CALLS.
STAND_INS = {
    # Installed unless named in $MISSING.
    "dpkg-query": """#!/bin/sh
for package do :; done
case " $MISSING " in
  *" $package "*) exit 1 ;;
esac
printf 'install ok installed'
""",
    "apt-get": """#!/bin/sh
echo "apt-get $*" >>"$CALLS"
""",
    "sudo": """#!/bin/sh
echo "sudo" >>"$CALLS"
exec "$@"
""",
    "id": """#!/bin/sh
echo "$USER_ID"
""",
}

INSTALL = "apt-get install -y -q --no-install-recommends "


class SetupScript(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vornakel-setup.")
        self.addCleanup(shutil.rmtree, self.root)

    def run_setup(self, args, missing, user_id=0, sudo=True):
        bin_dir = os.path.join(self.root, "bin-%d-%s" % (user_id, sudo))
        os.makedirs(bin_dir, exist_ok=True)
        for name, text in STAND_INS.items():
            if name == "sudo" and not sudo:
                continue
            path = os.path.join(bin_dir, name)
            with open(path, "w", encoding="ascii") as f:
                f.write(text)
            os.chmod(path, 0o755)
        # The script's other programs, and nothing else of the host's.
        for tool in ("bash", "grep", "sh"):
            link = os.path.join(bin_dir, tool)
            if not os.path.exists(link):
                os.symlink(shutil.which(tool), link)
        calls = os.path.join(self.root, "calls")
        if os.path.exists(calls):
            os.remove(calls)
        result = subprocess.run(
            [shutil.which("bash"), SETUP, *args],
            env={"PATH": bin_dir, "CALLS": calls, "MISSING": " ".join(missing),
                 "USER_ID": str(user_id)},
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        lines = []
        if os.path.exists(calls):
            with open(calls, encoding="ascii") as f:
                lines = f.read().splitlines()
        return result, lines

    def test_what_is_installed_and_how(self):
        cases = [
            # label, arguments, missing, user id, sudo there,
            # (exit status, calls)
            ("only the given, of them the missing",
             ["--only", "g++", "cmake", "make"], ["g++", "make", "dosbox"],
             0, True,
             (0, ["apt-get update -q", INSTALL + "g++ make"])),
            ("the whole list", [], ["dosbox", "nasm"], 0, True,
             (0, ["apt-get update -q", INSTALL + "dosbox nasm"])),
            ("the whole list and more", ["lintian"], ["make", "lintian"], 0,
             True, (0, ["apt-get update -q", INSTALL + "make lintian"])),
            ("nothing missing", ["--only", "g++"], ["dosbox"], 0, True,
             (0, [])),
            ("not root: through sudo", ["--only", "g++"], ["g++"], 1000, True,
             (0, ["sudo", "apt-get update -q", "sudo", INSTALL + "g++"])),
            ("not root and no sudo", ["--only", "g++"], ["g++"], 1000, False,
             (1, [])),
            ("--only and no names", ["--only"], ["g++"], 0, True, (2, [])),
        ]
        for label, args, missing, user_id, sudo, expected in cases:
            with self.subTest(label):
                result, calls = self.run_setup(args, missing, user_id, sudo)
                self.assertEqual((result.returncode, calls), expected,
                                 result.stderr)

    def test_without_sudo_it_names_what_root_should_install(self):
        result, _ = self.run_setup(["--only", "g++", "cmake"], ["g++", "cmake"],
                                   user_id=1000, sudo=False)
        self.assertEqual(result.stderr.decode(), (
            "setup: not root and no sudo here; as root, run: "
            "apt-get install g++ cmake\n"))


if __name__ == "__main__":
    unittest.main()
