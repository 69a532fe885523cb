// Renders for the fingerprint tests: lustrana-fingerprint runs each case in a fresh process
// (all cases at once: each mostly waits for its first impulse) through the build's plug-in, or
// through LUSTRANA_FINGERPRINT_PLUGIN when set (to make new references from another build).
// The renders run without LeakSanitizer in the sanitizer builds: its exit-time scan trips over
// the thread-local storage of the plug-in file the tool has already unloaded (leaks are the
// in-process tests' business).
#pragma once

#include <string>
#include <vector>

struct FingerprintRender {
    std::string output;  // the raw file: interleaved stereo floats
    bool ok;             // the tool ran and exited with 0
};

// One render per entry of `cases` (the tool's arguments after PLUGIN.so OUT.raw), written to
// <build>/fingerprint-<prefix><name>.raw.
std::vector<FingerprintRender> renderFingerprints(const std::string& prefix, const std::vector<std::string>& names,
                                                  const std::vector<std::vector<std::string>>& cases);

// The same for a list of cases that carry a name and the tool's arguments.
template <class Case>
std::vector<FingerprintRender> renderFingerprints(const std::string& prefix, const std::vector<Case>& cases)
{
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> args;
    for (const Case& c : cases) {
        names.emplace_back(c.name);
        args.push_back(c.args);
    }
    return renderFingerprints(prefix, names, args);
}

// A raw file of floats, or nothing.
std::vector<float> readRawFloats(const std::string& path);
