// A tiny program that the signature tests sign in several ways.
int main() { return 0; }
