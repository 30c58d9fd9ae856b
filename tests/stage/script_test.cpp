/*
 * Takes sprite scripts from text to effect: a text is written to a file, loaded into a sprite as a
 * list of records, and run step by step by the director's ticks. The compile tests compare the
 * records and the reported messages, while the running tests read the sprite's fields after its
 * ticks. The fixture gives each test its own stage and temporary directory. A running test
 * compiles, attaches the sprite, ticks it, and takes it off the stage before the local sprite goes
 * out of scope. Reports pile up in the headless platform, so loops that compare them case by case
 * clear them first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/file.h"
#include "stage/director.h"
#include "stage/script.h"
#include "stage/sprite.h"
#include "stage/sprite_image.h"
#include "tests/stage/stage_test_support.h"
#include "tests/support/byte_writers.h"

// This and the printer below stand outside the unnamed namespace so that argument-dependent lookup
// finds them when vectors of instructions are compared and printed from inside the standard
// library and GoogleTest.
bool operator==(const ScriptInstruction& a, const ScriptInstruction& b) {
    return a.opcode == b.opcode && a.jumpTo == b.jumpTo && a.argument == b.argument;
}

std::ostream& operator<<(std::ostream& out, const ScriptInstruction& in) {
    // The bound keeps an opcode beyond the keyword table from being used as an index, so a wrong
    // record can still be printed in a failure message.
    const char* keyword = in.opcode < kOpCount ? kScriptKeywords[in.opcode] : "?";
    return out << "{" << keyword << " jump " << in.jumpTo << " arg " << in.argument << "}";
}

namespace {

using stage_test::MakeWindow;
using stage_test::Probe;
using stage_test::TestImage;
using Program = std::vector<ScriptInstruction>;

struct Shown {
    std::string caption;
    std::string text;
    uint32_t icon;
    bool operator==(const Shown& o) const {
        return caption == o.caption && text == o.text && icon == o.icon;
    }
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "[" << s.caption << "] " << s.text << " (icon " << s.icon << ")";
}

// Copies the reports gathered since the last reset or clear, in order, so that a test can compare
// the whole list and notice extra messages as well as missing ones.
std::vector<Shown> Shows() {
    std::vector<Shown> out;
    for (const headless::ReportRecord& r : headless::Reports()) {
        out.push_back({r.caption, r.text, r.icon});
    }
    return out;
}

// The caption is mSprite for image sprites too, as the sound test relies on.
Shown SpriteError(const std::string& text) {
    return {"mSprite", text, platform::kIconStop};
}

Program ProgramOf(const mSprite& sprite) {
    // A sprite that has loaded no instructions has a null script, which counts here as an empty
    // program. Otherwise the records are copied, so the result stays valid when the sprite loads
    // more.
    if (sprite.script == nullptr) {
        return {};
    }
    return Program(sprite.script->instructions,
                   sprite.script->instructions + sprite.script->instructionCount);
}

// Holds the stage and the files of one test. The director is a member and so outlives the sprites
// and probes local to a test body, which is why those must be removed from it before the body
// ends.
class ScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Reset();
        director = std::make_unique<mDirector>(MakeWindow(200, 150), 200);
        director->Present();
        // A fresh directory per test; the clock keeps parallel runs apart. The name is short,
        // for a script's sound paths must fit its 80-character lines.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        const std::filesystem::path where = std::filesystem::temp_directory_path() /
                                            ("orrelin-sc-" + std::to_string(stamp % 1000000000000));
        // The call answers false when the directory is already there, so a name clash stops the
        // test instead of mixing its files with another's.
        ASSERT_TRUE(std::filesystem::create_directories(where));
        // Forward slashes keep the paths uniform, since names are joined to the directory with "/"
        // and some paths are written into script text.
        directory = where.generic_string();
    }

    void TearDown() override {
        // With an error code the removal does not throw, so a file that cannot be deleted does not
        // turn into a test failure.
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = directory + "/" + name;
        // Binary mode keeps line ends as the test wrote them, which matters for the "\r\n" case
        // and for the file offsets checked later. The stream closes on return, before anything
        // reads the file.
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Scripts are read from disk, as sprites read them.
    bool Compile(mSprite& sprite, const std::string& text) {
        // The counter gives each text a new file, as one test may compile many.
        const std::string path = WriteFile("script" + std::to_string(++files) + ".txt", text);
        mFile file;
        EXPECT_TRUE(file.OpenFile(path.c_str()));
        // For a plain sprite the answer tells whether the text added records, not whether it was
        // free of errors: a faulty line still adds a no-op and gives true. An image sprite also
        // answers true for a text without script lines.
        const bool loaded = sprite.Load(&file);
        file.Close();
        return loaded;
    }

    // An image of 10 frames of 8 x 8 pixels, 40 ms each, on the stage.
    void Attach(mSpriteImage& sprite) {
        // The image is handed over to the sprite and no test deletes it. Its 40 ms delay is the
        // period seen in steps that set no DELAY.
        sprite.SetImage(new TestImage(10, 8, 8, 40));
        director->AddRenderer(&sprite);
    }

    // One tick of the sprite: the clock moves on by its period.
    void Tick(const mSprite& sprite) {
        // The period is read before the tick, so it is the one left by the previous step. After a
        // DELAY 500 the next call moves the clock by 500 ms, and exactly one further step falls
        // due.
        headless::AdvanceClock(sprite.period);
        director->Tick();
    }

    std::unique_ptr<mDirector> director;
    std::string directory;
    int files = 0;
};

// ---- Compilation ------------------------------------------------------------------------

struct CompileCase {
    const char* text;
    Program program;
};

TEST_F(ScriptTest, KeywordLinesCompileToRecords) {
    // A jump is stored as the index of a record, not as the label's number: in the text with two
    // labels 5, the first is record 1, so GOTO 5 becomes {kOpGoto, 1, 0}. Tests with two numbers
    // keep the first as the argument, so IFFRAME 9, 5 holds 9 and jumps to 1. Numbers end at the
    // first character that does not fit, 12abc giving 12, and too large ones stop at the 32-bit
    // limits. ADVANCEFRAME without a number, or with 0, means 1.
    const CompileCase cases[] = {
        {"frame=12abc", {{kOpFrame, 0, 12}}},
        {"  Frame 5\n", {{kOpFrame, 0, 5}}},
        {"ADVANCEFRAME\nADVANCEFRAME 0\nadvanceframe -2\n",
         {{kOpAdvanceFrame, 0, 1}, {kOpAdvanceFrame, 0, 1}, {kOpAdvanceFrame, 0, -2}}},
        {"POSX +7\r\nPOSY\t-9\r\nMOVEX\r\n", {{kOpPosX, 0, 7}, {kOpPosY, 0, -9}, {kOpMoveX, 0, 0}}},
        {"HITMASK 99999999999\nHITID -99999999999",
         {{kOpHitMask, 0, INT32_MAX}, {kOpHitId, 0, INT32_MIN}}},
        {"SET 6 // the two middle flags", {{kOpSet, 0, 6}}},
        {"HIDE now\nSHOW=please\nPAUSE 3\nENDCYCLE x\nNOP 1",
         {{kOpHide, 0, 0}, {kOpShow, 0, 0}, {kOpPause, 0, 0}, {kOpEndCycle, 0, 0}, {kOpNop, 0, 0}}},
        // Comments and the image-set reader's lines are not the script's.
        {"// FRAME 1\nRECT 0 0 8 8\nFRAMES 3\nFRAME 2\n", {{kOpFrame, 0, 2}}},
        {"FRAME 1\nEND\nFRAME 2\n", {{kOpFrame, 0, 1}}},
        // Labels resolve to the first instruction that carries them; ":" needs no blank.
        {"NOP\n:5\nLABEL 5\nGOTO 5\nLOOP=5\nIFFRAME 9, 5\n",
         {{kOpNop, 0, 0},
          {kOpColon, 0, 5},
          {kOpLabel, 0, 5},
          {kOpGoto, 1, 0},
          {kOpLoop, 1, 0},
          {kOpIfFrame, 1, 9}}},
        // Label 0 after a comma is no error: the jump goes to the first instruction.
        {"IF 4,0", {{kOpIf, 0, 4}}},
        {"LABEL 70000\nIFHITMASK 3,2\n:2",
         {{kOpLabel, 0, 70000}, {kOpIfHitMask, 2, 3}, {kOpColon, 0, 2}}},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Reports outlive the sprite that caused them, so they are cleared before each case.
        headless::ClearReports();
        mSprite sprite;
        EXPECT_TRUE(Compile(sprite, c.text));
        EXPECT_EQ(ProgramOf(sprite), c.program);
        EXPECT_EQ(Shows(), std::vector<Shown>{});
    }
}

TEST_F(ScriptTest, TextsWithoutInstructionsLeaveNoScript) {
    for (const char* text :
         {"", "// only\n// comments", "RECT 0 0 8 8\nIMAGE a.bmp\n", "END\nFRAME 1\n"}) {
        SCOPED_TRACE(text);
        mSprite sprite;
        EXPECT_FALSE(Compile(sprite, text));
        EXPECT_EQ(sprite.script, nullptr);
    }
    // A null file and one that was never opened both answer false, without a report and without
    // creating a script.
    mSprite sprite;
    EXPECT_FALSE(sprite.Load(nullptr));
    mFile closed;
    EXPECT_FALSE(sprite.Load(&closed));
    EXPECT_EQ(sprite.script, nullptr);
    EXPECT_EQ(Shows(), std::vector<Shown>{});
}

struct ErrorCase {
    const char* text;
    std::vector<Shown> reports;
    Program program;
};

TEST_F(ScriptTest, CompileErrorsAreReportedAndLeaveNoOps) {
    const ScriptInstruction nop{kOpNop, 0, 0};
    // A faulty line keeps its place as a no-op, so the records behind it keep their indices: in
    // the second GOTO text the failed jump stays as record 0 and GOTO 3 still finds its label at
    // 2. A lone label 0 counts as missing, unlike the 0 after a comma. 65537 cut to 16 bits would
    // be 1, which is a label in that text. SPEED starts at 1, while DELAY accepts 0.
    const ErrorCase cases[] = {
        {"GOTO", {SpriteError("Missing parameter:GOTO")}, {nop}},
        {"LOOP 0", {SpriteError("Missing parameter:LOOP")}, {nop}},
        {"IF 4", {SpriteError("Missing parameter:IF")}, {nop}},
        {"IFHITID 5\nIFFRAME",
         {SpriteError("Missing parameter:IFHITID"), SpriteError("Missing parameter:IFFRAME")},
         {nop, nop}},
        {"IFHIT 7", {SpriteError("Label doesn't exist:7")}, {nop}},
        // Resolution comes after the whole text, so later labels are found.
        {"GOTO 2\nGOTO 3\n:3",
         {SpriteError("Label doesn't exist:2")},
         {nop, {kOpGoto, 2, 0}, {kOpColon, 0, 3}}},
        // Jump targets are 16-bit: a larger number must not land on another label.
        {":1\nGOTO 65537\nIFNOT 1,-1",
         {SpriteError("Label doesn't exist:65537"), SpriteError("Label doesn't exist:-1")},
         {{kOpColon, 0, 1}, nop, nop}},
        {"SPEED 0\nSPEED -5\nSPEED 1",
         {SpriteError("Value out of range:SPEED"), SpriteError("Value out of range:SPEED")},
         {nop, nop, {kOpSpeed, 0, 1}}},
        {"DELAY -1\nDELAY 0", {SpriteError("Value out of range:DELAY")}, {nop, {kOpDelay, 0, 0}}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        headless::ClearReports();
        mSprite sprite;
        // Loading succeeds in spite of the errors, because the no-ops are records too.
        EXPECT_TRUE(Compile(sprite, c.text));
        EXPECT_EQ(Shows(), c.reports);
        EXPECT_EQ(ProgramOf(sprite), c.program);
    }
}

TEST_F(ScriptTest, ProgramsStopAtTheCapacityWithoutReport) {
    // Long enough for the file to refill its buffer several times on the way.
    std::string text;
    // Each line has 52 to 54 characters, 16090 in all. Since the number in a line equals its
    // index, a line lost or read twice at a refill would show up as a wrong argument further on.
    for (int i = 0; i < 300; ++i) {
        text += "FRAME " + std::to_string(i) + " // " + std::string(40, '-') + "\n";
    }
    ASSERT_GT(text.size(), 1u + mFile::kDefaultBufferSize);
    mSprite sprite;
    EXPECT_TRUE(Compile(sprite, text));
    ASSERT_EQ(sprite.script->instructionCount, mScript::kCapacity);
    EXPECT_EQ(sprite.script->instructions[254], (ScriptInstruction{kOpFrame, 0, 254}));
    // Appending to a full program answers 0 and, as the next check shows, also reports nothing.
    EXPECT_EQ(sprite.script->AppendInstruction({kOpNop, 0, 0}), 0);
    EXPECT_EQ(Shows(), std::vector<Shown>{});
}

TEST_F(ScriptTest, SecondLoadAppendsAndKeepsEarlierTargets) {
    mSprite sprite;
    ASSERT_TRUE(Compile(sprite, "NOP\nNOP\n:1\nGOTO 1\n"));
    // The new part's jumps find the first label of the whole program with their number. The
    // first part's GOTO already holds index 2, which must not be taken for label 2 now.
    ASSERT_TRUE(Compile(sprite, ":2\nGOTO 1\nGOTO 2\n"));
    // The second text starts at record 4, so its label 2 sits there and its GOTO 2 holds 4. The
    // earlier GOTO in record 3 must keep its 2; resolving it again as a label number would turn it
    // into 4.
    EXPECT_EQ(ProgramOf(sprite), (Program{{kOpNop, 0, 0},
                                          {kOpNop, 0, 0},
                                          {kOpColon, 0, 1},
                                          {kOpGoto, 2, 0},
                                          {kOpColon, 0, 2},
                                          {kOpGoto, 2, 0},
                                          {kOpGoto, 4, 0}}));
    // A text that adds nothing answers false and keeps the program.
    EXPECT_FALSE(Compile(sprite, "// nothing\n"));
    EXPECT_EQ(sprite.script->instructionCount, 7);
    EXPECT_EQ(Shows(), std::vector<Shown>{});
}

TEST_F(ScriptTest, DestroyingAHeldScriptWarnsUnderBothClasses) {
    auto* script = new mScript();
    // A use count above zero at destruction is what sets off the warnings. Destructors run from
    // the derived class to the base, so mScript reports before mObject.
    script->useCount = 1;
    delete script;
    EXPECT_EQ(Shows(),
              (std::vector<Shown>{{"mScript", "Still in use", platform::kIconExclamation},
                                  {"mObject", "Still in use", platform::kIconExclamation}}));
}

// ---- Running ----------------------------------------------------------------------------

TEST_F(ScriptTest, ExampleProgramCountsFramesAndHoldsTheLast) {
    mSpriteImage sprite;
    // The records are 0 label 1, 1 FRAME, 2 ENDCYCLE, 3 label 2, 4 ADVANCEFRAME, 5 IFFRAME, 6
    // ENDCYCLE, 7 GOTO, 8 label 3, 9 DELAY, 10 LOOP. Tick 1 shows frame 0 and ticks 2 to 9 count
    // up to 8. Tick 10 reaches frame 9, jumps to record 8 and sets the delay. LOOP jumps and ends
    // the step, whereas GOTO runs on, so frame 0 returns at tick 11 with the usual 40 ms.
    ASSERT_TRUE(Compile(sprite,
                        ":1\nFRAME 0\nENDCYCLE\n:2\nADVANCEFRAME\nIFFRAME 9,3\nENDCYCLE\n"
                        "GOTO 2\n:3\nDELAY 500\nLOOP 1\n"));
    ASSERT_EQ(sprite.script->instructionCount, 11);
    EXPECT_EQ(sprite.script->instructions[5].jumpTo, 8);   // IFFRAME 9,3
    EXPECT_EQ(sprite.script->instructions[7].jumpTo, 3);   // GOTO 2
    EXPECT_EQ(sprite.script->instructions[10].jumpTo, 0);  // LOOP 1
    Attach(sprite);
    std::vector<int32_t> frames;
    std::vector<uint32_t> periods;
    for (int i = 0; i < 12; ++i) {
        Tick(sprite);
        frames.push_back(sprite.frame);
        periods.push_back(sprite.period);
    }
    EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
    EXPECT_EQ(periods, (std::vector<uint32_t>{40, 40, 40, 40, 40, 40, 40, 40, 40, 500, 40, 40}));
    EXPECT_EQ(Shows(), std::vector<Shown>{});
    director->RemoveRenderer(&sprite);
}

struct EffectCase {
    const char* name;
    const char* text;
    // A plain function pointer is enough because the lambdas capture nothing. The 64-bit result
    // holds signed positions and unsigned flags alike, so 0xFFFFFFFF stays positive.
    int64_t (*read)(const mSpriteImage&);  // what each tick is checked by
    std::vector<int64_t> afterTicks;
};

TEST_F(ScriptTest, InstructionsChangeTheSpriteTickByTick) {
    // A frame past the end becomes 0 and is not reduced by the count: with 10 frames FRAME 12
    // shows 0, and so does 9 advanced by 2. Speed is a percentage applied when the step ends: 40
    // ms at speed 50 gives 80, and DELAY 30 followed by SPEED 200 gives 15. Hiding counts, so two
    // HIDEs need two SHOWs. Moving down from the largest y wraps to the smallest.
    const EffectCase cases[] = {
        {"frame, out of range loops, a finished program stays",
         "FRAME 4\nENDCYCLE\nADVANCEFRAME -2\nENDCYCLE\nADVANCEFRAME 3\nENDCYCLE\nFRAME 12\n",
         [](const mSpriteImage& s) -> int64_t { return s.frame; },
         {4, 2, 5, 0, 0, 0}},
        {"delay for one step, speed scales both delays",
         "DELAY 100\nENDCYCLE\nENDCYCLE\nSPEED 50\nENDCYCLE\nDELAY 30\nSPEED 200\nENDCYCLE\n",
         [](const mSpriteImage& s) -> int64_t { return s.period; },
         {100, 40, 80, 15, 20}},
        {"x, and the frame follows",
         "POSX 10\nENDCYCLE\nMOVEX -3\nENDCYCLE\nMOVEX 5\n",
         [](const mSpriteImage& s) -> int64_t { return s.bounds.left; },
         {10, 7, 12, 12}},
        {"y, and the frame follows",
         "POSY 20\nENDCYCLE\nMOVEY -5\nENDCYCLE\nPOSY 2147483647\nMOVEY 1\n",
         [](const mSpriteImage& s) -> int64_t { return s.bounds.top; },
         {20, 15, INT32_MIN}},
        {"depth",
         "POSZ 5\nENDCYCLE\nMOVEZ 3\nENDCYCLE\nMOVEZ -10\n",
         [](const mSpriteImage& s) -> int64_t { return s.depth; },
         {5, 8, -2}},
        {"hide and show count",
         "HIDE\nENDCYCLE\nHIDE\nENDCYCLE\nSHOW\nENDCYCLE\nSHOW\n",
         [](const mSpriteImage& s) -> int64_t { return s.HasFlag(kSpriteHidden) ? 1 : 0; },
         {1, 1, 1, 0}},
        {"flags",
         "SET 5\nENDCYCLE\nCLEAR 4\nENDCYCLE\nSET -1\nENDCYCLE\nCLEAR 0\n",
         [](const mSpriteImage& s) -> int64_t { return s.scriptFlags; },
         {5, 1, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"flag tests jump without ending the step",
         ":1\nIF 1,2\nFRAME 1\nSET 1\nENDCYCLE\nGOTO 1\n:2\nFRAME 2\nCLEAR 1\nENDCYCLE\n"
         "IFNOT 1,1\nFRAME 9\n",
         [](const mSpriteImage& s) -> int64_t { return s.frame; },
         {1, 2, 1, 2}},
        {"frame test",
         ":1\nADVANCEFRAME 2\nIFFRAME 4,2\nLOOP 1\n:2\nFRAME 7\nLOOP 1\n",
         [](const mSpriteImage& s) -> int64_t { return s.frame; },
         {2, 7, 9, 0}},
        {"label 0 after a comma jumps to the first instruction",
         "ADVANCEFRAME\nSET 1\nENDCYCLE\nIF 1,0\n",
         [](const mSpriteImage& s) -> int64_t { return s.frame; },
         {1, 2, 3}},
        {"hit data",
         "HITID 6\nHITMASK 12\nPOSZ 10\nHITDEPTH 4\n",
         [](const mSpriteImage& s) -> int64_t {
             // Packs four fields into one number: id 6, mask 12, and depth 10 with thickness 4,
             // which gives the range 8 to 12. That makes 6000000 + 120000 + 800 + 12 = 6120812.
             return s.hitId * 1000000 + s.hitMask * 10000 + s.depthLow * 100 + s.depthHigh;
         },
         {6120812}},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        mSpriteImage sprite;
        ASSERT_TRUE(Compile(sprite, c.text));
        Attach(sprite);
        std::vector<int64_t> seen;
        // Some cases tick on after the last instruction has run, to see that a finished program
        // leaves the value alone.
        for (size_t i = 0; i < c.afterTicks.size(); ++i) {
            Tick(sprite);
            seen.push_back(c.read(sprite));
        }
        EXPECT_EQ(seen, c.afterTicks);
        director->RemoveRenderer(&sprite);
    }
    EXPECT_EQ(Shows(), std::vector<Shown>{});
}

TEST_F(ScriptTest, PauseEndsTheStepAndStopsCatchUp) {
    mSpriteImage sprite;
    ASSERT_TRUE(Compile(sprite, "FRAME 2\nPAUSE\nFRAME 5\nENDCYCLE\nFRAME 6\n"));
    // With catch-up on, one late tick runs the steps that were missed. Without the pause the three
    // steps due here would go on to frames 5 and 6.
    sprite.SetCatchUp(true);
    Attach(sprite);
    // Late enough for three steps: the paused sprite runs no more of its program.
    headless::AdvanceClock(40 + 80);
    director->Tick();
    EXPECT_EQ(sprite.frame, 2);
    EXPECT_TRUE(sprite.HasFlag(kSpritePaused));
    // Time that passes during the pause does not move the program either.
    headless::AdvanceClock(200);
    director->Tick();
    EXPECT_EQ(sprite.frame, 2);
    // Resuming goes on after the PAUSE.
    sprite.Resume();
    Tick(sprite);
    EXPECT_EQ(sprite.frame, 5);
    director->RemoveRenderer(&sprite);
}

TEST_F(ScriptTest, FinishedProgramKeepsItsFrameUntilStartedAgain) {
    mSpriteImage sprite;
    ASSERT_TRUE(Compile(sprite, "ADVANCEFRAME 3\n"));
    Attach(sprite);
    for (int i = 0; i < 3; ++i) {
        Tick(sprite);
    }
    EXPECT_EQ(sprite.frame, 3);
    // The counter rests at 1, just past the single record, so the ticks after the first ran
    // nothing and the frame advanced once.
    EXPECT_EQ(sprite.pc, 1);
    // Starting again sets the program counter but leaves the frame, so the count goes from 3 to 6.
    sprite.Start(0);
    Tick(sprite);
    EXPECT_EQ(sprite.frame, 6);
    // A program counter outside the program runs nothing.
    sprite.Start(-4);
    Tick(sprite);
    EXPECT_EQ(sprite.pc, -4);
    sprite.Start(1000);
    Tick(sprite);
    EXPECT_EQ(sprite.pc, 1000);
    EXPECT_EQ(sprite.frame, 6);
    director->RemoveRenderer(&sprite);
}

TEST_F(ScriptTest, DepthInstructionsRestackTheSprite) {
    Probe low(3), high(7);
    mSpriteImage sprite;
    ASSERT_TRUE(Compile(sprite, "POSZ 5\nENDCYCLE\nMOVEZ 4\n"));
    director->AddRenderer(&low);
    director->AddRenderer(&high);
    Attach(sprite);
    // Lists the ring from the entry after the head, which leaves out the background. Lower depths
    // come first.
    auto order = [this] {
        std::vector<mRenderer*> list;
        for (mRenderer* r = director->Head()->next; r != director->Head(); r = r->next) {
            list.push_back(r);
        }
        return list;
    };
    // Depth 5 puts the sprite between the probes at 3 and 7; MOVEZ 4 then takes it to 9, behind
    // the last one in the list.
    Tick(sprite);
    EXPECT_EQ(order(), (std::vector<mRenderer*>{&low, &sprite, &high}));
    Tick(sprite);
    EXPECT_EQ(order(), (std::vector<mRenderer*>{&low, &high, &sprite}));
    director->RemoveRenderer(&sprite);
    director->RemoveRenderer(&low);
    director->RemoveRenderer(&high);
}

struct HitCase {
    const char* name;
    bool hit;
    uint32_t otherId;
    int32_t frame;  // which test jumped: 2 IFHITID, 3 IFHITMASK, 4 IFHIT, 0 none
};

TEST_F(ScriptTest, HitTestsJumpAndTakeTheHit) {
    const HitCase cases[] = {
        {"no hit", false, 5, 0},
        {"exact id", true, 5, 2},
        {"id in the mask", true, 4, 3},
        {"any other hit", true, 1, 4},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        mSpriteImage sprite;
        // The tests stand from narrow to wide, because the first that matches jumps. Id 5 also
        // shares a bit with mask 6, so IFHITID has to come before IFHITMASK. Id 4 misses the first
        // test but 4 & 6 is not zero, and id 1 shares no bit with 6 and falls through to IFHIT.
        ASSERT_TRUE(Compile(sprite,
                            ":1\nIFHITID 5,2\nIFHITMASK 6,3\nIFHIT 4\nFRAME 0\nLOOP 1\n"
                            ":2\nFRAME 2\nLOOP 1\n:3\nFRAME 3\nLOOP 1\n:4\nFRAME 4\nLOOP 1\n"));
        Attach(sprite);
        Probe other;
        other.hitId = c.otherId;
        if (c.hit) {
            // The hit is delivered by hand, so neither rectangles nor depths play a part in this
            // test.
            sprite.OnHit(&other);
        }
        Tick(sprite);
        EXPECT_EQ(sprite.frame, c.frame);
        // The jump uses up the hit flag, while the id of the last hit stays readable.
        EXPECT_FALSE(sprite.HasFlag(kSpriteHit));
        EXPECT_EQ(sprite.lastHitId, c.hit ? c.otherId : 0u);
        director->RemoveRenderer(&sprite);
    }
}

TEST_F(ScriptTest, HitTestThatDoesNotJumpKeepsTheHit) {
    mSpriteImage sprite;
    ASSERT_TRUE(Compile(sprite, ":1\nIFHITID 5,3\nLOOP 1\n:3\nFRAME 3\nLOOP 1\n"));
    Attach(sprite);
    sprite.SetPosition(0, 0, -1);  // places the frame, and the hit rectangle with it
    // The hits come from the director, between the sprite's data and a probe's.
    Probe other(0, Rect{0, 0, 8, 8});
    other.hitId = 7;
    director->AddRenderer(&other);
    director->CheckHits();
    ASSERT_TRUE(sprite.HasFlag(kSpriteHit));
    // Id 7 does not match, so LOOP ends the step with the hit still pending for a later test.
    Tick(sprite);
    EXPECT_EQ(sprite.frame, 0);
    EXPECT_TRUE(sprite.HasFlag(kSpriteHit));
    other.hitId = 5;
    // The new id reaches the sprite through another hit check; changing the probe alone is not
    // enough to tell the sprite. The flag from the first hit is still set at this point.
    director->CheckHits();
    Tick(sprite);
    EXPECT_EQ(sprite.frame, 3);
    EXPECT_FALSE(sprite.HasFlag(kSpriteHit));
    director->RemoveRenderer(&other);
    director->RemoveRenderer(&sprite);
}

TEST_F(ScriptTest, PlainSpriteMovesWithoutItsBounds) {
    mSprite sprite;
    sprite.bounds = sprite.hitRect = Rect{0, 0, 8, 8};
    sprite.period = 10;  // a plain sprite has no frame delay of its own
    // The script changes x, y and the frame, 50 + 5 giving 55, but a plain sprite has no image to
    // place, so its rectangles stay as the test set them. Image sprites move their bounds along.
    ASSERT_TRUE(Compile(sprite, "POSX 50\nMOVEX 5\nMOVEY -4\nADVANCEFRAME 2\nENDCYCLE\n"));
    director->AddRenderer(&sprite);
    Tick(sprite);
    EXPECT_EQ(sprite.x, 55);
    EXPECT_EQ(sprite.y, -4);
    EXPECT_EQ(sprite.frame, 2);
    EXPECT_EQ(sprite.bounds, (Rect{0, 0, 8, 8}));
    EXPECT_EQ(sprite.hitRect, (Rect{0, 0, 8, 8}));
    director->RemoveRenderer(&sprite);
}

// A program that goes round without handing back the tick ends its step at the bound, warns
// once, and goes on from where it stopped at the next tick.
TEST_F(ScriptTest, EndlessLoopIsCutAtTheStepBound) {
    mSprite sprite;  // no frame range to fold the count back
    sprite.period = 10;
    ASSERT_TRUE(Compile(sprite, "FRAME 3\n:1\nADVANCEFRAME 0\nGOTO 1\n"));
    director->AddRenderer(&sprite);
    Tick(sprite);
    // FRAME, then rounds of (label, ADVANCEFRAME, GOTO): every third instruction run advances.
    const int32_t perStep = mScript::kStepLimit / 3;
    EXPECT_EQ(sprite.frame, 3 + perStep);
    // This message carries the exclamation icon and not the stop icon of compile errors, so
    // SpriteError does not fit here.
    const std::vector<Shown> warned{
        {"mSprite", "Value out of range:RunScript", platform::kIconExclamation}};
    EXPECT_EQ(Shows(), warned);
    Tick(sprite);
    EXPECT_EQ(sprite.frame, 3 + 2 * perStep);
    // The second step was cut as well, yet the list of reports has not grown.
    EXPECT_EQ(Shows(), warned);
    director->RemoveRenderer(&sprite);
}

TEST_F(ScriptTest, LoopsThatEndTheirStepRunFullyWithinTheBound) {
    // Counting to 200 within one step takes 801 instructions.
    mSprite sprite;
    sprite.period = 10;
    // The first 199 rounds take four instructions each: label, ADVANCEFRAME, IFFRAME and GOTO, 796
    // in all. The last round jumps after three, and label 2 and PAUSE make it 801. This holds as
    // long as the step limit is not set below that.
    ASSERT_TRUE(Compile(sprite, ":1\nADVANCEFRAME\nIFFRAME 200,2\nGOTO 1\n:2\nPAUSE\n"));
    director->AddRenderer(&sprite);
    Tick(sprite);
    EXPECT_EQ(sprite.frame, 200);
    EXPECT_TRUE(sprite.HasFlag(kSpritePaused));
    EXPECT_EQ(Shows(), std::vector<Shown>{});
    director->RemoveRenderer(&sprite);
}

// ---- Sounds -----------------------------------------------------------------------------

// A RIFF WAVE file of 8-bit mono samples at 11025 Hz.
std::string WaveFile(const std::string& samples) {
    using testbytes::Bytes;
    using testbytes::Chunk;
    // PCM, one channel, 11025 samples and bytes a second, one byte a sample, 8 bits.
    const Bytes format =
        testbytes::Writer{}.U16(1).U16(1).U32(11025).U32(11025).U16(1).U16(8).bytes;
    // The format chunk stands before the data chunk, since a reader needs the sample layout before
    // it can use the samples.
    const Bytes file = testbytes::Riff(
        "WAVE", testbytes::Join(
                    {Chunk("fmt ", format), Chunk("data", Bytes(samples.begin(), samples.end()))}));
    return std::string(file.begin(), file.end());
}

TEST_F(ScriptTest, WaveFilesBecomeTheSpritesNumberedSounds) {
    // The two sounds differ in both value and length, so the played bytes tell which one was heard
    // and whether it was complete.
    const std::string first(40, '\x20'), second(24, '\x70');
    const std::string a = WriteFile("a.wav", WaveFile(first));
    const std::string b = WriteFile("b.wav", WaveFile(second));
    const std::string missing = directory + "/none.wav";
    // This is the longest of the three paths, so the check covers the other two as well.
    ASSERT_LE(missing.size(), 78u) << "the temporary directory's path is too long for a line";
    mSpriteImage sprite;
    ASSERT_TRUE(
        Compile(sprite, "WAVEFILE " + a + "  \nWAVEFILE=" + missing + "\nWAVEFILE " + b +
                            "\n:1\nSOUND 1\nENDCYCLE\nSOUND 2\nENDCYCLE\nSOUND 0\nLOOP 1\n"));
    // A sound that cannot be opened is reported by its file and by the sprite, and takes no
    // number; its record stays and does nothing.
    EXPECT_EQ(Shows(),
              (std::vector<Shown>{
                  {"mFile", "File open error:" + missing.substr(0, 40), platform::kIconStop},
                  SpriteError("File open error:" + missing.substr(0, 40))}));
    // Sounds are numbered by successful opening and not by line: a.wav is 0 and b.wav, from the
    // third line, is 1. The failed line still fills record 1.
    EXPECT_EQ(sprite.sounds.size(), 2u);
    EXPECT_EQ(ProgramOf(sprite)[1], (ScriptInstruction{kOpWaveFile, 0, 0}));
    Attach(sprite);
    // Lets a full second pass in steps of 10 ms and handles messages in between, so that playback
    // can advance and finish. Even 40 samples at 11025 Hz last under 4 ms.
    auto playOut = [] {
        for (int t = 0; t < 100; ++t) {
            headless::AdvanceClock(10);
            headless::PumpMessages(1000);
        }
    };
    Tick(sprite);  // label, WAVEFILE records, SOUND 1: the second file opened
    playOut();
    EXPECT_EQ(headless::PlayedWave(), std::vector<uint8_t>(second.begin(), second.end()));
    headless::ClearPlayedWave();
    Tick(sprite);  // SOUND 2: only two sounds, nothing plays
    playOut();
    EXPECT_TRUE(headless::PlayedWave().empty());
    Tick(sprite);  // SOUND 0
    playOut();
    EXPECT_EQ(headless::PlayedWave(), std::vector<uint8_t>(first.begin(), first.end()));
    // Round again: a sound that has played to its end plays again from its start.
    headless::ClearPlayedWave();
    // LOOP went back to the label behind the WAVEFILE records, so this round starts directly with
    // SOUND 1.
    Tick(sprite);
    playOut();
    EXPECT_EQ(headless::PlayedWave(), std::vector<uint8_t>(second.begin(), second.end()));
    // Both reports date from loading; playing the number without a sound added none.
    EXPECT_EQ(Shows().size(), 2u);
    director->RemoveRenderer(&sprite);
}

// ---- Image sprites ----------------------------------------------------------------------

TEST_F(ScriptTest, ImageSpriteLoadPutsTheFileBackForTheImageSetReader) {
    const std::string path = WriteFile("mixed.txt", "RECT 0 0 8 8\nFRAME 4\n// end\n");
    mFile file;
    ASSERT_TRUE(file.OpenFile(path.c_str()));
    char first[4];
    // The first line is now cut to " 0 0 8 8", which the script reader passes over before it finds
    // FRAME 4.
    ASSERT_EQ(file.Read(first, 4), 4);  // a definition may start anywhere in a file
    mSpriteImage sprite;
    EXPECT_TRUE(sprite.Load(&file));
    // The offset returns to where loading began, 4 and not 0, so the image-set reader can go
    // through the same lines after the script has been taken from them.
    EXPECT_EQ(file.ReadOffset(), 4);
    EXPECT_EQ(ProgramOf(sprite), (Program{{kOpFrame, 0, 4}}));
    file.Close();
    // A closed file is a failure for an image sprite too, even though it already holds a program.
    EXPECT_FALSE(sprite.Load(&file));
    // Without script lines an image sprite still answers true.
    mSpriteImage plain;
    ASSERT_TRUE(file.OpenFile(WriteFile("set.txt", "RECT 0 0 8 8\n").c_str()));
    EXPECT_TRUE(plain.Load(&file));
    EXPECT_EQ(plain.script, nullptr);
    EXPECT_EQ(file.ReadOffset(), 0);
    file.Close();
    EXPECT_EQ(Shows(), std::vector<Shown>{});
}

}  // namespace
