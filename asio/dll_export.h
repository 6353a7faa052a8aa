// Functions the module exports by name, as its .def file lists them.
#pragma once
#define PELVOX_EXPORT extern "C" __attribute__((visibility("default")))
