// A temporary archive file and the system's own readers (unzip, Python's
// zipfile), so that a mistake in our headers cannot be hidden by a matching
// mistake in a reader of ours.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

class ZipArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v unzip >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "unzip or python3 missing";
        char pattern[] = "/tmp/zipwriter-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path = pattern;
    }
    void TearDown() override
    {
        if (!path.empty())
            std::remove(path.c_str());
    }

    void save(const std::vector<std::uint8_t>& archive)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    }

    static std::string run(const std::string& command, int* status = nullptr)
    {
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return output;
        char chunk[4096];
        std::size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            output.append(chunk, got);
        const int result = pclose(pipe);
        if (status)
            *status = result;
        return output;
    }

    // One member's bytes as unzip extracts them.
    std::string extract(const std::string& name) const { return run("unzip -p " + path + " " + name); }

    // Member names in archive order, one a line, after Python verified every CRC.
    std::string names() const
    {
        return run("python3 -c \"import sys, zipfile\n"
                   "z = zipfile.ZipFile(sys.argv[1])\n"
                   "assert z.testzip() is None\n"
                   "print('\\n'.join(z.namelist()))\" "
            + path);
    }

    // True when `unzip -t` finds no error; its output goes to `output`.
    bool unzipTestPasses(std::string& output) const
    {
        int status = -1;
        output = run("unzip -t " + path + " 2>&1", &status);
        return status == 0 && output.find("No errors detected") != std::string::npos;
    }

    std::string path;
};
