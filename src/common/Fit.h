// How well a file fits a reader: what the kind table weighs to tell a file's
// kind by its content.
#pragma once

#include "Status.h"

namespace quorvane {

enum class Fit : std::uint8_t {
    kRefused,   // the reader refuses the file
    kAccepted,  // the reader reads it
    kTypical,   // the reader reads it, and it has the shape files of that kind are made with
};

struct Verdict {
    Fit fit = Fit::kRefused;
    Refusal refusal;  // when refused: why (status kOk otherwise)
};

}  // namespace quorvane
