/*
 * Runs the lustrana-fingerprint tool once per case in child processes that all run at once, each
 * writing raw floats to its own file in the build folder, then waits for each child and records
 * whether it exited with status 0; readRawFloats reads such a file back. The plug-in is taken from
 * LUSTRANA_FINGERPRINT_PLUGIN when that is set and not empty, otherwise the built one is used.
 */
#include "support/fingerprint_renders.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

std::vector<FingerprintRender> renderFingerprints(const std::string& prefix, const std::vector<std::string>& names,
                                                  const std::vector<std::vector<std::string>>& cases)
{
    const char* other = std::getenv("LUSTRANA_FINGERPRINT_PLUGIN");
    const std::string plugin = other && *other ? other : LUSTRANA_PLUGIN_PATH;
    const std::string tool = std::string(LUSTRANA_BINARY_DIR) + "/tools/lustrana-fingerprint";

    std::vector<std::string> environment;
    // The environment is copied with leak detection turned off: appended to an existing
    // ASAN_OPTIONS, or added as a new variable.
    bool asanOptions = false;
    for (char** e = environ; *e; ++e) {
        environment.emplace_back(*e);
        if (environment.back().rfind("ASAN_OPTIONS=", 0) == 0) {
            environment.back() += ":detect_leaks=0";
            asanOptions = true;
        }
    }
    if (!asanOptions)
        environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    // envp points into `environment`, which stays alive until every child has been spawned.
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<FingerprintRender> renders;
    std::vector<pid_t> children;
    for (size_t i = 0; i < cases.size(); i++) {
        // The output is named from prefix and name; `names` needs at least as many entries as
        // `cases`.
        renders.push_back({std::string(LUSTRANA_BINARY_DIR) + "/fingerprint-" + prefix + names[i] + ".raw", false});
        std::vector<std::string> args = {tool, plugin, renders.back().output};
        args.insert(args.end(), cases[i].begin(), cases[i].end());
        // Every run gets --wait 4000 after its own case arguments.
        args.insert(args.end(), {"--wait", "4000"});
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        // All children are spawned before any is waited for, so the renders run concurrently.
        EXPECT_EQ(posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0) << tool;
        children.push_back(pid);
    }
    for (size_t i = 0; i < children.size(); i++) {
        int status = 0;
        // ok only if a pid was obtained, waitpid reaped it, and it exited normally with 0; a child
        // killed by a signal counts as failed.
        renders[i].ok = children[i] > 0 && waitpid(children[i], &status, 0) == children[i] && WIFEXITED(status) &&
                        WEXITSTATUS(status) == 0;
        EXPECT_TRUE(renders[i].ok) << names[i] << ": the render failed";
    }
    return renders;
}

std::vector<float> readRawFloats(const std::string& path)
{
    std::vector<float> data;
    // A missing file gives an empty vector; data is read 4096 floats at a time, and a trailing
    // partial float is dropped.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        float buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, sizeof(float), 4096, f)) > 0)
            data.insert(data.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return data;
}
