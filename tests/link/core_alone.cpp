// The program of the link check: it does nothing, but every object of the core library is linked
// into it whole, with no SDL, so any reference from the core to SDL is an undefined symbol.
int main() {
  return 0;
}
