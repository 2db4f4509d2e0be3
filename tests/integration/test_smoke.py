import harness


class RoadOfOneCall(harness.TreeTest):
    def test_smoke(self):
        self.tree.standard_setup()
        result = self.tree.run("/N:1")
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    import unittest
    unittest.main()
