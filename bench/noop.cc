// Starts and exits, nothing else: the cost of a bare process of this build.
int main() { return 0; }
