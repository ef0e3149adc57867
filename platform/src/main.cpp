// Process entry. Arguments and environment are ignored: the program has no configuration.
#include "platform/src/Host.hpp"
#include "platform/src/Tervok.hpp"

int main() {
    Host::start_process();
    Host::enter_real_time(); // before the platform reads T0
    Tervok();
}
