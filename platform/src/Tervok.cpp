/*
 * Enters the platform's endless loop, which keeps the noreturn promise.
 */
#include "platform/src/Tervok.hpp"

#include "platform/src/Tervok_Platform.hpp"

void Tervok() { Tervok_Platform::main(); }
