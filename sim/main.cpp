// Placeholder until the virtual unit lands.
int main() { return 1; }
