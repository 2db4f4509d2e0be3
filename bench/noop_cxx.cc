// Starts, takes its arguments into standard strings as the program's entry
// does, and exits: the cost of a process of this build that loads the C++
// runtime, as every C++ program that uses its standard library does.
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  return arguments.empty() ? 1 : 0;
}
