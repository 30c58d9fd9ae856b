#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/orrelin_tool/stage.h"

namespace {

const char kSample[] = "../shared/corpus/flic/pillow/2422.flc";

int RunStageTool(const Arguments& arguments, std::string* errors = nullptr) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = RunStageTo(arguments, out, err);
    if (errors != nullptr) {
        std::rewind(err);
        char chunk[512];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, err)) > 0) {
            errors->append(chunk, n);
        }
    }
    std::fclose(out);
    std::fclose(err);
    return status;
}

std::vector<char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

TEST(StageToolTest, RejectsBadArguments) {
    const Arguments cases[] = {
        {},
        {"a.flc"},
        {"a.flc", "--width", "10", "--height", "10", "out.png", "extra"},
        {"a.flc", "--width", "0", "--height", "10", "out.png"},
        {"a.flc", "--width", "10", "--height", "x", "out.png"},
        {"a.flc", "--width", "10", "--height", "10", "--sprites", "-1", "out.png"},
        {"a.flc", "--width", "10", "--height", "10", "--colour", "1", "out.png"},
        {"a.flc", "--width", "10", "--height", "10", "out.png", "--steps"},
    };
    for (const Arguments& arguments : cases) {
        std::string errors;
        EXPECT_EQ(RunStageTool(arguments, &errors), 2);
        EXPECT_NE(errors.find("usage"), std::string::npos);
    }
}

TEST(StageToolTest, UnreadableAnimationFails) {
    std::string errors;
    EXPECT_EQ(RunStageTool({"no/such/file.flc", "--width", "64", "--height", "48", "/tmp/x.png"},
                           &errors),
              1);
    EXPECT_FALSE(errors.empty());
}

TEST(StageToolTest, WritesTheSameWindowPictureEveryRun) {
#if !defined(ORRELIN_HAVE_PNG)
    GTEST_SKIP() << "built without PNG output";
#endif
    if (Bytes(kSample).empty()) {
        GTEST_SKIP() << kSample << " is not present";
    }
    const std::string first = testing::TempDir() + "stage_tool_first.png";
    const std::string second = testing::TempDir() + "stage_tool_second.png";
    const std::string other = testing::TempDir() + "stage_tool_other.png";
    const Arguments base = {kSample, "--width", "400", "--height", "300", "--sprites", "5"};
    Arguments a = base, b = base, c = base;
    a.insert(a.end(), {"--steps", "20", first});
    b.insert(b.end(), {"--steps", "20", second});
    c.insert(c.end(), {"--steps", "21", other});
    ASSERT_EQ(RunStageTool(a), 0);
    ASSERT_EQ(RunStageTool(b), 0);
    ASSERT_EQ(RunStageTool(c), 0);
    const std::vector<char> picture = Bytes(first);
    ASSERT_GT(picture.size(), 8u);
    EXPECT_EQ(std::string(picture.begin() + 1, picture.begin() + 4), "PNG");
    EXPECT_EQ(picture, Bytes(second));
    EXPECT_NE(picture, Bytes(other));  // the sprites moved on
    std::remove(first.c_str());
    std::remove(second.c_str());
    std::remove(other.c_str());
}

}  // namespace
