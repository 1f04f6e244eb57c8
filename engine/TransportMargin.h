// How far a host's position may stray from where steady play puts it and still be steady play.
#pragma once

namespace vl
{

// Half a beat, in quarter notes. Hosts that report their position only now and then, rounded to the
// beat or to where their block started, or after losing a few blocks to an overloaded machine, are
// off by up to a few blocks: at 2048 frames, 48 kHz and 140 BPM a block is a tenth of a beat. A jump
// or a loop on a host's grid moves by a beat or more. Within the margin the engine takes the host's
// position as its clock and keeps its schedule, so no hit is struck twice and none is dropped.
constexpr double transportMarginQuarters = 0.5;

} // namespace vl
