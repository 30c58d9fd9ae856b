/*
 * Runs the render tool in-process and checks its trace, its picture and its refusals. The trace
 * must equal the motion tool's output for the same settings, and the picture test then takes the
 * sprite positions from the trace instead of working them out again. Tests that read a picture
 * back are built only with PNG support. The trace and argument tests are built either way, and the
 * trace test expects a failing status where no picture can be written.
 */
#include <gtest/gtest.h>

#if defined(ORRELIN_HAVE_PNG)
#include <png.h>
#endif

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/orrelin_tool/motion.h"
#include "tools/orrelin_tool/render.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Rewinds because the command has just written, and closes the stream, so it can be called only
// once for each.
std::string ReadAll(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, n);
    }
    std::fclose(file);
    return text;
}

// Takes the command as a callable so that both tools share the same handling of streams. The
// status is stored before anything is read, since the output is complete only once run has
// returned.
template <typename Run>
ToolRun Capture(Run run) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) {
        // Recorded as a non-fatal failure because this function returns a value; the status of -1
        // then fails the caller's own check.
        ADD_FAILURE() << "no temporary file";
        return {-1, "", ""};
    }
    const int status = run(out, err);
    return {status, ReadAll(out), ReadAll(err)};
}

// The lambda may hold the arguments by reference because Capture calls it before returning.
ToolRun Render(const Arguments& arguments) {
    return Capture(
        [&](std::FILE* out, std::FILE* err) { return RunRenderTo(arguments, out, err); });
}

ToolRun Motion(const Arguments& arguments) {
    return Capture(
        [&](std::FILE* out, std::FILE* err) { return RunMotionTo(arguments, out, err); });
}

std::string OutputPath(const char* name) {
    return testing::TempDir() + name;
}

// The settings both commands share, as flag-value pairs.
const std::map<std::string, std::string> kShared = {
    {"--width", "800"}, {"--height", "600"}, {"--large", "3"},  {"--small", "5"},
    {"--speed", "3"},   {"--seed", "31337"}, {"--steps", "90"},
};

// A map cannot hold a flag twice and passes the flags in sorted order. A test that needs a
// repeated flag or one without a value writes its list by hand.
Arguments Flags(const std::map<std::string, std::string>& values) {
    Arguments arguments;
    for (const auto& [flag, value] : values) {
        arguments.push_back(flag);
        arguments.push_back(value);
    }
    return arguments;
}

// At either stage scale: the 800 x 600 desktop runs at 1 by itself, and at 2 when asked.
TEST(RenderToolTest, TraceIsTheMotionToolsReplay) {
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        Arguments motion = Flags(kShared);
        motion.insert(motion.end(), {"--scale", scale});
        const ToolRun replayed = Motion(motion);
        ASSERT_EQ(replayed.status, 0) << replayed.err;
        // The leading newline ties the match to the start of a line, and slot 7 is the last of 3 +
        // 5 sprites. This keeps the comparison below from passing on two equally short outputs.
        ASSERT_NE(replayed.out.find("\n90 7 small "), std::string::npos) << "all 90 steps, 8 slots";

        // Full screen, and the preview path, whose stage keeps the desktop's size.
        const Arguments windows[] = {{}, {"--window-width", "160", "--window-height", "120"}};
        // Both windows are held to the same replay, so a preview of 160 x 120 must not change how
        // the sprites move on the 800 x 600 stage.
        for (const Arguments& window : windows) {
            SCOPED_TRACE(window.empty() ? "full screen" : "preview");
            Arguments render = Flags(kShared);
            render.insert(render.end(), window.begin(), window.end());
            if (std::string(scale) == "2") {
                render.insert(render.end(), {"--scale", scale});
            }
            render.push_back("--trace");
            render.push_back(OutputPath("render_trace.png"));
            const ToolRun rendered = Render(render);
#if defined(ORRELIN_HAVE_PNG)
            ASSERT_EQ(rendered.status, 0) << rendered.err;
            EXPECT_EQ(rendered.err, "");
#else
            // Without PNG output the run still steps and traces, and then fails.
            EXPECT_EQ(rendered.status, 1);
            EXPECT_NE(rendered.err.find("cannot write PNG"), std::string::npos) << rendered.err;
#endif
            // A difference in length shows up as two plain numbers, beside the long text that the
            // next check prints.
            EXPECT_EQ(rendered.out.size(), replayed.out.size());
            EXPECT_EQ(rendered.out, replayed.out);
        }
    }
}

#if defined(ORRELIN_HAVE_PNG)

// Pixels are stored row by row from the top, three bytes each, with no padding between rows. Lit
// relies on this layout and does not check its coordinates.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    bool Lit(int x, int y) const {
        // The cast makes the whole product a size_t. In a picture 800 wide, the pixel at x = 2, y
        // = 1 starts at byte (800 + 2) * 3 = 2406.
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return rgb[i] != 0 || rgb[i + 1] != 0 || rgb[i + 2] != 0;
    }
};

bool ReadPng(const std::string& path, Picture* picture) {
    png_image image{};
    // libpng's simplified interface wants a zeroed structure with its version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    // Must come after the header is read and before the size is computed: PNG_IMAGE_SIZE depends
    // on the format. libpng converts to 8-bit RGB whatever form the file stores, so one pixel test
    // serves all pictures.
    image.format = PNG_FORMAT_RGB;
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps, as Lit expects.
    return png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
}

struct Placed {
    int left;
    int top;
    int side;
};

// The last step's sprites from a trace: their frames' top-left corners and sizes.
std::vector<Placed> LastStep(const std::string& trace, int steps, int scale) {
    std::vector<Placed> placed;
    size_t start = 0;
    for (size_t end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
        int step = 0;
        int slot = 0;
        char kind[8] = "";
        double x = 0;
        double y = 0;
        // Five of the seven fields are enough, so scanning stops within the line although the text
        // goes on after it. Lines of earlier steps are read and passed over.
        if (std::sscanf(trace.c_str() + start, "%d %d %7s %lf %lf", &step, &slot, kind, &x, &y) ==
                5 &&
            step == steps) {
            // Positions in the trace have fractions and pixels do not, so the fraction is cut off:
            // 12.75 becomes 12.
            placed.push_back({static_cast<int>(x), static_cast<int>(y),
                              (std::string(kind) == "large" ? 130 : 70) * scale});
        }
    }
    return placed;
}

// At scale 2 the frames are twice the size: 260 and 140 pixels.
TEST(RenderToolTest, PictureShowsTheSpritesWhereTheTraceHasThem) {
    for (int scale : {1, 2}) {
        // An empty string stands for true colour and adds no option to the command line.
        for (const char* display : {"", "--palette8"}) {
            SCOPED_TRACE(std::string(*display ? display : "true colour") + ", scale " +
                         std::to_string(scale));
            const std::string path = OutputPath("render_picture.png");
            Arguments arguments = Flags(kShared);
            arguments.insert(arguments.end(),
                             {"--animate", "1", "--trace", path, "--scale", std::to_string(scale)});
            if (*display) {
                arguments.push_back(display);
            }
            const ToolRun run = Render(arguments);
            ASSERT_EQ(run.status, 0) << run.err;

            Picture picture;
            ASSERT_TRUE(ReadPng(path, &picture));
            // The picture keeps the desktop's size at scale 2 as well; only the frames grow.
            ASSERT_EQ(picture.width, 800);
            ASSERT_EQ(picture.height, 600);
            const std::vector<Placed> sprites = LastStep(run.out, 90, scale);
            ASSERT_EQ(sprites.size(), 8u);

            // Every lit pixel lies on a sprite's frame; every sprite shows something.
            std::vector<int> litPerSprite(sprites.size(), 0);
            int stray = 0;
            for (int y = 0; y < picture.height; ++y) {
                for (int x = 0; x < picture.width; ++x) {
                    if (!picture.Lit(x, y)) {
                        continue;
                    }
                    bool covered = false;
                    for (size_t i = 0; i < sprites.size(); ++i) {
                        const Placed& s = sprites[i];
                        // The right and bottom edges are excluded: a frame of side 130 at left 10
                        // covers columns 10 to 139.
                        if (x >= s.left && x < s.left + s.side && y >= s.top &&
                            y < s.top + s.side) {
                            covered = true;
                            // There is no break here, because frames may overlap and the pixel
                            // does not tell which sprite drew it. It counts for each frame that
                            // covers it.
                            ++litPerSprite[i];
                        }
                    }
                    stray += covered ? 0 : 1;
                }
            }
            EXPECT_EQ(stray, 0) << "lit pixels off every sprite: the stage is not black";
            for (size_t i = 0; i < sprites.size(); ++i) {
                // A tenth of the frame is enough, since a sprite need not fill its square: more
                // than 1690 of 16900 pixels for side 130, and more than 490 of 4900 for side 70.
                EXPECT_GT(litPerSprite[i], sprites[i].side * sprites[i].side / 10)
                    << "sprite " << i;
            }
        }
    }
}

TEST(RenderToolTest, NoSpritesGiveABlackPictureAndRunsRepeatExactly) {
    const std::string empty = OutputPath("render_empty.png");
    // No --speed is given, and the run must still succeed, whereas the motion tool refuses a
    // command line without it.
    Arguments arguments = Flags({{"--width", "64"},
                                 {"--height", "48"},
                                 {"--steps", "5"},
                                 {"--seed", "1"},
                                 {"--large", "0"},
                                 {"--small", "0"}});
    arguments.push_back(empty);
    ASSERT_EQ(Render(arguments).status, 0);
    Picture picture;
    ASSERT_TRUE(ReadPng(empty, &picture));
    // Checked first because the all-black picture below is built from this same size, so an empty
    // buffer would match itself.
    ASSERT_EQ(picture.rgb.size(), 64u * 48u * 3u);
    EXPECT_EQ(picture.rgb, std::vector<uint8_t>(picture.rgb.size(), 0));

    // Two paths keep the second run from overwriting the first picture. All other arguments are
    // equal, seed included.
    const std::string first = OutputPath("render_first.png");
    const std::string second = OutputPath("render_second.png");
    Arguments a = Flags(kShared);
    a.push_back(first);
    Arguments b = Flags(kShared);
    b.push_back(second);
    ASSERT_EQ(Render(a).status, 0);
    ASSERT_EQ(Render(b).status, 0);
    Picture one;
    Picture two;
    ASSERT_TRUE(ReadPng(first, &one));
    ASSERT_TRUE(ReadPng(second, &two));
    // Compares decoded pixels, not the bytes of the two files.
    EXPECT_EQ(one.rgb, two.rgb);
}

#endif  // ORRELIN_HAVE_PNG

TEST(RenderToolTest, BadArgumentsGiveUsageAndExitTwo) {
    const std::string out = OutputPath("render_bad.png");
    const Arguments cases[] = {
        {},
        {"--width", "100", "--height", "100", "--steps", "1", out},            // no seed
        {"--width", "100", "--height", "100", "--steps", "1", "--seed", "1"},  // no output
        {"--width", "100", "--height", "100", "--steps", "1", "--seed", "1", out, "b.png"},
        {"--width", "0", "--height", "100", "--steps", "1", "--seed", "1", out},
        {"--width", "100", "--height", "100", "--steps", "x", "--seed", "1", out},
        {"--width", "100", "--height", "100", "--steps", "1", "--seed", "1", "--hue", out},
        {"--width", "100", "--width", "100", "--height", "1", "--steps", "1", "--seed", "1", out},
        {"--frobnicate", "1", out},
        {"--width", "100", "--height", "100", "--steps", "1", "--seed", "1", "--scale", "3", out},
        {"--width", "100", "--height", "100", "--steps", "1", "--seed", "1", "--scale", "0", out},
    };
    // The joined text only labels a failure, as the cases have no names of their own.
    for (const Arguments& arguments : cases) {
        std::string joined;
        for (const std::string& a : arguments) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        const ToolRun run = Render(arguments);
        // A run that cannot write its picture ends with 1, so 2 shows that the arguments were
        // refused before that point, with or without PNG support.
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("usage: orrelin-tool render"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
