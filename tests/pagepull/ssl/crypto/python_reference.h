#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The lines a reference script of this folder prints, run with `arguments`; the test fails
// when the script does.
inline std::vector<std::string> PythonReferenceLines(const std::string& script,
                                                     const std::string& arguments = "") {
    std::string command = "/usr/bin/python3 " + std::string(getenv("QUARTET_SOURCE_DIR")) +
                          "/tests/pagepull/ssl/crypto/" + script + " " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> lines;
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return lines;
    }
    std::string line;
    for (int c; (c = fgetc(pipe)) != EOF;) {
        line += char(c);
        if (c == '\n') lines.push_back(std::move(line)), line.clear();
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return lines;
}
