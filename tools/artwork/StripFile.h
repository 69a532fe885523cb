// How a strip PNG in resources/ may store its frames: stacked, frame 0 at the top, or several
// to a row, which its text chunk kFramesKey then says as "<frames> <frames per row>" (rows
// read left to right, top to bottom; the last row is filled up with empty frames).
#pragma once

namespace art {

constexpr const char* kFramesKey = "Frames";

} // namespace art
