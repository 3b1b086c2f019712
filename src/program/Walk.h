// The walk over a program body: one step-index entry per addressable record.
#pragma once

#include "StepIndex.h"
#include "common/ByteView.h"
#include "common/Status.h"

namespace quorvane {

// Appends to index one entry for each record of body that a host addresses,
// in body order. The caller has appended the header placeholder already.
// Fails with kRecordLengthZero, kRecordCut or kOutOfMemory.
Status WalkProgram(ByteView body, StepIndex& index) noexcept;

}  // namespace quorvane
