// What the plug-in is called and who makes it, the same in every format.
#pragma once

inline constexpr char kPluginName[] = "Lustrana";
inline constexpr char kPluginVendor[] = "lustranafx.eu";  // a 13-character web address
static_assert(sizeof kPluginVendor == 14, "the vendor string has 13 characters");
