// The process entry: hands over to the toolbox's start-up.
int main() { return 0; }
