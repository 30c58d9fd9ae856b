/*
 * Checks how NewImageForFile chooses a reader from nothing but the text of a file name. Table rows
 * pair a name with the expected reader or with the expected error report, and KindOf turns the
 * returned object into an enum value that a row can hold. Reports pile up in the headless
 * platform, so the fixture resets it before a test and the error table clears it again between
 * rows.
 */
#include "images/image_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "images/avi.h"
#include "images/bmp.h"
#include "images/dcx.h"
#include "images/flic.h"
#include "images/gif.h"
#include "images/pcx.h"
#include "picture_builders.h"
#include "platform/headless/headless.h"

namespace {

using picturetest::ReportTexts;

enum class Kind { None, Bmp, Flic, Pcx, Dcx, Avi, Gif };

// Kind::None stands for two results, a null pointer and a reader of a type not asked for here, so
// a new reader needs its own test in this chain.
Kind KindOf(mImage* image) {
    if (image == nullptr) {
        return Kind::None;
    }
    // The DCX reader is a PCX reader too: ask for it first.
    if (dynamic_cast<mImageDCX*>(image) != nullptr) {
        return Kind::Dcx;
    }
    if (dynamic_cast<mImagePCX*>(image) != nullptr) {
        return Kind::Pcx;
    }
    if (dynamic_cast<mImageBMP*>(image) != nullptr) {
        return Kind::Bmp;
    }
    if (dynamic_cast<mImageFlic*>(image) != nullptr) {
        return Kind::Flic;
    }
    if (dynamic_cast<mImageAVI*>(image) != nullptr) {
        return Kind::Avi;
    }
    if (dynamic_cast<mImageGIF*>(image) != nullptr) {
        return Kind::Gif;
    }
    return Kind::None;
}

class ImageLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }
};

TEST_F(ImageLoaderTest, ExtensionSelectsTheReader) {
    struct Case {
        const char* name;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"picture.bmp", Kind::Bmp},
        {"PICTURE.BMP", Kind::Bmp},
        {"Picture.Bmp", Kind::Bmp},
        {"movie.fli", Kind::Flic},
        {"movie.FLC", Kind::Flic},
        {"page.pcx", Kind::Pcx},
        {"pages.dcx", Kind::Dcx},
        {"clip.avi", Kind::Avi},
        {"CLIP.AVI", Kind::Avi},
        {"sprite.gif", Kind::Gif},
        {"SPRITE.Gif", Kind::Gif},
        // Three characters after the dot, whatever follows them.
        {"picture.bmpx", Kind::Bmp},
        // Dots in directory names are not the name's.
        {"./pictures/a.bmp", Kind::Bmp},
        {"../v1.2/movie.flc", Kind::Flic},
        {"C:\\art.old\\page.PCX", Kind::Pcx},
    };
    for (const Case& c : cases) {
        // The returned object belongs to the caller; the unique_ptr frees it at the end of the
        // row.
        std::unique_ptr<mImage> image(NewImageForFile(c.name));
        EXPECT_EQ(KindOf(image.get()), c.kind) << c.name;
        if (image != nullptr) {
            // Created, not opened: the caller opens the file part.
            EXPECT_EQ(image->useCount, 0) << c.name;
            EXPECT_EQ(image->file.isOpen, 0) << c.name;
        }
    }
    // Compared once after the loop, so a report from any row makes it fail.
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

TEST_F(ImageLoaderTest, UnknownExtensionsAreFileTypeErrorsWithTheExtension) {
    struct Case {
        const char* name;
        const char* report;
    };
    // The report shows at most three characters, in upper case: "a.b.flc" gives "b.flc" after its
    // first dot, is cut to "b.f" and reported as B.F.
    const std::vector<Case> cases = {
        {"picture.png", "mImageBitmap|File type error:PNG"},
        // The first dot of the name counts.
        {"a.b.flc", "mImageBitmap|File type error:B.F"},
        {"movie.fl", "mImageBitmap|File type error:FL"},
        {"noextension", "mImageBitmap|File type error:"},
        {"dir.bmp/noextension", "mImageBitmap|File type error:"},
        {"trailing.", "mImageBitmap|File type error:"},
        {"", "mImageBitmap|File type error:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the reports of earlier rows would still be listed and the comparison with
        // a single text would fail.
        headless::ClearReports();
        EXPECT_EQ(NewImageForFile(c.name), nullptr);
        EXPECT_EQ(ReportTexts(), std::vector<std::string>{c.report});
        ASSERT_FALSE(headless::Reports().empty());
        EXPECT_EQ(headless::Reports()[0].icon, platform::kIconStop);
    }
    headless::ClearReports();
    // A null name gives the same report as an empty one.
    EXPECT_EQ(NewImageForFile(nullptr), nullptr);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageBitmap|File type error:"});
}

}  // namespace
