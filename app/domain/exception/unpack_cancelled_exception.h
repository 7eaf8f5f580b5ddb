#pragma once

#include <stdexcept>

// An unpacking was stopped on request before it completed; the installation folder is unchanged.
class UnpackCancelledException : public std::runtime_error {
public:
    UnpackCancelledException() : std::runtime_error("Unpacking cancelled") {}
};
