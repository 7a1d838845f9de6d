// The least a program can cost: built like Tevra, it does nothing.
int main() { return 0; }
