// The walk over a program body: one step-index entry per addressable record.
#pragma once

#include "StepIndex.h"
#include "common/ByteView.h"
#include "common/Status.h"

namespace quorvane {

// Appends to index one entry for each record of body that a host addresses,
// in body order. The caller has appended the header placeholder already.
// Fails with kRecordLengthZero, kRecordCut or kOutOfMemory; on the first two
// the body offset of the record is stored through refusedAt when it is given.
Status WalkProgram(ByteView body, StepIndex& index, std::size_t* refusedAt = nullptr) noexcept;

}  // namespace quorvane
