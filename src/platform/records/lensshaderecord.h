#pragma once

// The newer recorders' lens shading switch (592): one header record; everything but the switch
// is the recorder's own and goes back as it came.
namespace LensShadeRecord {
constexpr int ParamId = 592;
constexpr int Size = 72;
constexpr int OffsetSwitch = 8; // list position 0 or 1
} // namespace LensShadeRecord
