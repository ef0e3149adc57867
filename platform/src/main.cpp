// Process entry. Arguments and environment are ignored: the program has no configuration.
#include "platform/src/Host.hpp"
#include "platform/src/Tervok.hpp"

int main() {
    Host::start_process();
    Tervok();
}
